// The frame loop's clocks: fixed physics steps from an accumulator (zero or many per
// frame, capped after a stall), Time::delta inside the step, the smoothed delta, the
// scene clock and the virtual clock of headless runs.
#include <gtest/gtest.h>

#include <ostream>

#include <gmock/gmock.h>

#include <cmath>
#include <numeric>

#include "tests/host/TestWorld.h"

using coretest::TestWorld;

namespace {

// Records Time readings from inside the hooks.
class Clocks : public Behaviour {
public:
    // Gets one entry per onFrame call, so its length is the number of frames run and it can be
    // compared whole with a row's expected steps.
    std::vector<int> stepsPerFrame;
    std::vector<float> stepDeltas, frameDeltas;
    std::vector<double> frameNow;
    // Counts the steps since the last onFrame, which stores the count and zeroes it. A step
    // therefore belongs to the frame whose onFrame follows it, so physics has to run before the
    // frame hook; otherwise the first entry of a one-step-per-frame run would be 0.
    int stepsThisFrame = 0;
    void onPhysicsStep() override {
        ++stepsThisFrame;
        stepDeltas.push_back(Time::delta());
        EXPECT_TRUE(Time::inPhysicsStep());
    }
    void onFrame() override {
        stepsPerFrame.push_back(stepsThisFrame);
        stepsThisFrame = 0;
        frameDeltas.push_back(Time::delta());
        frameNow.push_back(Time::now());
        EXPECT_FALSE(Time::inPhysicsStep());
    }
};

struct StepCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and use
    // only letters, digits and underscores.
    const char* name;
    std::vector<double> frameTimes; // one entry per frame
    // Must have as many entries as frameTimes, because the recorded counts are compared as a whole
    // vector.
    std::vector<int> steps;         // physics steps expected in each frame
    int maxSteps = 8;
    float fixed = 0.02f;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepCase. Without it a failing row is printed as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class PhysicsSteps : public ::testing::TestWithParam<StepCase> {};

std::vector<double> repeat(double dt, int n) { return std::vector<double>(static_cast<size_t>(n), dt); }

} // namespace

// The step length and the cap are set before the first frame, so the whole run uses the row's
// values.
TEST_P(PhysicsSteps, CountsPerFrame) {
    const StepCase& c = GetParam();
    TestWorld w;
    Time::setFixedDelta(c.fixed);
    Time::setMaxPhysicsStepsPerFrame(c.maxSteps);
    Clocks* k = w.add<Clocks>("Clocks");
    w.start();
    // Frame lengths go straight to the engine instead of through the world's clock, so a row can
    // feed it negative, NaN or infinite times.
    for (double dt : c.frameTimes) w.engine.frame(dt, 0);
    EXPECT_EQ(k->stepsPerFrame, c.steps);
    // Exact equality is meant: inside a step the delta is the configured float itself, not a value
    // worked out again from the frame time.
    for (float d : k->stepDeltas) EXPECT_EQ(d, c.fixed);
}

// Time left over from one frame carries into the next. With 0.05 s frames and a 0.02 s step, the
// first frame runs 2 steps and keeps 0.01, and the second has 0.06 and runs 3. The stall row uses
// 1/64 because it is exact in binary: a 1 s frame is worth 64 steps, 8 run, and the next frame is
// back to 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PhysicsSteps,
    ::testing::Values(
        StepCase{"OnePerFrameAtTheStep", repeat(0.02, 4), {1, 1, 1, 1}},
        StepCase{"Sixty_fps_fiveStepsInSixFrames", repeat(1.0 / 60, 6), {0, 1, 1, 1, 1, 1}},
        StepCase{"HalfStepFrames", repeat(0.01, 6), {0, 1, 0, 1, 0, 1}},
        StepCase{"SeveralPerFrame", repeat(0.05, 4), {2, 3, 2, 3}},
        StepCase{"ZeroLengthFrames", repeat(0.0, 3), {0, 0, 0}},
        StepCase{"BadFrameTimesCountAsZero", {-1.0, NAN, INFINITY, 0.02}, {0, 0, 0, 1}},
        // A stall runs at most the cap and drops the rest, so it cannot spiral.
        StepCase{"StallIsCapped", {1.0 / 64, 1.0, 1.0 / 64, 1.0 / 64}, {1, 8, 1, 1}, 8, 1.0f / 64},
        StepCase{"LowerCap", {0.1, 0.1}, {2, 2}, 2},
        StepCase{"OtherFixedStep", repeat(1.0 / 60, 3), {1, 2, 2}, 8, 0.01f}),
    [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

// Four seconds at 0.02 s a step is 200 steps. One step of slack allows for the last one falling
// just before or just after the final frame boundary.
TEST(PhysicsStepTotals, FiftyStepsPerSecondAtAnyFrameRate) {
    for (double fps : {30.0, 60.0, 72.0, 90.0, 144.0}) {
        TestWorld w(fps);
        Clocks* k = w.add<Clocks>("Clocks");
        w.start();
        w.frames(static_cast<int>(fps) * 4); // 4 seconds
        int total = std::accumulate(k->stepsPerFrame.begin(), k->stepsPerFrame.end(), 0);
        EXPECT_NEAR(total, 200, 1) << fps;
    }
}

TEST(FrameClock, DeltaNowAndFrameCount) {
    TestWorld w; // 60 fps
    Clocks* k = w.add<Clocks>("Clocks");
    w.start();
    w.frames(120);
    ASSERT_EQ(k->frameNow.size(), 120u);
    EXPECT_EQ(k->frameNow[0], 0.0); // the first frame starts at 0
    for (size_t i = 1; i < k->frameNow.size(); ++i) {
        EXPECT_GT(k->frameNow[i], k->frameNow[i - 1]);
        // The time seen in a frame is the time at which that frame started, so entry i is i/60 and
        // does not include the frame's own length.
        EXPECT_NEAR(k->frameNow[i], static_cast<double>(i) / 60, 1e-9);
    }
    for (float d : k->frameDeltas) EXPECT_FLOAT_EQ(d, 1.0f / 60);
    // The count is the index of the latest frame, starting from 0, so 120 frames leave it at 119.
    EXPECT_EQ(Time::frameCount(), 119u);
    EXPECT_NEAR(Time::unscaledNow(), 119.0 / 60, 1e-9);
    // The wall clock of a headless run comes from the virtual clock.
    EXPECT_NEAR(Time::wallClockUtc(), 1798761600.0 + 119.0 / 60, 1e-6);
}

// Thirty equal frames settle the average at 0.01. A single 0.05 frame may then pull it less than
// halfway, below 0.03, and it has to sink back without rising again. Equal neighbours are allowed,
// since float steps can become too small to show.
TEST(FrameClock, SmoothDeltaFollowsChangesGradually) {
    TestWorld w;
    w.start();
    for (int i = 0; i < 30; ++i) w.engine.frame(0.01, 0);
    EXPECT_NEAR(Time::smoothDelta(), 0.01f, 1e-6f);
    w.engine.frame(0.05, 0); // one long frame
    EXPECT_FLOAT_EQ(Time::delta(), 0.05f);
    EXPECT_GT(Time::smoothDelta(), 0.01f);
    EXPECT_LT(Time::smoothDelta(), 0.03f);
    float prev = Time::smoothDelta();
    for (int i = 0; i < 60; ++i) {
        w.engine.frame(0.01, 0);
        EXPECT_LE(Time::smoothDelta(), prev);
        prev = Time::smoothDelta();
    }
    EXPECT_NEAR(Time::smoothDelta(), 0.01f, 1e-4f);
}

// After ten frames the clock reads 9/60 s. Had the new scene restarted it, one more frame could
// not have passed that value.
TEST(FrameClock, SceneClockSurvivesSceneChanges) {
    TestWorld w;
    w.start();
    w.frames(10);
    double before = Time::now();
    w.replaceScene();
    w.frame();
    EXPECT_GT(Time::now(), before);
}

// A good value other than the 0.02 default is set first, so that a bad one falling back to the
// default would be noticed too.
TEST(FrameClock, FixedStepSetterRefusesNonsense) {
    TestWorld w;
    Time::setFixedDelta(0.01f);
    EXPECT_EQ(Time::fixedDelta(), 0.01f);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        Time::setFixedDelta(bad);
        EXPECT_EQ(Time::fixedDelta(), 0.01f);
    }
    // Unlike a bad step length, which is ignored, a cap of 0 is raised to 1.
    Time::setMaxPhysicsStepsPerFrame(0);
    EXPECT_EQ(Time::maxPhysicsStepsPerFrame(), 1);
}

TEST(VirtualClockTest, EveryFrameIsExactlyOneOverFps) {
    VirtualClock c(50.0, 1000.0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(c.nextFrame(), 0.02);
        // The first nextFrame leaves the wall clock at its starting value, so the clock gives the
        // start of the frame about to run.
        EXPECT_DOUBLE_EQ(c.wallClockUtc(), 1000.0 + k * 0.02);
    }
    EXPECT_TRUE(c.isVirtual());
    VirtualClock bad(0.0);
    EXPECT_DOUBLE_EQ(bad.step(), 1.0 / 60);
}

TEST(EngineRun, StopsAtTheFrameOrSecondLimit) {
    {
        TestWorld w;
        w.start();
        EXPECT_EQ(w.engine.run(w.clock, 10), 0);
        EXPECT_EQ(Time::frameCount(), 9u);
    }
    {
        TestWorld w;
        w.start();
        // With -1 there is no frame limit and only the time limit ends the run.
        w.engine.run(w.clock, -1, 1.0); // frames that start before 1.0 s: 0 .. 59
        EXPECT_EQ(Time::frameCount(), 59u);
    }
    {
        TestWorld w;
        struct Quit : Behaviour {
            void onFrame() override {
                // The code given here comes back as the result of run. No limit is set, so the
                // quit request alone ends the loop, and the count staying at 4 shows that no
                // further frame starts.
                if (Time::frameCount() == 4) Engine::instance()->requestQuit(3);
            }
        };
        w.add<Quit>("Q");
        w.start();
        EXPECT_EQ(w.engine.run(w.clock), 3);
        EXPECT_EQ(Time::frameCount(), 4u);
    }
}
