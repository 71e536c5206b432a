// A scene with an input hub on the test world, and a recorder of hub events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../host/TestWorld.h"
#include "input/TactoHelper.h"

// Gives input tests a running scene where one call sets the finger and buttons and then advances
// one frame. The hub and the rig are made before the world starts; the scene and hub pointers are
// fetched afterwards. The objects pointed to belong to the world, so the pointers must not outlive
// it. EventLog, further down, subscribes to the hub's events and keeps what was raised for
// comparison.
struct InputWorld {
    coretest::TestWorld world;
    Scene* scene = nullptr;
    TactoHelper* hub = nullptr;
    SceneObject* rig = nullptr;
    // Seconds per frame; a test may change it between frames to land on a time limit.
    double dt = 1.0 / 60.0;

    InputWorld() {
        world.withHub();
        world.controller().position = {};
        rig = world.object("Rig");
        world.start();
        scene = &world.scene();
        hub = world.hub();
    }

    // One frame with the finger at p (or lifted), and the given buttons held.
    void frame(bool touching, Vec2 p = {}, uint32_t buttons = 0) {
        // Touch and buttons go in first because the hub reads them during the frame.
        world.touch(touching, p);
        world.hold(buttons);
        world.frame(dt);
    }
    void frames(int n, bool touching, Vec2 p = {}, uint32_t buttons = 0) {
        for (int i = 0; i < n; ++i) frame(touching, p, buttons);
    }
};

// Records the names of raised hub events, in order.
struct EventLog {
    std::vector<std::string> names;
    // One entry per SwipeDetected; take() does not clear it.
    std::vector<TactoConstants::SWIPE_TYPE> swipes;
    // One entry per recorded click event of whatever kind, also kept by take().
    std::vector<TactoConstants::CONTROLLER_BUTTON> buttons;
    void touch(const char* n, Event<InputTouch&>& e) {
        // The handler holds this and the bare pointer n, so the log must stay where it is and n
        // should be a literal.
        e.subscribe(this, [this, n](InputTouch& t) {
            names.push_back(n);
            if (std::string(n) == "SwipeDetected") swipes.push_back(t.swipeType);
        });
    }
    void click(const char* n, Event<ButtonClick&>& e) {
        e.subscribe(this, [this, n](ButtonClick& b) {
            names.push_back(n);
            buttons.push_back(b.button);
        });
    }
    void all() {
        using T = TactoHelper;
        touch("TouchStart", T::On_TouchStart);
        touch("Touch", T::On_Touch);
        touch("TouchEnd", T::On_TouchEnd);
        touch("QuickTouchEnd", T::On_QuickTouchEnd);
        touch("LongTouchStart", T::On_LongTouchStart);
        touch("LongTouch", T::On_LongTouch);
        touch("LongTouchEnd", T::On_LongTouchEnd);
        touch("DoubleTouchEnd", T::On_DoubleTouchEnd);
        touch("SwipeDetected", T::On_SwipeDetected);
        click("ClickStart", T::On_ClickStart);
        click("Click", T::On_Click);
        click("ClickEnd", T::On_ClickEnd);
        click("QuickClickEnd", T::On_QuickClickEnd);
        click("LongClickStart", T::On_LongClickStart);
        click("LongClick", T::On_LongClick);
        click("LongClickEnd", T::On_LongClickEnd);
        click("DoubleClickEnd", T::On_DoubleClickEnd);
    }
    // Empties names, so a later count() sees just the events raised since.
    std::vector<std::string> take() { return std::exchange(names, {}); }
    int count(const std::string& n) const {
        int c = 0;
        for (auto& x : names) c += x == n;
        return c;
    }
};
