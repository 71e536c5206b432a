// Mouse, keyboard and gamepad states mapped onto the emulated headset controller.
#include <gtest/gtest.h>

#include "host/platform/sdl/DesktopEmulation.h"
#include "host/platform/sdl/SdlPlatform.h"

#include <sstream>
#include <string>
#include <vector>

namespace {
// The neutral starting frame: cursor in the middle, nothing pressed. Window size and time step
// stay at the DesktopFrame defaults, which the expected numbers below take to be 1280x720 and 1/60
// s.
DesktopFrame centred() {
    DesktopFrame f;
    f.mouse = {640, 360};
    return f;
}
} // namespace

TEST(DesktopEmulation, CursorAimsTheController) {
    struct Case { Vec2 mouse; Vec3 forward; };
    // 1280x720, 60 degrees vertical: the top edge is 30 degrees up.
    float up30 = std::sin(30 * math::DEG2RAD);
    // Mouse y counts upward from the bottom edge, so 720 is the top and must aim up. All three
    // points lie on the vertical centre line, which keeps the expected x at 0.
    const Case cases[] = {
        {{640, 360}, {0, 0, 1}},
        {{640, 720}, {0, up30, std::cos(30 * math::DEG2RAD)}},
        {{640, 0}, {0, -up30, std::cos(30 * math::DEG2RAD)}},
    };
    for (const Case& c : cases) {
        // A fresh emulation for each case, so no aim carries over from the previous cursor
        // position.
        DesktopEmulation e;
        HeadsetState s;
        DesktopFrame f = centred();
        f.mouse = c.mouse;
        e.update(f, s);
        Vec3 fwd = s.orientation * Vec3::forward();
        EXPECT_NEAR(fwd.x, c.forward.x, 1e-4);
        EXPECT_NEAR(fwd.y, c.forward.y, 1e-4);
        EXPECT_NEAR(fwd.z, c.forward.z, 1e-4);
        EXPECT_TRUE(s.present);
    }
    // A cursor to the right turns the controller right (positive yaw).
    DesktopEmulation e;
    HeadsetState s;
    DesktopFrame f = centred();
    // The right edge is atan(tan 30 * 1280 / 720), about 45.7 degrees, from the centre. The
    // forward x is then about 0.72, well past the 0.5 asked for.
    f.mouse = {1280, 360};
    e.update(f, s);
    EXPECT_GT((s.orientation * Vec3::forward()).x, 0.5f);
}

TEST(DesktopEmulation, AngularVelocityFollowsTheCursorMovement) {
    DesktopEmulation e;
    HeadsetState s;
    DesktopFrame f = centred();
    e.update(f, s);
    EXPECT_EQ(s.angularVelocity, Vec3(0, 0, 0));
    // Yaw per pixel near the centre, then a 10-pixel move in one 1/60 s frame.
    f.mouse = {650, 360};
    f.mouseDelta = {10, 0};
    e.update(f, s);
    // The horizontal field is about 91.5 degrees, spread evenly over the pixels: 10 of 1280 pixels
    // is about 0.715 degrees, or 0.75 rad/s over one frame. A perspective slope at the centre
    // would give about 0.96 rad/s and fail the tolerance.
    float hfov = 2 * std::atan(std::tan(30 * math::DEG2RAD) * 1280.0f / 720.0f) * math::RAD2DEG;
    float wantDeg = 10.0f / 1280.0f * hfov;
    EXPECT_NEAR(s.angularVelocity.y, wantDeg * math::DEG2RAD * 60, 0.02);
    EXPECT_NEAR(s.angularVelocity.x, 0, 1e-3);
}

TEST(DesktopEmulation, MouseLookTurnsTheHeadNotTheTrigger) {
    DesktopEmulation e;
    HeadsetState s;
    DesktopFrame f = centred();
    f.mouseRight = true;
    // The left button is the trigger by itself; holding it together with the right one checks that
    // looking around suppresses it.
    f.mouseLeft = true;
    f.mouseDelta = {100, 20};
    e.update(f, s);
    // Mouse look turns 0.15 degrees per pixel: 100 pixels give 15 degrees of yaw, and 20 pixels
    // upward give -3 of pitch, since negative pitch looks up.
    EXPECT_FLOAT_EQ(e.yaw(), 15.0f);
    EXPECT_FLOAT_EQ(e.pitch(), -3.0f);
    EXPECT_EQ(s.buttons & HeadsetButton::PrimaryIndexTrigger, 0u);
    // Pitch stops short of straight up.
    f.mouseDelta = {0, 5000};
    e.update(f, s);
    EXPECT_FLOAT_EQ(e.pitch(), -85.0f);
}

TEST(DesktopEmulation, KeysMapToTouchClickTriggerAndBack) {
    struct Case {
        const char* name;
        void (*set)(DesktopFrame&);
        bool touching;
        Vec2 pos;
        uint32_t buttons;
    };
    // A diagonal keeps the 0.8 reach of a single key, so each component is 0.8 / sqrt(2), about
    // 0.566.
    const float d = 0.8f / std::sqrt(2.0f);
    const Case cases[] = {
        {"nothing", [](DesktopFrame&) {}, false, {0, 0}, 0},
        {"W", [](DesktopFrame& f) { f.keyUp = true; }, true, {0, 0.8f}, 0},
        {"W+D", [](DesktopFrame& f) { f.keyUp = f.keyRight = true; }, true, {d, d}, 0},
        {"A", [](DesktopFrame& f) { f.keyLeft = true; }, true, {-0.8f, 0}, 0},
        {"Space", [](DesktopFrame& f) { f.keyClick = true; }, true, {0, 0}, HeadsetButton::PrimaryTouchpad},
        {"left button", [](DesktopFrame& f) { f.mouseLeft = true; }, false, {0, 0}, HeadsetButton::PrimaryIndexTrigger},
        {"Escape", [](DesktopFrame& f) { f.keyBack = true; }, false, {0, 0}, HeadsetButton::Back},
        {"pad stick", [](DesktopFrame& f) { f.padConnected = true; f.padLeftStick = {0, -0.5f}; }, true, {0, -0.5f}, 0},
        {"pad inside dead zone", [](DesktopFrame& f) { f.padConnected = true; f.padLeftStick = {0.1f, 0}; }, false, {0, 0}, 0},
        {"pad A+B+trigger", [](DesktopFrame& f) { f.padConnected = true; f.padA = f.padB = true; f.padRightTrigger = 1; },
         true, {0, 0}, HeadsetButton::PrimaryTouchpad | HeadsetButton::Back | HeadsetButton::PrimaryIndexTrigger},
        {"unplugged pad is ignored", [](DesktopFrame& f) { f.padA = true; f.padLeftStick = {1, 0}; }, false, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        DesktopEmulation e;
        HeadsetState s;
        DesktopFrame f = centred();
        c.set(f);
        e.update(f, s);
        EXPECT_EQ(s.touching, c.touching) << c.name;
        EXPECT_NEAR(s.touchPosition.x, c.pos.x, 1e-5) << c.name;
        EXPECT_NEAR(s.touchPosition.y, c.pos.y, 1e-5) << c.name;
        // The whole mask is compared, so a stray extra button fails the case as well as a missing
        // one.
        EXPECT_EQ(s.buttons, c.buttons) << c.name;
    }
}

TEST(DesktopEmulation, GamepadStickAimsUntilTheMouseMoves) {
    DesktopEmulation e;
    HeadsetState s;
    DesktopFrame f = centred();
    f.padConnected = true;
    f.padRightStick = {1, 0};
    // 30 frames of 2 degrees make 60, beyond the 45.7 or so that the cursor reaches at the window
    // edge. The 1 degree tolerance below is less than one frame's turn.
    for (int i = 0; i < 30; ++i) e.update(f, s); // half a second at 120 deg/s
    EXPECT_TRUE(e.usingGamepad());
    Vec3 fwd = s.orientation * Vec3::forward();
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z) * math::RAD2DEG, 60, 1);
    f.padRightStick = {};
    f.mouseDelta = {5, 0};
    e.update(f, s);
    EXPECT_FALSE(e.usingGamepad());
    f.padConnected = false; // unplugged: back to the mouse for good
    // The stick is pushed again while disconnected, so a leftover stick value must not take the
    // aim back.
    f.padRightStick = {1, 0};
    e.update(f, s);
    EXPECT_FALSE(e.usingGamepad());
}

TEST(DesktopEmulation, TheHandHoldsTheControllerBesideTheHeadAndTurnsWithIt) {
    DesktopEmulation e;
    HeadsetState s;
    DesktopFrame f = centred();
    e.update(f, s);
    EXPECT_FLOAT_EQ(s.position.x, e.handOffset.x) << "a pointer needs a controller position";
    EXPECT_FLOAT_EQ(s.position.y, e.handOffset.y);
    EXPECT_FLOAT_EQ(s.position.z, e.handOffset.z);
    f.mouseRight = true; // look 90 degrees to the right: the hand goes round with the head
    // 600 pixels at 0.15 degrees each are the 90 degrees. That yaw takes an offset (x, y, z) to
    // (z, y, -x), which is what the three checks below spell out.
    f.mouseDelta = {600, 0};
    e.update(f, s);
    EXPECT_NEAR(s.position.x, e.handOffset.z, 1e-4);
    EXPECT_NEAR(s.position.z, -e.handOffset.x, 1e-4);
    EXPECT_NEAR(s.position.y, e.handOffset.y, 1e-4);
}

// The controls hint fits the window: each line is wrapped at spaces to the width, the
// words stay in their order, and a wide window keeps the lines as they are.
TEST(DesktopHint, LinesAreWrappedToTheWindowWidth) {
    // Joins all words with single spaces, so two layouts compare equal exactly when they hold the
    // same words in the same order, wherever the lines break.
    auto words = [](const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines) {
            std::istringstream in(l);
            for (std::string w; in >> w;) all += w + " ";
        }
        return all;
    };
    // Width 0 means no wrapping and serves as the reference for the other widths.
    const std::vector<std::string> unbounded = SdlPlatform::hintLines(0);
    ASSERT_GE(unbounded.size(), 5u);
    EXPECT_EQ(SdlPlatform::hintLines(1920), unbounded) << "a wide window wraps nothing";
    for (int width : {1280, 960, 640, 420, 300}) {
        const std::vector<std::string> lines = SdlPlatform::hintLines(width);
        EXPECT_EQ(words(lines), words(unbounded)) << width << " px: words lost or reordered";
        for (const std::string& l : lines) {
            // The text width is computed from the character count, and the margin has to fit on
            // both sides.
            EXPECT_LE(SdlPlatform::hintTextWidth(l.size()) + 2 * SdlPlatform::kHintMargin, width)
                << width << " px: \"" << l << "\" is cut off";
            // The empty test comes first because back() on an empty string is undefined.
            EXPECT_FALSE(l.empty() || l.back() == ' ') << width << " px: \"" << l << "\"";
        }
        // Only the narrow widths must add lines; at 640 and above either outcome is accepted.
        if (width <= 420) {
            EXPECT_GT(lines.size(), unbounded.size()) << width << " px: nothing was wrapped";
        }
    }
}
