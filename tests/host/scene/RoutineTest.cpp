// Stepwise routines: where in the frame each wait resumes, the first part running inside
// startRoutine, and the ways a routine ends (deactivation, destroy, stop, the scene).
#include <gtest/gtest.h>

#include <ostream>

#include <gmock/gmock.h>

#include "tests/host/scene/Probe.h"

using namespace coretest;
using ::testing::ElementsAre;

namespace {

// Sets a flag when the coroutine frame holding it is destroyed.
struct FrameGuard {
    bool* freed;
    ~FrameGuard() { *freed = true; }
};

class Runner : public Probe {
public:
    Routine steps(std::string tag, RoutineWait kind, int n, float secs = 0) {
        journal().add(tag + ".begin");
        for (int i = 0; i < n; ++i) {
            switch (kind) {
            case RoutineWait::NextFrame: co_await nextFrame(); break;
            case RoutineWait::PhysicsStep: co_await nextPhysicsStep(); break;
            case RoutineWait::Seconds: co_await seconds(secs); break;
            default: co_await endOfFrame(); break;
            }
            journal().add(tag + ".step" + std::to_string(i + 1) + "@" +
                          std::to_string(Time::frameCount()));
        }
        journal().add(tag + ".end");
    }
    Routine forever(bool* freed) {
        FrameGuard g{freed};
        for (;;) co_await nextFrame();
    }
    Routine failing() {
        co_await nextFrame();
        throw std::runtime_error("routine broke");
    }
};

class Routines : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    TestWorld w;
    Runner* r = nullptr;
    void make() {
        r = w.object("R")->addComponent<Runner>();
        w.start();
    }
    std::vector<std::string> only(const std::string& n) { return journal().only(n); }
};

} // namespace

TEST_F(Routines, FirstPartRunsInsideStartRoutine) {
    make();
    journal().clear();
    r->startRoutine(r->steps("a", RoutineWait::NextFrame, 1));
    EXPECT_THAT(journal().lines, ElementsAre("a.begin"));
    EXPECT_EQ(w.scene().runningRoutines(), 1u);
}

// nextFrame resumes once per frame, after onFrame and before onAfterFrame.
TEST_F(Routines, NextFrameResumesAfterOnFrame) {
    make();
    w.frame(); // frame 0
    journal().clear();
    r->startRoutine(r->steps("a", RoutineWait::NextFrame, 2)); // between frames 0 and 1
    w.frames(3);
    EXPECT_THAT(only("R.onFrame").size(), 3u);
    auto lines = journal().lines;
    auto at = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
    EXPECT_THAT(only("a."), ElementsAre("a.begin", "a.step1@1", "a.step2@2", "a.end"));
    // Within frame 1: onFrame, the routine, onAfterFrame.
    auto frame1 = at("a.step1@1");
    EXPECT_EQ(lines[static_cast<size_t>(frame1 - 1)], "R.onFrame");
    EXPECT_EQ(lines[static_cast<size_t>(frame1 + 1)], "R.onAfterFrame");
    EXPECT_EQ(w.scene().runningRoutines(), 0u);
}

// A routine started in onFrame waits for the next frame, not the rest of this one; one
// started with the scene (before the first frame) resumes in the first frame.
TEST_F(Routines, NextFrameMeansTheFollowingFrame) {
    r = w.object("R")->addComponent<Runner>();
    r->react = [](Probe& self, std::string_view h) {
        auto& me = static_cast<Runner&>(self);
        if (h == "onEnable") me.startRoutine(me.steps("load", RoutineWait::NextFrame, 1));
        if (h == "onFrame" && Time::frameCount() == 2)
            me.startRoutine(me.steps("inframe", RoutineWait::NextFrame, 1));
    };
    w.start();
    w.frames(4);
    EXPECT_THAT(only("load."), ElementsAre("load.begin", "load.step1@0", "load.end"));
    EXPECT_THAT(only("inframe."), ElementsAre("inframe.begin", "inframe.step1@3", "inframe.end"));
}

struct StepCase {
    double frameDt;
    int frames;
    std::vector<int> resumesPerFrame;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << "dt " << c.frameDt << " x" << c.frames; }

class RoutinePhysics : public Routines, public ::testing::WithParamInterface<StepCase> {};

// nextPhysicsStep resumes once per fixed step: not at all in a frame without a step,
// several times in a frame with several.
TEST_P(RoutinePhysics, ResumesOncePerFixedStep) {
    StepCase c = GetParam();
    make();
    r->startRoutine(r->steps("p", RoutineWait::PhysicsStep, 100));
    std::vector<int> perFrame;
    for (int f = 0; f < c.frames; ++f) {
        int before = journal().count("p.step");
        w.engine.frame(c.frameDt, 0);
        perFrame.push_back(journal().count("p.step") - before);
    }
    EXPECT_EQ(perFrame, c.resumesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(Table, RoutinePhysics,
                         ::testing::Values(StepCase{0.01, 4, {0, 1, 0, 1}},
                                           StepCase{0.02, 3, {1, 1, 1}},
                                           StepCase{0.06, 2, {3, 3}}, StepCase{0.0, 2, {0, 0}}));

TEST_F(Routines, PhysicsWaitResumesAfterTheStepHooks) {
    make();
    r->startRoutine(r->steps("p", RoutineWait::PhysicsStep, 1));
    journal().clear();
    w.engine.frame(0.02, 0);
    EXPECT_THAT(journal().lines, ElementsAre("R.onFirstFrame", "R.onPhysicsStep", "p.step1@0", "p.end",
                                             "R.onFrame", "R.onAfterFrame", "R.onOverlay"));
}

TEST_F(Routines, SecondsCountSceneTimeFromTheSuspension) {
    make();
    w.frames(3);
    // Between frames the clock reads the last frame's start: t = 2/60.
    r->startRoutine(r->steps("s", RoutineWait::Seconds, 2, 0.5f));
    w.frames(80);
    // 2/60 + 0.5 = 32/60 -> frame 32; then 0.5 s more -> frame 62.
    EXPECT_THAT(only("s."), ElementsAre("s.begin", "s.step1@32", "s.step2@62", "s.end"));
}

TEST_F(Routines, EndOfFrameResumesAfterOverlayInTheSameFrame) {
    make();
    w.frame();
    r->react = [](Probe& self, std::string_view h) {
        auto& me = static_cast<Runner&>(self);
        if (h == "onFrame" && Time::frameCount() == 1)
            me.startRoutine(me.steps("e", RoutineWait::EndOfFrame, 2));
    };
    journal().clear();
    w.frames(3);
    EXPECT_THAT(only("e."), ElementsAre("e.begin", "e.step1@1", "e.step2@2", "e.end"));
    auto all = journal().lines;
    auto pos = std::find(all.begin(), all.end(), "e.step1@1") - all.begin();
    EXPECT_EQ(all[static_cast<size_t>(pos - 1)], "R.onOverlay");
}

TEST_F(Routines, StopOnDeactivationAndStayStopped) {
    make();
    bool freed = false;
    r->startRoutine(r->forever(&freed));
    r->startRoutine(r->steps("a", RoutineWait::NextFrame, 10));
    w.frames(2);
    r->object().setActive(false);
    EXPECT_TRUE(freed);
    EXPECT_EQ(w.scene().runningRoutines(), 0u);
    r->object().setActive(true);
    w.frames(3);
    EXPECT_EQ(journal().count("a.step"), 2);
    // A parent's deactivation counts too.
    SceneObject* parent = w.object("P");
    r->transform().setParent(&parent->transform());
    r->startRoutine(r->steps("b", RoutineWait::NextFrame, 10));
    parent->setActive(false);
    w.frames(2);
    EXPECT_EQ(journal().count("b.step"), 0);
}

// Disabling the component alone does not stop its routines.
TEST_F(Routines, DisablingTheComponentKeepsRoutines) {
    make();
    r->startRoutine(r->steps("a", RoutineWait::NextFrame, 2));
    r->setEnabled(false);
    w.frames(3);
    EXPECT_EQ(journal().count("a.end"), 1);
}

TEST_F(Routines, StartOnAnInactiveObjectDoesNotRun) {
    make();
    r->object().setActive(false);
    journal().clear();
    EXPECT_EQ(r->startRoutine(r->steps("a", RoutineWait::NextFrame, 1)), 0u);
    EXPECT_TRUE(journal().lines.empty());
}

TEST_F(Routines, StopOneOrAll) {
    make();
    RoutineId a = r->startRoutine(r->steps("a", RoutineWait::NextFrame, 5));
    r->startRoutine(r->steps("b", RoutineWait::NextFrame, 5));
    r->startRoutine(r->steps("c", RoutineWait::NextFrame, 5));
    w.frame();
    r->stopRoutine(a);
    w.frame();
    EXPECT_EQ(journal().count("a.step"), 1);
    EXPECT_EQ(journal().count("b.step"), 2);
    r->stopAllRoutines();
    w.frames(3);
    EXPECT_EQ(journal().count("b.step"), 2);
    EXPECT_EQ(journal().count("c.step"), 2);
    EXPECT_EQ(w.scene().runningRoutines(), 0u);
}

// The Ball pattern: stopAllRoutines from inside one of its routines, then a new flight.
TEST_F(Routines, StopAllFromInsideARoutineThenStartAgain) {
    make();
    struct Ball : Behaviour {
        int flights = 0, steps = 0;
        Routine fly() {
            ++flights;
            for (;;) {
                co_await nextFrame();
                ++steps;
                if (steps == 2) {
                    stopAllRoutines();
                    startRoutine(fly());
                    co_return;
                }
            }
        }
    };
    Ball* b = w.object("Ball")->addComponent<Ball>();
    b->startRoutine(b->fly());
    w.frames(5);
    EXPECT_EQ(b->flights, 2);
    EXPECT_EQ(b->steps, 5);
    EXPECT_EQ(w.scene().runningRoutines(), 1u);
}

TEST_F(Routines, DieWithTheirComponentAndWithTheScene) {
    make();
    bool freedByDestroy = false, freedByScene = false;
    Runner* other = w.object("O")->addComponent<Runner>();
    other->startRoutine(other->forever(&freedByDestroy));
    r->startRoutine(r->forever(&freedByScene));
    w.frame();
    w.scene().destroy(other);
    EXPECT_TRUE(freedByDestroy);
    w.frame();
    EXPECT_FALSE(freedByScene);
    w.replaceScene();
    EXPECT_TRUE(freedByScene);
}

TEST_F(Routines, ThrowingRoutineIsLoggedAndEnds) {
    make();
    r->startRoutine(r->failing());
    r->startRoutine(r->steps("ok", RoutineWait::NextFrame, 2));
    w.frames(3);
    EXPECT_EQ(w.log.count("routine broke"), 1);
    EXPECT_EQ(w.log.count("on \"R\""), 1);
    EXPECT_EQ(journal().count("ok.end"), 1);
    EXPECT_EQ(w.scene().runningRoutines(), 0u);
}

// Several routines of one component at once (ripples), each on its own schedule.
TEST_F(Routines, SeveralAtOnce) {
    make();
    for (int i = 0; i < 3; ++i) {
        r->startRoutine(r->steps("x" + std::to_string(i), RoutineWait::NextFrame, i + 1));
        w.frame();
    }
    w.frames(4);
    EXPECT_EQ(journal().count(".end"), 3);
    EXPECT_THAT(only("x2."), ElementsAre("x2.begin", "x2.step1@2", "x2.step2@3", "x2.step3@4", "x2.end"));
}

// Started inside onPhysicsStep, a physics wait ends after that same step's physics work
// (the step has not finished yet); started anywhere else, after the next step.
TEST_F(Routines, PhysicsWaitStartedInsideAStepEndsWithThatStep) {
    make();
    bool started = false;
    r->react = [&started](Probe& self, std::string_view h) {
        auto& me = static_cast<Runner&>(self);
        if (h == "onPhysicsStep" && !started) {
            started = true;
            me.startRoutine(me.steps("in", RoutineWait::PhysicsStep, 1));
        }
    };
    journal().clear();
    w.engine.frame(0.04, 0); // two steps
    EXPECT_THAT(journal().lines, ElementsAre("R.onFirstFrame", "R.onPhysicsStep", "in.begin", "in.step1@0",
                                             "in.end", "R.onPhysicsStep", "R.onFrame", "R.onAfterFrame",
                                             "R.onOverlay"));
}
