// The --input timeline: what each entry sets and when, interpolation of continuous
// values, and the one-line errors of broken scripts.
#include <gtest/gtest.h>

#include <ostream>

#include "host/core/Log.h"
#include "host/platform/scripted/ScriptedInput.h"
#include "host/platform/scripted/VirtualClock.h"
#include "host/time/Time.h"

namespace {

// Plays JSON input timelines and checks them two ways: the state that Input and Headset report
// frame by frame, and the exact wording of parse errors. ScriptRun parses its text with parseOk,
// gives the result to a ScriptedInput subsystem and drives the engine from a VirtualClock, so a
// test reaches a scripted moment by stepping frames instead of waiting. Input and Headset are read
// through static calls, so an assertion sees what the latest frame left there. The table of broken
// scripts needs no engine: it parses and compares the whole message.
InputScript parseOk(const std::string& text, double fps = 60) {
    auto r = InputScript::parse(text, "in.json", fps);
    // A fatal ASSERT cannot be used in a function that returns a value, so a bad script is
    // recorded as a failure here and the test goes on with an empty one.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r.value()) : InputScript{};
}

// Runs the script through the engine's input poll, one frame at a time.
struct ScriptRun {
    // The clock and the parser must share one frame rate, because a "frame" entry only becomes a
    // time through it: frame 3 at 30 fps is 0.1 s.
    explicit ScriptRun(const std::string& text, double fps = 60) : clock(fps) {
        engine.addSubsystem(std::make_unique<ScriptedInput>(parseOk(text, fps)));
        engine.setScene(std::make_unique<Scene>("Input"));
    }
    void frame() { engine.frame(clock.nextFrame(), clock.wallClockUtc()); }
    // Stops on the first frame that reaches t, so down and up edges of an entry at t can still be
    // seen. The 1e-9 keeps a frame time rounded just below t from costing one more frame, which
    // would lose them. Does nothing if t has already been reached.
    void untilTime(double t) {
        while (Time::now() + 1e-9 < t) frame();
    }
    // Members are destroyed in reverse order, so the log outlives the engine and its subsystems.
    LogCapture log;
    VirtualClock clock;
    Engine engine;
};

TEST(ScriptedInput, KeysAndButtonsHoldFromTheirEntryUntilChanged) {
    ScriptRun run(R"([
        {"t": 0, "headset": {"activeController": "LTrackedRemote"}},
        {"t": 0.5, "keys": ["space", "left shift"], "headset": {"trigger": true}},
        {"t": 1.0, "keys": [], "joystickButtons": [2], "headset": {"back": true, "touchpadClick": true}},
        {"t": 1.5, "headset": {"trigger": false, "present": false}}
    ])");
    // The first frame is at time 0, so the entry at 0 already counts in it.
    run.frame();
    EXPECT_TRUE(Headset::present()) << "a scripted controller is there unless the script says not";
    EXPECT_EQ(Headset::activeController(), HeadsetController::LTrackedRemote);
    EXPECT_FALSE(Input::getKey(Key::Space));
    run.untilTime(0.5);
    EXPECT_TRUE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::getKey(Key::LeftShift));
    EXPECT_TRUE(Headset::trigger());
    EXPECT_TRUE(Headset::get(HeadsetButton::PrimaryIndexTrigger, HeadsetController::LTrackedRemote));
    // The controller named at 0 still applies at 0.5, where the entry leaves it out, and the
    // trigger belongs to that hand alone.
    EXPECT_FALSE(Headset::get(HeadsetButton::PrimaryIndexTrigger, HeadsetController::RTrackedRemote));
    run.frame();
    EXPECT_TRUE(Input::getKey(Key::Space));
    EXPECT_FALSE(Input::getKeyDown(Key::Space)) << "down only in the first frame";
    run.untilTime(1.0);
    // A "keys" list replaces the held set instead of adding to it, so the empty list releases
    // Space.
    EXPECT_TRUE(Input::getKeyUp(Key::Space));
    EXPECT_TRUE(Input::getJoystickButtonDown(1, 2));
    EXPECT_TRUE(Headset::trigger()) << "not mentioned: keeps its value";
    EXPECT_TRUE(Headset::back());
    EXPECT_TRUE(Headset::touchpadClicked());
    run.untilTime(1.5);
    EXPECT_FALSE(Headset::present());
    // Back was set at 1.0 and never released, so the false can only come from the headset being
    // absent.
    EXPECT_FALSE(Headset::get(HeadsetButton::Back)) << "an absent headset answers no";
}

TEST(ScriptedInput, ContinuousValuesMoveBetweenEntriesUnlessStepped) {
    ScriptRun run(R"([
        {"t": 0, "headset": {"orientation": [0, 0, 0], "position": [0, 0, 0]}, "axes": {"Horizontal": -1}},
        {"t": 1, "headset": {"orientation": [0, 90, 0], "position": [2, 0, 0]}, "axes": {"Horizontal": 1}},
        {"t": 2, "step": true, "headset": {"position": [10, 0, 0]}, "axes": {"Horizontal": null}}
    ])");
    run.untilTime(0.5);
    Vec3 f = Headset::orientation() * Vec3::forward();
    // Yaw goes from 0 to 90, so it is 45 here and forward.x is sin 45, about 0.707. Likewise
    // position.x is half of 2, and the axis is midway between -1 and 1.
    EXPECT_NEAR(f.x, std::sin(math::PI / 4), 1e-5) << "half way: 45 degrees";
    EXPECT_NEAR(Headset::position().x, 1, 1e-5);
    EXPECT_NEAR(Input::getAxisRaw("Horizontal"), 0, 1e-5);
    run.untilTime(1.5);
    // Interpolating from 2 at 1 s to 10 at 2 s would give 6 here.
    EXPECT_NEAR(Headset::position().x, 2, 1e-6) << "the next entry steps: no sliding towards it";
    EXPECT_NEAR((Headset::orientation() * Vec3::forward()).x, 1, 1e-5) << "held after its last entry";
    EXPECT_NEAR(Input::getAxisRaw("Horizontal"), 1, 1e-6);
    run.untilTime(2);
    EXPECT_NEAR(Headset::position().x, 10, 1e-6);
    EXPECT_FALSE(Input::hasAxis("Horizontal")) << "null hands the axis back to the configuration";
}

TEST(ScriptedInput, TouchSlidesDuringASwipeAndLandsWhereANewTouchSays) {
    ScriptRun run(R"([
        {"t": 0.0, "headset": {"touching": true, "touchPosition": [-0.8, 0]}},
        {"t": 0.2, "headset": {"touchPosition": [0.8, 0]}},
        {"t": 0.3, "headset": {"touching": false}},
        {"t": 1.0, "headset": {"touching": true, "touchPosition": [0, 0.9]}}
    ])");
    run.untilTime(0.1);
    EXPECT_TRUE(Headset::touchpadTouched());
    EXPECT_NEAR(Headset::touchpadPosition().x, 0, 1e-5);
    run.untilTime(0.5);
    EXPECT_FALSE(Headset::touchpadTouched());
    // A slide from 0.8 at 0.2 s to 0 at 1.0 s would have reached 0.5 by now.
    EXPECT_NEAR(Headset::touchpadPosition().x, 0.8, 1e-6) << "no sliding towards the next touch";
    run.untilTime(1.0);
    EXPECT_NEAR(Headset::touchpadPosition().y, 0.9, 1e-6);
}

TEST(ScriptedInput, FrameEntriesAndQuaternionsAndExtremesAreSanitised) {
    ScriptRun run(R"([{"frame": 3, "headset": {"orientation": {"quat": [0, 0, 0, 2]},
                        "touchPosition": [5, -5], "angularVelocity": [1, 2, 3]}, "keys": ["a"]}])",
                  30);
    run.frame();
    run.frame();
    run.frame();
    // Three frames have run, at 0, 1/30 and 2/30 s, so the entry is still one frame away.
    EXPECT_FALSE(Input::getKey(Key::A));
    run.frame(); // frame 3 starts at 0.1 s
    EXPECT_TRUE(Input::getKey(Key::A));
    // The quaternion of length 2 comes out with length 1, and the touch position below is clamped
    // to -1..1 on each axis. The angular velocity passes through unchanged.
    EXPECT_NEAR(Headset::orientation().w, 1, 1e-6);
    EXPECT_EQ(Headset::touchpadPosition().x, 1.0f);
    EXPECT_EQ(Headset::touchpadPosition().y, -1.0f);
    EXPECT_EQ(Headset::angularVelocity().z, 3.0f);
}

TEST(ScriptedInput, TheExampleInContentParses) {
    auto r = InputScript::load(std::string(BS_SOURCE_DIR) + "/content/input/example.json");
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_GT(r.value().entries().size(), 3u);
}

TEST(ScriptedInput, MalformedLiteralsAreRefusedNotFatal) {
    for (const char* text : {"[nam0", "[{\"t\": 0, \"step\": tru}]"}) {
        auto r = InputScript::parse(text, "in.json");
        ASSERT_FALSE(r.ok()) << text;
        // rfind with position 0 can only match at the start, so this is a prefix test; the rest of
        // the message is left open.
        EXPECT_EQ(r.error().message().rfind("in.json", 0), 0u) << r.error().message();
    }
}

struct BadScript {
    const char* text;
    const char* message;
};
// Cases print as their expected message, not their bytes (test names stay stable).
void PrintTo(const BadScript& c, std::ostream* os) { *os << c.message; }
class BrokenScripts : public ::testing::TestWithParam<BadScript> {};

// Whole messages are compared, so rewording an error means changing its row in the table.
TEST_P(BrokenScripts, AreOneLineWithFileLineAndColumn) {
    auto r = InputScript::parse(GetParam().text, "in.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), GetParam().message);
}

// Lines and columns count from 1. In the first row the closing brace after the stray comma is
// character 10. An unknown field is reported at its value, so "kyes" gives column 19, where its
// list opens; a complaint about an entry as a whole points at its opening brace.
INSTANTIATE_TEST_SUITE_P(Table, BrokenScripts, ::testing::Values(
    BadScript{"[{\"t\": 0,}]", "in.json:1:10: syntax error (a value, comma or bracket is missing or misplaced)"},
    BadScript{"{\"t\": 0}", "in.json:1:1: an input script is a list of entries [{\"t\": 0, ...}, ...]"},
    BadScript{"[{\"t\": 0},\n {\"t\": 1, \"kyes\": []}]", "in.json:2:19: unknown field \"kyes\" (did you mean \"keys\"?)"},
    BadScript{"[{\"t\": 0, \"keys\": [\"spcae\"]}]",
              "in.json:1:20: unknown key \"spcae\" (names like \"a\", \"1\", \"space\", \"return\", \"escape\", \"left shift\", \"up\")"},
    BadScript{"[{\"t\": 1}, {\"t\": 0.5}]", "in.json:1:12: entries must be in time order (this one is at 0.500000 s, after one at 1.000000 s)"},
    BadScript{"[{\"t\": 1, \"frame\": 2}]", "in.json:1:2: each entry has either \"t\" (seconds) or \"frame\""},
    BadScript{"[{\"keys\": []}]", "in.json:1:2: each entry has either \"t\" (seconds) or \"frame\""},
    BadScript{"[{\"t\": -1}]", "in.json:1:8: \"t\" is a time in seconds, 0 or more"},
    BadScript{"[{\"t\": 0, \"headset\": {\"triger\": true}}]",
              "in.json:1:33: unknown headset field \"triger\" (did you mean \"trigger\"?)"},
    BadScript{"[{\"t\": 0, \"headset\": {\"trigger\": 1}}]", "in.json:1:34: \"trigger\" must be true or false, found a number"},
    BadScript{"[{\"t\": 0, \"headset\": {\"orientation\": [1, 2]}}]",
              "in.json:1:38: \"orientation\" is [x, y, z] Euler degrees or {\"quat\": [x, y, z, w]}"},
    BadScript{"[{\"t\": 0, \"headset\": {\"activeController\": \"Left\"}}]",
              "in.json:1:43: \"activeController\" is one of None, LTrackedRemote, RTrackedRemote, Touchpad, Gamepad (or a controller mask number)"},
    BadScript{"[{\"t\": 0, \"axes\": {\"Horizontal\": 2}}]", "in.json:1:34: an axis value is from -1 to 1"},
    BadScript{"[{\"t\": 0, \"joystickButtons\": [25]}]", "in.json:1:31: a joystick button is a number from 0 to 19"}));

} // namespace

TEST(ScriptedInput, AScriptDeclaresTheHeadsetDeviceWhileItPlays) {
    {
        ScriptRun run(R"([{"t": 0, "headset": {"trigger": true}}])");
        // No frame has run yet: the name has to be there as soon as the subsystem is added.
        EXPECT_EQ(Headset::supportedDevices(), std::vector<std::string>{kHeadsetDeviceName})
            << "the input hub looks for this name when it is created";
    }
    EXPECT_TRUE(Headset::supportedDevices().empty()) << "withdrawn with the backend";
    Engine engine;
    engine.addSubsystem(std::make_unique<ScriptedInput>());
    EXPECT_TRUE(Headset::supportedDevices().empty()) << "no script: no headset";
}
