// The home scene's menu through the player: scripted controller input, the UI events
// and slider values in the trace, and the scene a button loads behind the loading screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PlayerRun.h"

namespace fs = std::filesystem;

namespace {
struct MenuRun {
    std::vector<std::string> ui;     // "PointerDown Menu/Volume", in trace order
    std::vector<double> volume;      // the volume slider's values
    std::vector<int> scenes;         // scene indices entered
    int exitCode = -1;
};

MenuRun runHome(const std::string& name, const std::string& input, double seconds) {
    const scenario::PlayerRun p =
        scenario::runPlayer(scenario::freshDir("menu-" + name), input,
                            "--seed 3 --scene 5 --seconds " + std::to_string(seconds) +
                                " --trace-events OnUiEvent,OnValueSet");
    MenuRun r;
    r.exitCode = p.exitCode;
    for (const scenario::SceneSwitch& s : p.scenes()) r.scenes.push_back(s.index);
    for (const scenario::Traced& e : p.events()) {
        const json::Value& a = e.args;
        if (e.name == "EventSystem.OnUiEvent") r.ui.push_back(a.items[0].string + " " + a.items[1].string);
        else if (a.items[0].string == "Menu/Volume") r.volume.push_back(a.items[1].number);
    }
    fs::remove_all(p.dir);
    return r;
}

int indexOf(const std::vector<std::string>& v, const std::string& s, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < v.size(); ++i)
        if (v[i] == s) return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(HomeMenu, LaserHoversDragsTheVolumeAndClicksAScene) {
    // The controller at the hand: aimed at the left of the volume bar, trigger held while
    // it sweeps right, released; then aimed at "Alien Field" and clicked.
    auto r = runHome("laser", R"([
      { "t": 0, "headset": { "position": [0.2, -0.3, 0.3], "orientation": [14.4, -15.42, 0] } },
      { "t": 0.5, "headset": { "trigger": true, "orientation": [14.4, -15.42, 0] } },
      { "t": 1.5, "headset": { "orientation": [14.4, 15.42, 0] } },
      { "t": 1.6, "headset": { "trigger": false } },
      { "t": 2.0, "step": true, "headset": { "orientation": [-10.24, 4.0, 0] } },
      { "t": 2.3, "headset": { "trigger": true } },
      { "t": 2.4, "headset": { "trigger": false } } ])", 4);
    ASSERT_EQ(r.exitCode, 0);
    int enter = indexOf(r.ui, "PointerEnter Menu/Volume");
    int down = indexOf(r.ui, "PointerDown Menu/Volume");
    int drag = indexOf(r.ui, "BeginDrag Menu/Volume");
    int up = indexOf(r.ui, "PointerUp Menu/Volume");
    ASSERT_GE(enter, 0);
    EXPECT_LT(enter, down) << "hovered before pressed";
    EXPECT_LT(down, drag);
    EXPECT_LT(drag, up);
    ASSERT_GT(r.volume.size(), 20u);
    EXPECT_NEAR(r.volume.front(), 0.13, 0.03);
    EXPECT_NEAR(r.volume.back(), 0.81, 0.03);
    for (size_t i = 1; i < r.volume.size(); ++i) EXPECT_GT(r.volume[i], r.volume[i - 1]);
    EXPECT_EQ(indexOf(r.ui, "PointerClick Menu/Volume"), -1) << "a drag is no click";
    int click = indexOf(r.ui, "PointerClick Menu/Go Alien Field");
    EXPECT_GT(click, indexOf(r.ui, "PointerDown Menu/Go Alien Field"));
    EXPECT_EQ(r.scenes, (std::vector<int>{5, 2}));
}

TEST(HomeMenu, GazeAndAPadTapOpenTheButtonAhead) {
    // No hand controller: the head's gaze points straight ahead at "Beat Game", and a
    // tap on the headset's pad presses it.
    auto r = runHome("gaze", R"([
      { "t": 0, "headset": { "activeController": "Touchpad" } },
      { "t": 0.6, "headset": { "touching": true, "touchPosition": [0, 0] } },
      { "t": 0.7, "headset": { "touching": false } } ])", 2);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_GE(indexOf(r.ui, "PointerEnter Menu/Go Beat Game"), 0);
    EXPECT_GE(indexOf(r.ui, "PointerClick Menu/Go Beat Game"), 0);
    EXPECT_EQ(r.scenes, (std::vector<int>{5, 6}));
}

TEST(HomeMenu, DpadWalksTheButtonsInOrderAndTheTouchpadSubmits) {
    // Pulse Ring is selected first; the d-pad held right steps to Alien Field and then
    // Bar Hall (a step per repeat interval), and a touchpad click submits Bar Hall.
    auto r = runHome("navigate", R"([
      { "t": 0.5, "axes": { "TKTO_Dpad_Horizontal": 1 }, "step": true },
      { "t": 0.95, "axes": { "TKTO_Dpad_Horizontal": 0 }, "step": true },
      { "t": 1.5, "headset": { "touching": true, "touchPosition": [0, 0], "touchpadClick": true } },
      { "t": 1.6, "headset": { "touching": false, "touchpadClick": false } } ])", 3);
    ASSERT_EQ(r.exitCode, 0);
    int a = indexOf(r.ui, "Select Menu/Go Pulse Ring");
    int b = indexOf(r.ui, "Select Menu/Go Alien Field", a);
    int c = indexOf(r.ui, "Select Menu/Go Bar Hall", b);
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a);
    ASSERT_GT(c, b);
    EXPECT_EQ(indexOf(r.ui, "Select Menu/Go Orbit"), -1) << "right, not down";
    EXPECT_GT(indexOf(r.ui, "Submit Menu/Go Bar Hall"), c);
    EXPECT_EQ(r.scenes, (std::vector<int>{5, 3}));
}
