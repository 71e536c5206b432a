// The scene list and switching: background loads holding at 0.9 until allowed, the
// headless schedule, teardown of the old scene before the new one starts, and bad
// indices or files leaving the current scene running.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/core/Log.h"
#include "host/platform/scripted/VirtualClock.h"
#include "host/scene/SceneManager.h"
#include "host/time/Time.h"
#include "tests/host/scene_loader/LoaderComponents.h"

namespace {

using namespace loadertest;

// Builds a scene with one object "P" carrying a Probe. The tag prefixes that probe's journal
// entries, as in "A.onCreate", which lets a test tell which scene an entry came from.
std::string probeScene(const std::string& name, const std::string& tag, float tickDelay = 0.5f) {
    return R"({"name": ")" + name + R"(", "objects": [{"name": "P", "components": [
        {"component": "Probe", "tag": ")" + tag + R"(", "tickDelay": )" + std::to_string(tickDelay) + "}]}]}";
}

class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerLoaderTestComponents();
        // The journal and counters are static, so what an earlier test left there must be cleared
        // before a scene is built.
        Probe::reset();
        // The directory carries the test's name, so tests running in parallel processes do not
        // delete each other's files in TearDown.
        dir = std::filesystem::temp_directory_path() /
              ("bs_scene_manager_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        write("a.json", probeScene("Alpha", "A"));
        // A delay of 100 s keeps B's own Tick from falling due, so a Tick counted after a switch
        // could only be A's.
        write("b.json", probeScene("Beta", "B", 100));
        // Valid JSON naming an unregistered component: it parses and is refused later, when the
        // component name is checked.
        write("broken.json", "{\"objects\": [{\"name\": \"P\", \"components\": [\n  {\"component\": \"Nope\"}]}]}");
        engine = std::make_unique<Engine>();
        engine->setHeadless(true);
        engine->addSubsystem(std::make_unique<SceneManager>(*engine));
        // The engine owns the manager; this pointer is borrowed and dangles once the engine is
        // reset.
        mgr = engine->subsystem<SceneManager>();
        mgr->setList({{0, "Alpha", (dir / "a.json").string()},
                      {1, "Beta", (dir / "b.json").string()},
                      {2, "Broken", (dir / "broken.json").string()}});
    }
    void TearDown() override {
        // The engine goes first, so no load is still reading from the directory when it is
        // removed.
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    void frame() { engine->frame(clock.nextFrame(), clock.wallClockUtc()); }
    std::string sceneName() const { return engine->scene() ? engine->scene()->name() : "(none)"; }

    LogCapture log;
    std::filesystem::path dir;
    VirtualClock clock{60};
    std::unique_ptr<Engine> engine;
    SceneManager* mgr = nullptr;
};

TEST_F(SceneManagerTest, BackgroundLoadFollowsTheHeadlessScheduleAndHoldsAtNinetyUntilAllowed) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    frame();
    auto op = SceneManager::loadSceneInBackground(1);
    ASSERT_TRUE(op);
    op->setActivationAllowed(false);
    // The first sample is taken before any frame has run. Three frames then give 0.3, 0.6 and 0.9,
    // and the remaining three repeat 0.9 because activation is held back.
    std::vector<float> seen{op->progress()};
    for (int i = 0; i < 6; ++i) {
        frame();
        seen.push_back(op->progress());
        EXPECT_EQ(sceneName(), "Alpha") << "held back: the old scene keeps running";
        EXPECT_FALSE(op->isDone());
    }
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.3f, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f}));
    EXPECT_EQ(std::count(Probe::journal.begin(), Probe::journal.end(), "B.onCreate"), 0)
        << "the loaded scene has not started while held";

    op->setActivationAllowed(true);
    frame(); // the switch happens at the end of this frame
    EXPECT_EQ(sceneName(), "Beta");
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(SceneManager::activeSceneIndex(), 1);
    EXPECT_EQ(log.count(LogLevel::Error), 0) << log.joined();
}

TEST_F(SceneManagerTest, AllowedFromTheStartSwitchesInTheFrameItReachesNinety) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    auto op = SceneManager::loadSceneInBackground(1);
    ASSERT_TRUE(op);
    int frames = 0;
    // The cap of 10 frames turns a load that never finishes into a failed comparison instead of an
    // endless loop.
    while (!op->isDone() && frames < 10) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, SceneManager::kScheduleFrames);
    EXPECT_EQ(sceneName(), "Beta");
}

TEST_F(SceneManagerTest, LoadOutsideAFrameSwitchesAtOnceAfterTearingDown) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    frame();
    frame();
    EXPECT_GT(Probe::routineSteps, 0);
    OnProbePing.raise(1, 2.0f);
    EXPECT_EQ(Probe::pings, 1);
    // Drops the entries from opening Alpha, so the exact comparison below sees just the switch.
    Probe::journal.clear();
    ASSERT_TRUE(SceneManager::loadScene(1));
    // No frame has run since loadScene was called: outside a frame there is nothing to wait for,
    // and the new scene is already current.
    EXPECT_EQ(sceneName(), "Beta");
    EXPECT_EQ(Probe::journal, (std::vector<std::string>{"A.onDisable", "A.onDestroy", "B.onCreate", "B.onEnable"}));
}

TEST_F(SceneManagerTest, SwitchFromInsideAFrameDropsSubscriptionsScheduledWorkAndRoutines) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    frame();
    // A's Tick is due at 0.5 s; switch well before that, from inside a frame.
    struct Switcher : Subsystem {
        bool fire = false;
        const char* name() const override { return "Switcher"; }
        // loadScene is called while the frame is still in progress. The flag is cleared first so
        // that later frames do not request the switch again.
        void afterFrame() override {
            if (fire) {
                fire = false;
                SceneManager::loadScene(1);
            }
        }
    };
    // The raw pointer is kept to set the flag later; ownership passes to the engine on the next
    // line.
    auto* sw = new Switcher;
    engine->addSubsystem(std::unique_ptr<Subsystem>(sw));
    sw->fire = true;
    Probe::journal.clear();
    frame();
    EXPECT_EQ(sceneName(), "Beta");
    EXPECT_EQ(Probe::journal, (std::vector<std::string>{"A.onDisable", "A.onDestroy", "B.onCreate", "B.onEnable"}))
        << "the old scene is gone before the new one starts";
    EXPECT_EQ(Probe::liveCount, 1) << "never two scenes alive";

    Probe::pings = 0;
    Probe::ticks = 0;
    OnProbePing.raise(3, 4.0f);
    EXPECT_EQ(Probe::pings, 1) << "only the new scene's probe hears the event";
    // Baseline for the count below. Over 60 frames one routine adds 60 steps; had A's survived the
    // switch, the difference would be 120.
    int steps = Probe::routineSteps;
    for (int i = 0; i < 60; ++i) frame(); // past A's 0.5 s
    EXPECT_EQ(Probe::ticks, 0) << "A's scheduled Tick died with its scene (B's is 100 s away)";
    EXPECT_EQ(Probe::routineSteps - steps, 60) << "only B's routine runs, once per frame";
}

TEST_F(SceneManagerTest, MissingIndexIsOneErrorAndTheSceneKeepsRunning) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    frame();
    log.clear();
    EXPECT_FALSE(SceneManager::loadScene(7));
    // A bad index gives a null operation at once, whereas a listed scene with a bad file gives an
    // operation that fails later.
    EXPECT_EQ(SceneManager::loadSceneInBackground(-1), nullptr);
    ASSERT_EQ(log.count(LogLevel::Error), 2) << log.joined();
    EXPECT_EQ(log.lines()[0].text,
              "loadScene(7): scene list: there is no scene 7 in the scene list (it has 0 to 2); "
              "the current scene keeps running");
    EXPECT_EQ(log.lines()[1].text,
              "loadSceneInBackground(-1): there is no scene -1 in the scene list (it has 0 to 2)");
    frame();
    EXPECT_EQ(sceneName(), "Alpha");
    EXPECT_FALSE(SceneManager::hasScene(3));
    // Scene 2 is the broken file. hasScene answers from the list alone and does not say whether
    // the scene will load.
    EXPECT_TRUE(SceneManager::hasScene(2));
}

TEST_F(SceneManagerTest, BadFileMidRunIsRefusedAndTheSceneKeepsRunning) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    frame();
    log.clear();
    EXPECT_FALSE(SceneManager::loadScene(2));
    ASSERT_EQ(log.count(LogLevel::Error), 1) << log.joined();
    std::string file = (dir / "broken.json").string();
    EXPECT_EQ(log.lines()[0].text, "loadScene(2): " + file +
                                       ":2:17: object \"P\": unknown component \"Nope\"; "
                                       "the current scene keeps running");

    auto op = SceneManager::loadSceneInBackground(2);
    ASSERT_TRUE(op);
    for (int i = 0; i < 5; ++i) frame();
    // A failed load also counts as done, so code waiting on isDone comes to an end and must then
    // ask failed().
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    EXPECT_LT(op->progress(), 0.9f);
    // One line from loadScene and one from the background load: a failure is logged once, not
    // again in each later frame.
    EXPECT_EQ(log.count(LogLevel::Error), 2) << log.joined();
    EXPECT_EQ(sceneName(), "Alpha");
    EXPECT_EQ(Probe::liveCount, 1);
    // The running scene must not be disabled before the new one is known to be good, or a refused
    // load would already have disturbed it.
    EXPECT_EQ(std::count(Probe::journal.begin(), Probe::journal.end(), "A.onDisable"), 0);
}

TEST_F(SceneManagerTest, UnreadableFileInTheBackgroundFailsInItsFirstFrame) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    // Replaces the list while Alpha is running; gone.json is never written, so opening it must
    // fail.
    mgr->setList({{0, "Alpha", (dir / "a.json").string()}, {1, "Gone", (dir / "gone.json").string()}});
    auto op = SceneManager::loadSceneInBackground(1);
    ASSERT_TRUE(op);
    frame();
    EXPECT_TRUE(op->failed());
    EXPECT_NE(op->error().find("cannot open the scene file"), std::string::npos) << op->error();
    EXPECT_EQ(sceneName(), "Alpha");
}

TEST_F(SceneManagerTest, OverridesReachEveryBuiltScene) {
    // The override is for index 1, so Beta's probe takes the tag "Z" while Alpha keeps "A" from
    // its file.
    mgr->addOverride({"P", "Probe", "tag", json::Value::makeString("Z"), 1, false});
    ASSERT_TRUE(mgr->openScene(0).ok());
    auto op = SceneManager::loadSceneInBackground(1);
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_TRUE(op->isDone());
    EXPECT_NE(std::find(Probe::journal.begin(), Probe::journal.end(), "Z.onCreate"), Probe::journal.end());
    EXPECT_NE(std::find(Probe::journal.begin(), Probe::journal.end(), "A.onCreate"), Probe::journal.end())
        << "the override names scene 1 only";
}

TEST_F(SceneManagerTest, InteractiveLoadsPublishRealProgressAndStillHoldAtNinety) {
    // Progress now comes from the real worker and not from the frame schedule, so the number of
    // frames needed is unknown.
    mgr->setDeterministic(false);
    ASSERT_TRUE(mgr->openScene(0).ok());
    auto op = SceneManager::loadSceneInBackground(1);
    op->setActivationAllowed(false);
    float last = 0;
    // Polls for up to 2000 rounds with a 1 ms sleep to give the worker time. Progress may stand
    // still between frames but must not go back.
    for (int i = 0; i < 2000 && op->progress() < 0.9f; ++i) {
        frame();
        EXPECT_GE(op->progress(), last);
        last = op->progress();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(op->progress(), 0.9f);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(op->progress(), 0.9f);
    EXPECT_EQ(sceneName(), "Alpha");
    op->setActivationAllowed(true);
    frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(sceneName(), "Beta");
}

TEST_F(SceneManagerTest, AnAbandonedLoadDoesNotBlockShutdown) {
    ASSERT_TRUE(mgr->openScene(0).ok());
    auto op = SceneManager::loadSceneInBackground(1); // the worker waits for its first frame
    // Dropping the caller's handle must not leave the worker waiting for a frame that never comes.
    // A mistake here shows up as a hang in the next line, not as a failed check.
    op.reset();
    engine.reset(); // joins the worker
    SUCCEED();
}

TEST(SceneList, ReadsEntriesAndRefusesBadOnes) {
    LogCapture log;
    auto dir = std::filesystem::temp_directory_path() / "bs_scene_list_test";
    std::filesystem::create_directories(dir);
    Engine engine;
    SceneManager mgr(engine);
    auto file = (dir / "list.json").string();
    std::ofstream(file) << R"({"scenes": [{"name": "Chooser", "file": "scenes/chooser.json"}, {"file": "scenes/x.json"}]})";
    ASSERT_TRUE(mgr.loadList(file).ok());
    ASSERT_EQ(mgr.list().size(), 2u);
    EXPECT_EQ(mgr.list()[1].index, 1);
    // The second entry has no name, so it takes the file name without directory and extension:
    // "scenes/x.json" becomes "x". Its index is its position in the list.
    EXPECT_EQ(mgr.list()[1].name, "x");
    std::ofstream(file, std::ios::trunc) << "{\"scenes\": [\n  {\"nmae\": \"x\", \"file\": \"a.json\"}]}";
    auto r = mgr.loadList(file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), file + ":2:12: unknown scene entry member \"nmae\" (an entry has \"name\" and \"file\")");
    EXPECT_EQ(mgr.list().size(), 2u) << "a refused list keeps the one before";
    std::filesystem::remove_all(dir);
}

} // namespace
