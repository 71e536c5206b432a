// schedule by method name against the virtual clock: one run per call, the delay counted
// from the calling frame, runs dropped with the component and with the scene.
#include <gtest/gtest.h>

#include <ostream>

#include <gmock/gmock.h>

#include <cmath>

#include "tests/host/scene/Probe.h"

using namespace coretest;
using ::testing::ElementsAre;

namespace {
class Schedule : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    TestWorld w; // 60 fps: frame k starts at k/60 s
    // Frame index (0-based) at which each "Ping" ran.
    std::vector<uint64_t> pingFrames;
    void watchPings(Probe* p) {
        p->react = [this, prev = p->react](Probe& self, std::string_view h) {
            if (h == "Ping") pingFrames.push_back(Time::frameCount());
            if (prev) prev(self, h);
        };
    }
};
} // namespace

struct DelayCase {
    float delay;
    uint64_t callFrame; // frame whose onFrame schedules
    uint64_t runFrame;  // frame whose scheduled phase runs it
};
void PrintTo(const DelayCase& c, std::ostream* os) { *os << "delay " << c.delay << " from frame " << c.callFrame; }

class ScheduleDelay : public Schedule, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(ScheduleDelay, RunsInTheFirstFrameAtOrAfterTheDelay) {
    DelayCase c = GetParam();
    Probe* p = w.add<Probe>("A");
    watchPings(p);
    auto watch = p->react;
    p->react = [&, watch](Probe& self, std::string_view h) {
        if (h == "onFrame" && Time::frameCount() == c.callFrame) self.schedule("Ping", c.delay);
        watch(self, h);
    };
    w.start();
    w.frames(static_cast<int>(c.runFrame) + 5);
    EXPECT_THAT(pingFrames, ElementsAre(c.runFrame));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScheduleDelay,
    ::testing::Values(DelayCase{0.0f, 0, 0},      // same frame, after onFrame
                      DelayCase{-1.0f, 2, 2},     // negative counts as zero
                      DelayCase{1.0f / 60, 0, 1}, // one frame step
                      DelayCase{0.1f, 0, 6},      // 2.0 s style sums of 1/fps steps still meet
                      DelayCase{0.1f, 3, 9},      // counted from the calling frame
                      DelayCase{0.105f, 0, 7}, DelayCase{2.0f, 0, 120}, DelayCase{2.5f, 10, 160}));

TEST_F(Schedule, EveryCallAddsOneRun) {
    Probe* p = w.add<Probe>("A");
    watchPings(p);
    w.start();
    p->schedule("Ping", 0.05f);
    p->schedule("Ping", 0.05f);
    p->schedule("Ping", 0.0f);
    EXPECT_TRUE(p->isScheduled("Ping"));
    EXPECT_TRUE(p->isScheduled());
    w.frames(5);
    EXPECT_THAT(pingFrames, ElementsAre(0, 3, 3));
    EXPECT_FALSE(p->isScheduled("Ping"));
}

TEST_F(Schedule, CancelDropsPendingRunsOfThatMethodOrAll) {
    Probe* p = w.add<Probe>("A");
    watchPings(p);
    w.start();
    p->schedule("Ping", 0.1f);
    p->schedule("Ping", 0.2f);
    p->cancelScheduled("Ping");
    EXPECT_FALSE(p->isScheduled("Ping"));
    p->schedule("Ping", 0.1f);
    p->cancelScheduled("Other"); // another name: untouched
    EXPECT_TRUE(p->isScheduled("Ping"));
    p->cancelScheduled();
    EXPECT_FALSE(p->isScheduled());
    w.frames(20);
    EXPECT_TRUE(pingFrames.empty());
}

// A delayed Play still runs after a Pause-like change of the component's state.
TEST_F(Schedule, RunsEvenIfTheComponentWasDisabledMeanwhile) {
    Probe* p = w.add<Probe>("A");
    watchPings(p);
    w.start();
    p->schedule("Ping", 0.05f);
    w.frame();
    p->setEnabled(false);
    w.frames(5);
    EXPECT_THAT(pingFrames, ElementsAre(3));
}

TEST_F(Schedule, DroppedWhenTheComponentIsDestroyed) {
    Probe* p = w.add<Probe>("A");
    Probe* q = w.add<Probe>("B");
    watchPings(p);
    w.start();
    p->schedule("Ping", 0.05f);
    q->schedule("Ping", 0.05f);
    w.scene().destroy(&p->object());
    w.scene().destroy(q); // the component alone
    EXPECT_FALSE(p->isScheduled("Ping"));
    EXPECT_FALSE(q->isScheduled());
    w.frames(10);
    EXPECT_TRUE(pingFrames.empty());
    EXPECT_EQ(journal().count("Ping"), 0);
    EXPECT_EQ(w.scene().pendingScheduled(), 0u);
}

TEST_F(Schedule, DroppedWhenTheSceneIsReplaced) {
    Probe* p = w.add<Probe>("A");
    w.start();
    p->schedule("Ping", 0.1f);
    w.frame();
    Scene& next = w.replaceScene();
    Probe* n = next.createObject("N")->addComponent<Probe>();
    n->schedule("Ping", 0.1f);
    w.frames(20);
    EXPECT_THAT(journal().only("Ping"), ElementsAre("N.Ping"));
}

// A method that schedules itself with no delay runs again next frame, not in a loop.
TEST_F(Schedule, RescheduleFromTheRunGoesToTheNextFrame) {
    Probe* p = w.add<Probe>("A");
    watchPings(p);
    auto watch = p->react;
    p->react = [watch](Probe& self, std::string_view h) {
        watch(self, h);
        if (h == "Ping" && self.pings < 3) self.schedule("Ping", 0);
    };
    w.start();
    p->schedule("Ping", 0);
    w.frames(6);
    EXPECT_THAT(pingFrames, ElementsAre(0, 1, 2));
}

TEST_F(Schedule, DueRunsGoInDueOrderThenCallOrder) {
    Probe* a = w.add<Probe>("A");
    Probe* b = w.add<Probe>("B");
    w.start();
    a->schedule("Ping", 0.05f);
    b->schedule("Ping", 0.02f);
    b->schedule("Add", 0.05f); // takes an argument: refused
    a->schedule("Nope", 0.0f);
    w.frames(5);
    EXPECT_THAT(journal().only("Ping"), ElementsAre("B.Ping", "A.Ping"));
    EXPECT_EQ(w.log.count("no registered no-argument method \"Add\""), 1);
    EXPECT_EQ(w.log.count("no registered no-argument method \"Nope\""), 1);
}
