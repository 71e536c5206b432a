// The controller diagnostics read-out: its lines for scripted states (a table), and the
// live panel on a world with a hub: events as they fire, the pad dot, the arrow and the
// "no controller" read-out when the headset goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/input/Headset.h"
#include "host/ui/Text.h"
#include "host/ui/UiRect.h"
#include "samples/ControllerDiagnostics.h"
#include "../host/TestWorld.h"

namespace {
// The common base for the cases: everything not set here keeps its default, so each case names
// only what it changes.
DiagnosticsState withController() {
    DiagnosticsState s;
    s.controller = true;
    s.device = "right hand";
    return s;
}
} // namespace

// The lines are built from the state alone, so no world is needed. Whole lists are compared, which
// also pins the order and catches lines that should be absent.
TEST(DiagnosticsText, LinesForScriptedStates) {
    struct Case {
        const char* name;
        DiagnosticsState state;
        std::vector<std::string> lines;
    };
    DiagnosticsState none;
    DiagnosticsState gaze;
    // Pointer and hit are separate: a pointer with a hit reads "gaze on Menu/Go Playground", one
    // without reads "laser on nothing", and no pointer reads "none" whatever else is set.
    gaze.pointer = "gaze";
    gaze.hit = "Menu/Go Playground";
    DiagnosticsState idle = withController();
    DiagnosticsState touched = withController();
    touched.device = "left hand";
    touched.touching = true;
    touched.touch = {0.5f, -0.25f};
    touched.touchClick = true;
    touched.events = {"On_TouchStart at 0.50, -0.25", "On_ClickStart GearVRTouchClick"};
    DiagnosticsState turning = withController();
    turning.trigger = true;
    turning.back = true;
    // 350 becomes 350 - 360 = -10 and 200 becomes -160, while 90 is already in range and stays.
    turning.euler = {350.0f, 90.0f, 200.0f}; // read back in (-180, 180]
    turning.angularVelocity = {0.0f, -1.5f, 0.25f};
    turning.pointer = "laser";
    DiagnosticsState pad = withController();
    pad.device = "headset pad";
    pad.touching = true;
    pad.touch = {-1.0f, 1.0f};
    pad.pointer = "laser";
    pad.hit = "Panel/Back";
    pad.events = {"On_SwipeDetected Right"};

    const std::vector<Case> cases = {
        {"no controller, no pointer", none, {"no controller", "pointer: none"}},
        {"no controller, gazing", gaze, {"no controller", "pointer: gaze on Menu/Go Playground"}},
        {"idle right hand",
         idle,
         {"controller: right hand", "touch: none", "buttons: none", "orientation: 0.0 0.0 0.0 deg",
          "angular velocity: 0.00 0.00 0.00 rad/s", "pointer: none"}},
        {"touch and click with events",
         touched,
         {"controller: left hand", "touch: 0.50, -0.25", "buttons: touchpad", "orientation: 0.0 0.0 0.0 deg",
          "angular velocity: 0.00 0.00 0.00 rad/s", "pointer: none", "events:", "  On_TouchStart at 0.50, -0.25",
          "  On_ClickStart GearVRTouchClick"}},
        {"turning with trigger and back",
         turning,
         {"controller: right hand", "touch: none", "buttons: trigger back", "orientation: -10.0 90.0 -160.0 deg",
          "angular velocity: 0.00 -1.50 0.25 rad/s", "pointer: laser on nothing"}},
        {"headset pad swipe on a button",
         pad,
         {"controller: headset pad", "touch: -1.00, 1.00", "buttons: none", "orientation: 0.0 0.0 0.0 deg",
          "angular velocity: 0.00 0.00 0.00 rad/s", "pointer: laser on Panel/Back", "events:",
          "  On_SwipeDetected Right"}},
    };
    for (const Case& c : cases) EXPECT_EQ(diagnosticsLines(c.state), c.lines) << c.name;
}

namespace {
// Cuts at each newline and keeps empty pieces, so "a\nb" gives two lines and a trailing newline
// gives an empty last one. The loop runs while `from` equals the size for that last piece, and
// ends once it is past it.
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= s.size()) {
        size_t nl = s.find('\n', from);
        if (nl == std::string::npos) nl = s.size();
        out.push_back(s.substr(from, nl - from));
        from = nl + 1;
    }
    return out;
}
// Matches whole lines only: "buttons: trigger" is not found in "buttons: trigger back", so a stray
// button fails the check.
bool has(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}
} // namespace

// One panel is taken through idle, touch and trigger, release, turning and loss of the controller.
// The steps build on each other: the event list, the arrow's scale and the headers carry over from
// step to step.
TEST(DiagnosticsPanel, ShowsLiveStateEventsDotAndArrow) {
    coretest::TestWorld w;
    w.withHub();
    auto* text = w.add<Text>("Readout");
    SceneObject* dot = w.object("Dot");
    auto* dotRect = dot->addComponent<UiRect>();
    SceneObject* arrow = w.object("Arrow");
    // The z scale of 2 is the arrow's base length; the stretch is later measured against it, with
    // x as the side that must not change.
    arrow->transform().setLocalScale({1, 1, 2});
    auto* d = w.add<ControllerDiagnostics>("Panel");
    d->text = text;
    d->padDot = dot;
    d->padRadius = 60;
    d->arrow = arrow;
    d->arrowStretchPerRadian = 0.5f;
    // Just enough for the two start events below, so the end events have to push them out.
    d->eventLines = 2;
    std::vector<std::string> headers;
    int key = 0;
    // Keyed by the address of `key`, whose value plays no part. The handler holds references to
    // locals of this test, so it is removed at the end, before they go out of scope.
    ControllerDiagnostics::OnReadoutHeader.subscribe(&key, std::function<void(std::string, std::string)>(
        [&](const std::string& path, const std::string& line) { headers.push_back(path + ": " + line); }));
    w.start();
    w.frames(2);
    auto lines = splitLines(text->text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "controller: right hand");
    EXPECT_TRUE(has(lines, "touch: none"));
    EXPECT_FALSE(dot->isActive()) << "no touch, no dot";

    // A thumb at the pad's lower right, the trigger held, the controller turned.
    w.touch(true, {0.5f, -0.75f});
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    w.aim({0, 0, 0.01f}, {0, 30, 0});
    w.frames(3);
    lines = splitLines(text->text);
    EXPECT_TRUE(has(lines, "touch: 0.50, -0.75")) << text->text;
    EXPECT_TRUE(has(lines, "buttons: trigger")) << text->text;
    EXPECT_TRUE(has(lines, "orientation: 0.0 30.0 0.0 deg")) << text->text;
    EXPECT_TRUE(has(lines, "  On_TouchStart at 0.50, -0.75")) << text->text;
    EXPECT_TRUE(has(lines, "  On_ClickStart GearVRTrigger")) << text->text;
    EXPECT_TRUE(dot->isActive());
    // The pad position times the radius of 60: 0.5 gives 30 to the right and -0.75 gives 45 down.
    EXPECT_NEAR(dotRect->anchoredPosition.x, 30, 1e-4);
    EXPECT_NEAR(dotRect->anchoredPosition.y, -45, 1e-4);
    EXPECT_NEAR(math::angle(arrow->transform().localRotation(), math::euler({0, 30, 0})), 0, 0.5);

    // Letting go: the end events push the oldest out of the two-line list.
    w.touch(false);
    w.hold(0);
    w.frames(2);
    lines = splitLines(text->text);
    EXPECT_FALSE(has(lines, "  On_TouchStart at 0.50, -0.75")) << text->text;
    int events = 0;
    // rfind with position 0 only tests the start of the line, and the true or false it yields is
    // added as 1 or 0. The two leading spaces are the indent of event lines.
    for (const auto& l : lines) events += l.rfind("  On_", 0) == 0;
    EXPECT_EQ(events, 2) << text->text;
    EXPECT_FALSE(dot->isActive());

    // A turning controller stretches the arrow along its length only.
    w.controller().angularVelocity = {0, 2, 0};
    w.frames(2);
    Vec3 s = arrow->transform().localScale();
    EXPECT_NEAR(s.x, 1, 1e-4);
    EXPECT_GT(s.z, 2.5f) << "2 rad/s at 0.5 per radian: twice the base length";

    // The headset goes away: the read-out says so, and the dot and arrow hide.
    w.controller().present = false;
    w.frames(2);
    lines = splitLines(text->text);
    EXPECT_EQ(lines[0], "no controller");
    EXPECT_FALSE(arrow->isActive());
    // Two entries for all the frames above: touches, buttons and turning change other lines, and
    // only the loss of the controller changes the first one.
    EXPECT_EQ(headers, (std::vector<std::string>{"Panel: controller: right hand", "Panel: no controller"}))
        << "the header is raised when it changes, not every frame";
    ControllerDiagnostics::OnReadoutHeader.unsubscribe(&key);
}
