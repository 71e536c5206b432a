// The controller layer end to end: the player runs a scene file headless with an input
// script, and the trace shows the hub's touch, click and motion events at the script's
// times; a laser pointed at a clickable target loads a scene when the touchpad is
// clicked over it, and not when it is clicked while pointing away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "PlayerRun.h"

namespace fs = std::filesystem;

namespace {
using scenario::Traced;

struct PlayerRun {
    fs::path dir;
    int exitCode = -1;
    std::vector<Traced> events;
    std::vector<std::pair<double, int>> scenes; // (t, index)
    std::vector<std::string> errors;
};

PlayerRun runPlayer(const std::string& name, const std::string& scene, const std::string& input, double seconds,
              const std::string& traceEvents) {
    const fs::path dir = scenario::freshDir("pointer-" + name);
    std::ofstream(dir / "scene.json") << scene;
    const scenario::PlayerRun p =
        scenario::runPlayer(dir, input,
                            "--seed 3 --seconds " + std::to_string(seconds) + " --scene-file \"" +
                                (dir / "scene.json").string() + "\" --trace-events " + traceEvents);
    PlayerRun r;
    r.dir = p.dir;
    r.exitCode = p.exitCode;
    r.events = p.events();
    for (const scenario::SceneSwitch& s : p.scenes()) r.scenes.emplace_back(s.t, s.index);
    r.errors = p.errors;
    return r;
}

std::vector<Traced> named(const PlayerRun& r, const std::string& n) {
    std::vector<Traced> out;
    for (auto& e : r.events)
        if (e.name == n || (e.name.size() > n.size() && e.name.compare(e.name.size() - n.size(), n.size(), n) == 0))
            out.push_back(e);
    return out;
}

// A hub, a touchpad-driven rig, a laser at head height and a clickable target ahead of
// the controller's hand; clicking the touchpad over the target loads the home scene.
const char* kScene = R"({
  "name": "Pointer Check",
  "objects": [
    { "name": "Hub", "components": [ { "component": "TactoHelper" } ] },
    { "name": "Rig", "components": [ { "component": "StandardTouchpadController" } ] },
    { "name": "Reticle", "scale": 0.05, "components": [ { "component": "MeshRenderer", "primitive": "Sphere" } ] },
    { "name": "Laser", "position": [0, 1.5, 0], "components": [
        { "component": "StandardLaserPointer", "reticle": "Reticle", "colliderRaycast": true,
          "layersToCheck": 4294967295, "laserDistance": 2 } ] },
    { "name": "Target", "position": [0.2, 1.2, 3], "components": [
        { "component": "BoxCollider" },
        { "component": "StandardPointerClickReceiver", "buttonCondition": "GearVRTouchClickPressed",
          "onHoverClickStart": [ { "target": "Loader", "component": "FirstPageLoader", "method": "LoadScene", "arg": 5 } ] } ] },
    { "name": "Loader", "components": [
        { "component": "FirstPageLoader", "loadingscreenobj": "Loading", "slider": "Loading/Progress" } ] },
    { "name": "Loading", "active": false, "components": [
        { "component": "Canvas", "renderMode": "ScreenSpaceOverlay" },
        { "component": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1] } ],
      "children": [ { "name": "Progress", "components": [ { "component": "UiRect" },
        { "component": "Slider", "minValue": 0, "maxValue": 100 } ] } ] }
  ]
})";

const char* kInput = R"([
  { "t": 0, "headset": { "activeController": "RTrackedRemote", "position": [0.2, -0.3, 0.3], "orientation": [0, 0, 0] } },
  { "t": 0.5, "headset": { "touching": true, "touchPosition": [0, 0] } },
  { "t": 0.6, "headset": { "touching": false } },
  { "t": 1.0, "headset": { "trigger": true } },
  { "t": 1.1, "headset": { "trigger": false } },
  { "t": 1.5, "step": true, "headset": { "orientation": [0, 90, 0] } },
  { "t": 1.6, "headset": { "touchpadClick": true } },
  { "t": 1.7, "headset": { "touchpadClick": false } },
  { "t": 2.0, "step": true, "headset": { "orientation": [0, 0, 0] } },
  { "t": 2.2, "headset": { "touchpadClick": true } },
  { "t": 2.3, "headset": { "touchpadClick": false } }
])";
} // namespace

TEST(PointerScenario, ScriptedHeadsetDrivesTheHubAndTheLaserClicksItsTarget) {
    PlayerRun r = runPlayer("click", kScene, kInput, 4, "On_ClickStart,On_TouchStart,On_Motion");
    ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();

    auto touches = named(r, "On_TouchStart");
    ASSERT_EQ(touches.size(), 1u) << "the scripted headset's touch reaches the hub";
    EXPECT_NEAR(touches[0].t, 0.5, 1.0 / 60 + 1e-6);

    // The clicks in the pointer scene (the home scene it loads has a hub of its own).
    ASSERT_GE(r.scenes.size(), 2u) << "the home scene was loaded";
    auto clicks = named(r, "On_ClickStart");
    std::vector<std::pair<double, std::string>> got;
    for (auto& c : clicks)
        if (c.t < r.scenes.back().first) got.emplace_back(c.t, c.args.items.at(0).find("button")->string);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].second, "GearVRTrigger");
    EXPECT_NEAR(got[0].first, 1.0, 1.0 / 60 + 1e-6);
    EXPECT_EQ(got[1].second, "GearVRTouchClick");
    EXPECT_NEAR(got[1].first, 1.6, 1.0 / 60 + 1e-6);
    EXPECT_EQ(got[2].second, "GearVRTouchClick");
    EXPECT_NEAR(got[2].first, 2.2, 1.0 / 60 + 1e-6);

    // One motion event per frame while the pointer scene runs.
    const double left = r.scenes.back().first;
    auto motion = named(r, "On_Motion");
    std::erase_if(motion, [left](const auto& m) { return m.t >= left; });
    EXPECT_NEAR(static_cast<double>(motion.size()), left * 60, 2.0);
    bool turned = false;
    for (auto& m : motion)
        if (m.t > 1.5 && m.t < 2.0) turned = std::abs(m.args.items.at(0).find("currentOrientationEuler")->items.at(1).number - 90) < 1e-3;
    EXPECT_TRUE(turned) << "the motion record carries the scripted orientation";

    // The click while pointing away (1.6 s) loads nothing; the one over the target does.
    EXPECT_EQ(r.scenes.back().second, 5);
    EXPECT_GT(r.scenes.back().first, 2.2);
    EXPECT_LT(r.scenes.back().first, 3.5);
    fs::remove_all(r.dir);
}
