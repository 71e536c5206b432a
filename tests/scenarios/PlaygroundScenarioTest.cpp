// The playground end to end: the player runs the shipped scene headless with an input
// script that aims the arc at the floor and lets go of the trigger (a jump), then
// carries the ball off its plinth with the touchpad click and lets go mid-swing (a
// throw). The trace shows the jump, the grab and the release with their positions and
// the throw's velocity.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "PlayerRun.h"

namespace fs = std::filesystem;

namespace {
using scenario::Traced;

double num(const json::Value& v, size_t i) {
    return v.items.at(i).number;
}

// Scripted headset: the hand hangs 0.3 m below and 0.3 m ahead of the head. The arc
// pitched 20 degrees down lands on the floor about 3 m ahead; from there the ball on
// its plinth (0.4, 1.1, 6) lies 4 degrees below level, straight ahead.
const char* kInput = R"([
  { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [20, 0, 0] } },
  { "t": 1.0, "headset": { "trigger": true } },
  { "t": 1.5, "headset": { "trigger": false } },
  { "t": 2.0, "step": true, "headset": { "orientation": [4.1, 0, 0] } },
  { "t": 3.0, "headset": { "touchpadClick": true, "touching": true, "touchPosition": [0, 0] } },
  { "t": 3.5, "headset": { "orientation": [0, 0, 0] } },
  { "t": 4.0, "headset": { "orientation": [-5, 20, 0] } },
  { "t": 4.2, "headset": { "orientation": [-10, 50, 0] } },
  { "t": 4.21, "headset": { "touchpadClick": false, "touching": false } }
])";
} // namespace

TEST(PlaygroundScenario, TheScriptJumpsOntoTheFloorThenCarriesAndThrowsTheBall) {
    const scenario::PlayerRun r = scenario::runPlayer(
        scenario::freshDir("playground"), kInput,
        "--seed 5 --seconds 7 --scene-file scenes/playground.json --trace-events OnTeleport,OnGrab,OnRelease");
    const fs::path& dir = r.dir;
    ASSERT_EQ(r.exitCode, 0) << "see " << (dir / "out.log");

    const std::vector<Traced> events = r.events();
    const std::vector<std::string>& errors = r.errors;
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(events.size(), 3u) << "one jump, one grab, one release";

    const Traced& jump = events[0];
    EXPECT_EQ(jump.name, "StandardTeleportReceiver.OnTeleport");
    EXPECT_NEAR(jump.t, 1.5, 1.0 / 60 + 1e-6) << "on letting go of the trigger";
    EXPECT_EQ(jump.args.items.at(0).string, "Player Rig");
    const json::Value& to = jump.args.items.at(1);
    EXPECT_NEAR(num(to, 0), 0.2, 1e-3) << "straight ahead of the hand";
    EXPECT_NEAR(num(to, 1), 0.0, 0.01) << "on the floor";
    EXPECT_GT(num(to, 2), 2.0);
    EXPECT_LT(num(to, 2), 4.0);

    const Traced& grab = events[1];
    EXPECT_EQ(grab.name, "StandardGrabReceiver.OnGrab");
    EXPECT_NEAR(grab.t, 3.0, 1.0 / 60 + 1e-6);
    EXPECT_EQ(grab.args.items.at(0).string, "Ball");
    EXPECT_NEAR(num(grab.args.items.at(1), 1), 1.1, 0.02) << "taken off its plinth";
    // The hand after the jump: the rig's spot + 1.6 m + the controller's offset.
    const double hz = num(to, 2) + 0.3;
    EXPECT_NEAR(grab.args.items.at(2).number, std::hypot(6.0 - 0.2 - hz, 1.3 - 0.2 - 1.1 + 0.2),
                0.15)
        << "carried at the distance it was hit";

    const Traced& release = events[2];
    EXPECT_EQ(release.name, "StandardGrabReceiver.OnRelease");
    EXPECT_NEAR(release.t, 4.21, 1.0 / 60 + 1e-6);
    EXPECT_EQ(release.args.items.at(0).string, "Ball");
    const json::Value& v = release.args.items.at(2);
    const double speed =
        std::sqrt(num(v, 0) * num(v, 0) + num(v, 1) * num(v, 1) + num(v, 2) * num(v, 2));
    EXPECT_GT(speed, 3.0) << "thrown, not dropped";
    EXPECT_LT(speed, 30.0);
    EXPECT_GT(num(v, 0), 2.0) << "the swing went to the right";
    EXPECT_GT(num(v, 1), 0.0) << "and up";
    fs::remove_all(dir);
}
