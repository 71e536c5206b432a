// The diagnostics overlay's F3: each press (not each frame held) shows or hides the
// read-out; with --diagnostics it starts shown.
#include <gtest/gtest.h>

#include "host/input/Input.h"
#include "host/ui/UiRect.h"
#include "samples/DiagnosticsOverlay.h"
#include "../host/TestWorld.h"

namespace {
struct Overlay {
    coretest::TestWorld w;
    SceneObject* panel = nullptr;
    explicit Overlay(bool shown) {
        SceneObject* root = addDiagnosticsOverlay(w.scene(), shown);
        panel = root->transform().find("Panel") ? &root->transform().find("Panel")->object() : nullptr;
        w.start();
        w.frame();
    }
    // One frame with F3 held or not, polled as the desktop backend polls its keys.
    void f3(bool down) {
        Input::beginPoll();
        Input::setKey(Key::F3, down);
        w.frame();
    }
};
} // namespace

TEST(DiagnosticsOverlay, F3ShowsAndHidesTheReadOutOncePerPress) {
    Overlay o(false);
    ASSERT_NE(o.panel, nullptr);
    EXPECT_FALSE(o.panel->isActive()) << "hidden until F3 on the desktop";
    o.f3(true);
    EXPECT_TRUE(o.panel->isActive());
    for (int i = 0; i < 3; ++i) {
        o.f3(true); // still held: no second toggle
        EXPECT_TRUE(o.panel->isActive()) << "held frame " << i;
    }
    o.f3(false);
    EXPECT_TRUE(o.panel->isActive());
    o.f3(true);
    EXPECT_FALSE(o.panel->isActive());
    o.f3(false);
}

TEST(DiagnosticsOverlay, WithTheFlagItStartsShownAndF3HidesIt) {
    Overlay o(true);
    ASSERT_NE(o.panel, nullptr);
    EXPECT_TRUE(o.panel->isActive());
    o.f3(true);
    o.f3(false);
    EXPECT_FALSE(o.panel->isActive());
}

// The read-out keeps clear of the desktop's controls hint, which has the top left: it
// sits whole in the top right quarter of the screen.
TEST(DiagnosticsOverlay, ReadOutSitsInTheTopRightClearOfTheControlsHint) {
    Overlay o(true);
    ASSERT_NE(o.panel, nullptr);
    Transform* back = o.panel->transform().find("Backdrop");
    ASSERT_NE(back, nullptr);
    auto* rect = back->object().getComponent<UiRect>();
    ASSERT_NE(rect, nullptr);
    const Rect screen{0, 0, 1280, 720}; // the canvas's reference size; y counts up
    const Rect r = rect->computeRect(screen);
    EXPECT_GE(r.x, screen.width / 2) << "it reaches into the left half";
    EXPECT_LE(r.max().x, screen.width);
    EXPECT_GE(r.y, screen.height / 2) << "it reaches into the lower half";
    EXPECT_LE(r.max().y, screen.height);
}
