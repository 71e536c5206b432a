// The play samples through the player, each headless with an input script and checked
// from the trace: bowling knocks pins down, steering rolls the ball into the ring,
// turn-and-shoot hits its targets, and every sample opened without a controller says
// so on its panel and leaves for the samples menu on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "PlayerRun.h"

namespace {
namespace fs = std::filesystem;
using scenario::Traced;

constexpr int kSamplesMenu = 9;
constexpr int kBowling = 11;
constexpr int kSteering = 12;
constexpr int kShooting = 13;


double num(const json::Value& v, size_t i) {
    return v.items.at(i).number;
}

struct Vec3d {
    double x, y, z;
};
Vec3d at(const json::Value& v) {
    return {num(v, 0), num(v, 1), num(v, 2)};
}

std::vector<Traced> named(const std::vector<Traced>& events, const std::string& name) {
    std::vector<Traced> out;
    for (const Traced& e : events)
        if (e.name == name) out.push_back(e);
    return out;
}

std::vector<int> sceneIndices(const scenario::PlayerRun& r) {
    std::vector<int> out;
    for (const scenario::SceneSwitch& s : r.scenes()) out.push_back(s.index);
    return out;
}

// The panel texts the sample showed, in order.
std::vector<std::string> panelTexts(const std::vector<Traced>& events) {
    std::vector<std::string> out;
    for (const Traced& e : named(events, "SamplePanel.OnPanelText")) out.push_back(e.args.items.at(1).string);
    return out;
}
} // namespace

TEST(PlaySamples, BowlingAGrabbedAndSwungBallKnocksPinsDown) {
    // The ball lies on its rack 25 degrees below level, straight ahead of the hand. The
    // trigger takes it (it hangs 1 m out), the hand swings down, then up and forward,
    // and lets go mid-swing; Back returns to the samples menu once the pins are reset.
    const scenario::PlayerRun r = scenario::runPlayer(scenario::freshDir("bowling"), R"([
      { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [25, 0, 0] } },
      { "t": 1.0, "headset": { "trigger": true, "orientation": [25, 0, 0] } },
      { "t": 1.6, "headset": { "orientation": [65, 0, 0] } },
      { "t": 1.68, "headset": { "trigger": false } },
      { "t": 1.75, "headset": { "orientation": [30, 0, 0] } },
      { "t": 10.5, "headset": { "back": true } },
      { "t": 10.6, "headset": { "back": false } } ])",
        "--seed 5 --seconds 12 --scene 11 --trace-events OnGrab,OnRelease,OnPinsDown,OnPanelText");
    ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    const std::vector<Traced> events = r.events();

    const std::vector<Traced> grabs = named(events, "StandardGrabReceiver.OnGrab");
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_EQ(grabs[0].args.items.at(0).string, "Ball");
    const std::vector<Traced> releases = named(events, "StandardGrabReceiver.OnRelease");
    ASSERT_EQ(releases.size(), 1u);
    const json::Value& v = releases[0].args.items.at(2);
    EXPECT_GT(num(v, 2), 3.0) << "thrown down the lane";
    EXPECT_NEAR(num(v, 0), 0.0, 0.5) << "straight";

    // Pins fall one after another after the throw, never counted twice.
    const std::vector<Traced> downs = named(events, "PinCounter.OnPinsDown");
    ASSERT_FALSE(downs.empty()) << "no pin fell";
    int last = 0;
    for (const Traced& d : downs) {
        EXPECT_GT(d.t, releases[0].t + 0.5) << "a pin fell before the ball got there";
        EXPECT_GT(d.args.items.at(0).integer, last);
        EXPECT_EQ(d.args.items.at(1).integer, 10);
        last = static_cast<int>(d.args.items.at(0).integer);
    }
    EXPECT_GE(last, 3) << "a straight ball into the head pin takes several";

    // Scored once the pins are stood up again, and the panel shows it.
    const std::vector<std::string> infos = r.infos();
    EXPECT_NE(std::find(infos.begin(), infos.end(), "throw 1: " + std::to_string(last) + " pins"), infos.end());
    const std::vector<std::string> texts = panelTexts(events);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().substr(0, texts.front().find('\n')), "controller: right hand");
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [&](const std::string& t) {
                               return t.find("last throw: " + std::to_string(last)) != std::string::npos;
                           }),
              texts.end());
    EXPECT_EQ(sceneIndices(r), (std::vector<int>{kBowling, kSamplesMenu})) << "Back left the sample";
    fs::remove_all(r.dir);
}

TEST(PlaySamples, SteeringTheThumbRollsTheBallIntoTheRing) {
    // The ball starts 4 m out; the ring lies 2.5 m to the right and 5 m further on. The
    // thumb pushes up and to the right on the pad for three seconds and lifts; the ball
    // rolls after the marker into the ring, which moves on. Back leaves.
    const scenario::PlayerRun r = scenario::runPlayer(scenario::freshDir("steering"), R"([
      { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [10, 0, 0] } },
      { "t": 1.0, "step": true, "headset": { "touching": true, "touchPosition": [0.45, 0.9] } },
      { "t": 4.0, "step": true, "headset": { "touching": false } },
      { "t": 6.0, "headset": { "back": true } },
      { "t": 6.1, "headset": { "back": false } } ])",
        "--seed 5 --seconds 8 --scene 12 --trace-events OnGoalReached,OnPanelText");
    ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    const std::vector<Traced> events = r.events();
    const std::vector<Traced> goals = named(events, "GoalZone.OnGoalReached");
    ASSERT_EQ(goals.size(), 1u) << "the ring moved away after the goal";
    EXPECT_EQ(goals[0].args.items.at(0).string, "Goal");
    EXPECT_EQ(goals[0].args.items.at(1).integer, 1);
    EXPECT_GT(goals[0].t, 1.5) << "the ball was steered there, it did not start there";
    EXPECT_NEAR(goals[0].args.items.at(2).number, goals[0].t, 0.05) << "timed from the start";
    const std::vector<std::string> infos = r.infos();
    EXPECT_NE(std::find_if(infos.begin(), infos.end(),
                           [](const std::string& t) { return t.rfind("goal 1 in ", 0) == 0; }),
              infos.end());
    const std::vector<std::string> texts = panelTexts(events);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("goals: 1"), std::string::npos) << texts.back();
    EXPECT_EQ(sceneIndices(r), (std::vector<int>{kSteering, kSamplesMenu}));
    fs::remove_all(r.dir);
}

TEST(PlaySamples, SteeringWithoutTheThumbTheBallStaysPut) {
    // The same sample with the controller held still: no goal (the ball does not find
    // the ring by itself).
    const scenario::PlayerRun r = scenario::runPlayer(scenario::freshDir("steering-still"), R"([
      { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [10, 0, 0] } } ])",
        "--seed 5 --seconds 8 --scene 12 --trace-events OnGoalReached");
    ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
    EXPECT_TRUE(named(r.events(), "GoalZone.OnGoalReached").empty());
    fs::remove_all(r.dir);
}

TEST(PlaySamples, ShootingTurnAndHitTheTargetsWithTheLaserThenTheGaze) {
    // Targets stand up every 2 s, 7 m out: ahead, 35 degrees right, 120 degrees right
    // and 160 degrees right, each drifting sideways at 0.3 m/s. The script aims the
    // hand where each one will be and pulls the trigger; before the third it swipes the
    // pad to turn 90 degrees right. Then it presses Gaze on the panel (which turns with
    // the listener), swipes another 67.5 degrees and shoots the fourth by looking at it.
    const scenario::PlayerRun r = scenario::runPlayer(scenario::freshDir("shooting"), R"([
      { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [0, 0, 0] } },
      { "t": 2.3, "step": true, "headset": { "orientation": [-5.1, -3.04, 0] } },
      { "t": 2.5, "headset": { "trigger": true } },
      { "t": 2.6, "headset": { "trigger": false } },
      { "t": 4.3, "step": true, "headset": { "orientation": [-9.4, 33.72, 0] } },
      { "t": 4.5, "headset": { "trigger": true } },
      { "t": 4.6, "headset": { "trigger": false } },
      { "t": 5.0, "step": true, "headset": { "touching": true, "touchPosition": [-0.675, 0] } },
      { "t": 5.5, "headset": { "touching": true, "touchPosition": [0.675, 0] } },
      { "t": 5.55, "step": true, "headset": { "touching": false } },
      { "t": 6.3, "step": true, "headset": { "orientation": [-6.87, 28.45, 0] } },
      { "t": 6.5, "headset": { "trigger": true } },
      { "t": 6.6, "headset": { "trigger": false } },
      { "t": 7.0, "step": true, "headset": { "orientation": [7.12, -34.88, 0] } },
      { "t": 7.2, "headset": { "trigger": true } },
      { "t": 7.3, "headset": { "trigger": false } },
      { "t": 7.6, "step": true, "headset": { "touching": true, "touchPosition": [-0.50625, 0] } },
      { "t": 8.1, "headset": { "touching": true, "touchPosition": [0.50625, 0] } },
      { "t": 8.15, "step": true, "headset": { "touching": false } },
      { "t": 9.0, "headset": { "trigger": true } },
      { "t": 9.1, "headset": { "trigger": false } },
      { "t": 10.0, "headset": { "back": true } },
      { "t": 10.1, "headset": { "back": false } } ])",
        "--seed 5 --seconds 11 --scene 13 "
        "--trace-events OnTargetSpawned,OnTargetHit,OnTargetMissed,OnHighlight,OnBump,OnPanelText,OnUiEvent");
    ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    const std::vector<Traced> events = r.events();
    const std::vector<Traced> spawns = named(events, "TargetRange.OnTargetSpawned");
    const std::vector<Traced> hits = named(events, "ShootingTarget.OnTargetHit");
    ASSERT_GE(spawns.size(), 4u);
    ASSERT_EQ(hits.size(), 4u) << "every target shot";
    EXPECT_TRUE(named(events, "ShootingTarget.OnTargetMissed").empty());
    const std::vector<Traced> bumps = named(events, "CircleWaveform.OnBump");
    ASSERT_EQ(bumps.size(), 4u) << "the ring jumps at every hit";
    const std::vector<Traced> lit = named(events, "ShootingTarget.OnHighlight");
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("target " + std::to_string(i + 1));
        // Each hit falls between its own target's rising and the next one's.
        EXPECT_GT(hits[i].t, spawns[i].t);
        if (i + 1 < spawns.size()) {
            EXPECT_LT(hits[i].t, spawns[i + 1].t);
        }
        // It drifted from where it stood up, sideways (round the listener) at 0.3 m/s.
        const Vec3d from = at(spawns[i].args.items.at(2)), to = at(hits[i].args.items.at(1));
        const double moved = std::hypot(to.x - from.x, to.z - from.z);
        EXPECT_NEAR(moved, 0.3 * (hits[i].t - spawns[i].t), 0.03);
        EXPECT_NEAR(to.y, from.y, 1e-4);
        EXPECT_NEAR(((to.x - from.x) * from.x + (to.z - from.z) * from.z) / (moved * std::hypot(from.x, from.z)), 0,
                    0.1)
            << "not sideways";
        // The pointer lit it before the trigger, and the ring moved off its 9.5 m.
        EXPECT_NE(std::find_if(lit.begin(), lit.end(),
                               [&](const Traced& e) {
                                   return e.args.items.at(1).boolean && e.t > spawns[i].t && e.t <= hits[i].t;
                               }),
                  lit.end());
        EXPECT_EQ(bumps[i].t, hits[i].t);
        EXPECT_GT(std::abs(bumps[i].args.items.at(1).number - 9.5), 1e-3);
    }
    // The first three with the laser, the fourth with the gaze (Gaze pressed on the panel).
    const std::vector<Traced> ui = named(events, "EventSystem.OnUiEvent");
    const auto gazePress = std::find_if(ui.begin(), ui.end(), [](const Traced& e) {
        return e.args.items.at(0).string == "PointerClick" && e.args.items.at(1).string == "Player Rig/Panel/Use Gaze";
    });
    ASSERT_NE(gazePress, ui.end());
    EXPECT_GT(gazePress->t, hits[2].t);
    EXPECT_LT(gazePress->t, hits[3].t);
    std::string pointerAtHit[4];
    for (const Traced& p : named(events, "SamplePanel.OnPanelText"))
        for (size_t i = 0; i < 4; ++i)
            if (p.t <= hits[i].t) {
                const std::string& text = p.args.items.at(1).string;
                const size_t k = text.find("pointer: ");
                pointerAtHit[i] = text.substr(k + 9, text.find('\n', k) - k - 9);
            }
    EXPECT_EQ(pointerAtHit[0], "Laser");
    EXPECT_EQ(pointerAtHit[2], "Laser");
    EXPECT_EQ(pointerAtHit[3], "Gaze");
    EXPECT_EQ(sceneIndices(r), (std::vector<int>{kShooting, kSamplesMenu}));
    fs::remove_all(r.dir);
}

TEST(PlaySamples, TheSamplesMenuOpensEachPlaySampleWithTheLaser) {
    // The menu hangs 3.2 m ahead, its centre 1.45 m up, 4.5 mm per canvas unit; the
    // hand is 0.2 m right, 0.3 m below and 0.3 m ahead of the head (1.6 m up). Aim at
    // the button's centre and pull the trigger.
    struct Case {
        const char* button;
        double x, y; // canvas units
        int scene;
    };
    const Case cases[] = {{"Bowling", -260, -45, kBowling}, {"Steering", 0, -45, kSteering},
                          {"Shooting", 260, -45, kShooting}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const double dx = c.x * 0.0045 - 0.2, dy = 1.45 + c.y * 0.0045 - 1.3, dz = 3.2 - 0.3;
        const double yaw = std::atan2(dx, dz) * 180 / std::numbers::pi;
        const double pitch = -std::atan2(dy, std::hypot(dx, dz)) * 180 / std::numbers::pi;
        const std::string input = R"([
          { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3],
                                 "orientation": [)" + std::to_string(pitch) + ", " + std::to_string(yaw) + R"(, 0] } },
          { "t": 0.5, "headset": { "trigger": true } },
          { "t": 0.6, "headset": { "trigger": false } } ])";
        const scenario::PlayerRun r = scenario::runPlayer(scenario::freshDir(std::string("menu-") + c.button), input,
                                                          "--seed 5 --seconds 2.5 --scene 9");
        ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(sceneIndices(r), (std::vector<int>{kSamplesMenu, c.scene}));
        fs::remove_all(r.dir);
    }
}

TEST(PlaySamples, WithoutAControllerEachSampleSaysSoAndLeavesAfterItsTime) {
    struct Case {
        int scene;
        const char* name;
    };
    for (const Case& c : {Case{kBowling, "bowling"}, Case{kSteering, "steering"}, Case{kShooting, "shooting"}}) {
        SCOPED_TRACE(c.name);
        const scenario::PlayerRun r = scenario::runPlayer(scenario::freshDir(std::string("alone-") + c.name), "",
                                                          "--seed 5 --seconds 125 --scene " + std::to_string(c.scene) +
                                                              " --trace-events OnPanelText");
        ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        const std::vector<std::string> texts = panelTexts(r.events());
        ASSERT_FALSE(texts.empty());
        for (const std::string& t : texts) EXPECT_EQ(t.substr(0, t.find('\n')), "no controller");
        const std::vector<scenario::SceneSwitch> scenes = r.scenes();
        ASSERT_EQ(scenes.size(), 2u);
        EXPECT_EQ(scenes[1].index, kSamplesMenu);
        EXPECT_GT(scenes[1].t, 115.0) << "left before its time";
        fs::remove_all(r.dir);
    }
}
