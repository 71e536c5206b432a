// The scene chooser and the loading screen: which scene is picked, when, and what the
// loading screen shows while the background load holds at 0.9.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "flow/FirstPageLoader.h"
#include "flow/RandomPageLoader.h"
#include "host/core/Random.h"
#include "tests/flow/FlowTestWorld.h"

using flowtest::World;

namespace {

// Builds a hidden loading screen, a slider and one loader of the type under test, then starts the
// scene. The tests run frames and read the requests recorded in w.scenes.background. Those loads
// move only when a test sets p, done or fail by hand, so the loader's answer to each value can be
// checked frame by frame.
struct ChooserScene {
    World w;
    SceneObject* screen;
    Slider* slider;
    // Call it once and before anything else: screen and slider are set only here, and w.start()
    // gives the built scene away to the engine. Both objects exist even when they are not wired to
    // the loader, so a test can still look at them.
    template <class Loader> Loader* build(bool withScreen = true, bool withSlider = true) {
        screen = w.object("Loading Screen");
        // Hidden before the start, so a test that finds it active knows the loader showed it.
        screen->setActive(false);
        SceneObject* ui = w.object("Progress");
        slider = ui->addComponent<Slider>();
        slider->maxValue = 100;
        auto* l = w.object("Loader")->addComponent<Loader>();
        if (withScreen) l->loadingscreenobj = screen;
        if (withSlider) l->slider = slider;
        w.start();
        return l;
    }
};

} // namespace

TEST(RandomPageLoader, DrawsFoldOntoTheFourExperiences) {
    // Slot 0 only fills the array, as the loop starts at 1. Draws 5, 6 and 7 fold back onto scenes
    // 1, 2 and 3, so those have two draws each out of seven and scene 4 has one.
    const std::array<int, 8> expected = {0, 1, 2, 3, 4, 1, 2, 3};
    for (int a = 1; a < 8; ++a) EXPECT_EQ(RandomPageLoader::sceneForDraw(a), expected[a]) << a;
}

TEST(RandomPageLoader, SceneOddsOverManySeededDraws) {
    constexpr int kDraws = 70000;
    Random::seed(20261223);
    std::array<int, 6> counts{};
    for (int i = 0; i < kDraws; ++i) {
        int s = RandomPageLoader::chooseScene();
        ASSERT_GE(s, 1);
        ASSERT_LE(s, 4);
        // The two asserts above keep this index in range; slots 0 and 5 stay at zero.
        ++counts[static_cast<size_t>(s)];
    }
    // The same seed gives the same sequence: a change here means the draw changed.
    EXPECT_EQ(counts[1] + counts[2] + counts[3] + counts[4], kDraws);
    // These counts depend on the generator and on the number of values taken per draw as well as
    // on the odds, so a change to any of them shows up here.
    const std::array<int, 6> fixed = {0, 19973, 19920, 20005, 10102, 0};
    EXPECT_EQ(counts, fixed);
    // Chi-square against 2/7, 2/7, 2/7, 1/7; 3 degrees of freedom, 16.27 is the 0.1%
    // tail, so a fair draw fails this about once in a thousand seeds and this seed not.
    const double p[5] = {0, 2.0 / 7, 2.0 / 7, 2.0 / 7, 1.0 / 7};
    double chi = 0;
    for (int s = 1; s <= 4; ++s) {
        double e = kDraws * p[s];
        // The expected counts are 20000 three times and 10000 for scene 4. With the counts above
        // the sum is about 0.04 + 0.32 + 0.00 + 1.04 = 1.40.
        chi += (counts[s] - e) * (counts[s] - e) / e;
    }
    EXPECT_LT(chi, 16.27);
    // Scene 4 comes about half as often as each of the others.
    EXPECT_NEAR(double(counts[4]) / counts[1], 0.5, 0.03);
}

TEST(RandomPageLoader, LoadsTwoSecondsAfterItsFirstFrame) {
    ChooserScene c;
    c.build<RandomPageLoader>();
    c.w.runUntil(1.99);
    EXPECT_TRUE(c.w.scenes.background.empty());
    EXPECT_FALSE(c.screen->isActive());
    // Only one more frame fits between 1.99 and 2.0 (120 steps of 1/60 s), which pins the load to
    // that frame.
    c.w.runUntil(2.0);
    ASSERT_EQ(c.w.scenes.background.size(), 1u);
    EXPECT_GE(c.w.scenes.background[0]->index, 1);
    EXPECT_LE(c.w.scenes.background[0]->index, 4);
    EXPECT_TRUE(c.screen->isActive());
    EXPECT_FALSE(c.w.scenes.background[0]->allowed) << "activation is held back";
    // The fake load stays at progress 0 and is never done, so another request could come only from
    // a second draw.
    c.w.frames(60);
    EXPECT_EQ(c.w.scenes.background.size(), 1u) << "one load per visit";
}

TEST(RandomPageLoader, DelayCountsFromItsFirstFrameNotFromTheScene) {
    World w;
    SceneObject* o = w.object("Loader");
    o->setActive(false);
    o->addComponent<RandomPageLoader>();
    w.start();
    w.runUntil(3.0); // inactive: no first frame yet
    EXPECT_TRUE(w.scenes.background.empty());
    o->setActive(true);
    w.runUntil(3.0 + 1.99);
    EXPECT_TRUE(w.scenes.background.empty());
    // The object is switched on between frames, so its first frame is the one at 3.0 + 1/60 and
    // the 2 s end one step after 5.0.
    w.runUntil(5.0 + 1.0 / 60);
    EXPECT_EQ(w.scenes.background.size(), 1u);
}

TEST(PageLoader, SliderFollowsProgressFrameByFrameAndJumpsAtNinetyPercent) {
    ChooserScene c;
    auto* loader = c.build<FirstPageLoader>();
    c.w.frame();
    loader->LoadScene(3);
    // No frame has run since the call: LoadScene makes its request at once, not in the next frame.
    ASSERT_EQ(c.w.scenes.background.size(), 1u);
    auto load = c.w.scenes.background[0];
    EXPECT_EQ(load->index, 3);
    // The first frame step runs with the start, at progress 0.
    EXPECT_FLOAT_EQ(c.slider->value, 0.0f);
    EXPECT_TRUE(c.w.log.contains("0"));

    struct Row {
        float progress;
        float slider;
        bool allowed;
    };
    // Below 0.9 the slider shows ten times the progress, so 0.45 gives 4.5 and 0.89 gives 8.9.
    // From 0.9 on it shows 100 and activation is allowed in the same frame.
    const Row rows[] = {
        {0.1f, 1.0f, false}, {0.45f, 4.5f, false}, {0.89f, 8.9f, false}, // never between 9 and 100
        {0.9f, 100.0f, true},                                          // ready: activation allowed
        {0.9f, 100.0f, true},                                          // still held there
    };
    for (const Row& r : rows) {
        load->p = r.progress;
        // Cleared for each row so that the single line counted below belongs to this frame.
        c.w.log.clear();
        c.w.frame();
        EXPECT_FLOAT_EQ(c.slider->value, r.slider) << "progress " << r.progress;
        EXPECT_EQ(load->allowed, r.allowed) << "progress " << r.progress;
        // One plain-number progress line per frame, the ready frame included.
        ASSERT_EQ(c.w.log.lines().size(), 1u) << "progress " << r.progress;
        EXPECT_EQ(c.w.log.lines()[0].text, Log::num(r.progress));
        EXPECT_EQ(c.w.log.lines()[0].level, LogLevel::Info);
    }
    load->done = true;
    c.w.log.clear();
    c.w.frames(3);
    EXPECT_TRUE(c.w.log.lines().empty()) << "the routine ends once the load is done";
    EXPECT_EQ(c.w.scene().runningRoutines(), 0u);
}

TEST(PageLoader, SceneOutsideTheListIsRefusedOnce) {
    // The fake scene list holds 6 scenes, 0 to 5: one value below it, the first one past its end,
    // and one far outside.
    for (int lvl : {-1, 6, 99}) {
        ChooserScene c;
        auto* loader = c.build<FirstPageLoader>();
        c.w.frame();
        loader->LoadScene(lvl);
        // Two further frames show that the refusal leaves nothing behind that would log or load
        // again.
        c.w.frames(2);
        EXPECT_TRUE(c.w.scenes.background.empty()) << lvl;
        EXPECT_EQ(c.w.log.count(LogLevel::Error), 1) << lvl;
        EXPECT_TRUE(c.w.log.contains("not in the scene list")) << lvl;
        EXPECT_FALSE(c.screen->isActive()) << lvl;
        EXPECT_EQ(c.w.scene().runningRoutines(), 0u) << lvl;
    }
}

TEST(PageLoader, MissingLoadingScreenOrSliderStillLoads) {
    struct Case {
        bool screen, slider;
        const char* named;
    };
    // Each case leaves one reference unwired and expects the error line to name that field.
    for (Case k : {Case{false, true, "loadingscreenobj"}, Case{true, false, "slider"}}) {
        ChooserScene c;
        auto* loader = c.build<FirstPageLoader>(k.screen, k.slider);
        c.w.frame();
        loader->LoadScene(2);
        ASSERT_EQ(c.w.scenes.background.size(), 1u) << k.named;
        auto load = c.w.scenes.background[0];
        load->p = 0.5f;
        c.w.frame();
        load->p = 0.9f;
        c.w.frame();
        // A second frame at 0.9 meets the missing reference again: the error count must stay at 1
        // while the progress line is logged twice.
        c.w.frame();
        EXPECT_TRUE(load->allowed) << k.named;
        EXPECT_EQ(c.w.log.count(LogLevel::Error), 1) << k.named << ": one line, the first time";
        EXPECT_TRUE(c.w.log.contains(k.named));
        EXPECT_EQ(c.w.log.count("0.9"), 2) << "the progress lines go on";
    }
}

TEST(RandomPageLoader, ChoosesAgainWhenTheSceneCannotBeLoaded) {
    ChooserScene c;
    c.build<RandomPageLoader>();
    c.w.runUntil(2.0);
    ASSERT_EQ(c.w.scenes.background.size(), 1u);
    auto broken = c.w.scenes.background[0];
    // The fake's flags are independent of each other, so a failed load needs both; the loader
    // notices them in the next frame.
    broken->done = true; // the scene manager gave up on it
    broken->fail = true;
    c.w.frame();
    EXPECT_EQ(c.w.log.count(LogLevel::Error), 1);
    EXPECT_TRUE(c.w.log.contains("could not be loaded"));
    // The new wait runs from the frame that noticed the failure, not from the first request at 2
    // s.
    const double failedAt = Time::now();
    c.w.runUntil(failedAt + 1.9);
    EXPECT_EQ(c.w.scenes.background.size(), 1u);
    c.w.runUntil(failedAt + 2.0 + World::kStep);
    EXPECT_EQ(c.w.scenes.background.size(), 2u) << "a new draw 2 s later";
}

TEST(FirstPageLoader, FailedLoadIsNotRetried) {
    ChooserScene c;
    auto* loader = c.build<FirstPageLoader>();
    c.w.frame();
    loader->LoadScene(2);
    c.w.scenes.background[0]->done = true;
    c.w.scenes.background[0]->fail = true;
    // Well past the 2 s after which a RandomPageLoader would have drawn again.
    c.w.runUntil(6.0);
    EXPECT_EQ(c.w.scenes.background.size(), 1u) << "a start page waits for the next press";
    EXPECT_EQ(c.w.scene().runningRoutines(), 0u);
}

TEST(FirstPageLoader, IdleUntilAskedAndLoadsTheNamedScene) {
    ChooserScene c;
    auto* loader = c.build<FirstPageLoader>();
    c.w.runUntil(5.0);
    EXPECT_TRUE(c.w.scenes.background.empty());
    EXPECT_FALSE(c.screen->isActive());
    // As a scene-bound action would call it: by name with a constant argument.
    const MethodInfo* m = loader->type().findMethod("LoadScene");
    ASSERT_NE(m, nullptr);
    // The entry can exist without a constant-argument call, so this is checked before it is used.
    ASSERT_TRUE(m->callConst);
    ConstArg arg;
    // The kind says which member carries the value: with Int it is i, and the 4 arrives as the
    // scene index.
    arg.kind = ArgKind::Int;
    arg.i = 4;
    m->callConst(loader, arg);
    ASSERT_EQ(c.w.scenes.background.size(), 1u);
    EXPECT_EQ(c.w.scenes.background[0]->index, 4);
    EXPECT_TRUE(c.screen->isActive());
}
