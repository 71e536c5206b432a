// The diagnostics overlay's F3: each press (not each frame held) shows or hides the
// read-out; with --diagnostics it starts shown.
#include <gtest/gtest.h>

#include "host/input/Input.h"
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
