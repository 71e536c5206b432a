// Recorded controller action states through the mapping into the Headset queries, per
// interaction profile, and the mapping's memory across frames (trigger hysteresis, the
// active controller, velocities).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "host/input/Headset.h"
#include "host/platform/openxr/ControllerMapping.h"

namespace {
constexpr const char* kSimple = "/interaction_profiles/khr/simple_controller";
constexpr const char* kDaydream = "/interaction_profiles/google/daydream_controller";
constexpr const char* kGo = "/interaction_profiles/oculus/go_controller";
constexpr const char* kHuawei = "/interaction_profiles/huawei/controller";
constexpr const char* kVive = "/interaction_profiles/htc/vive_controller";
constexpr const char* kIndex = "/interaction_profiles/valve/index_controller";
constexpr const char* kTouch = "/interaction_profiles/oculus/touch_controller";

// A tracked controller of `profile` with nothing pressed, pointing a little to the side.
HandInput hand(const char* profile) {
    HandInput h;
    h.profile = profile;
    h.aim.active = h.aim.orientationValid = h.aim.positionValid = true;
    h.aim.orientation = math::euler(10, 20, 0);
    h.aim.position = {0.2f, -0.3f, 0.4f};
    return h;
}

// What the profile's bindings make of the controller's inputs: an input the profile
// does not have leaves its action inactive.
struct Raw {
    bool touch = false, click = false, back = false;
    bool touchBound = true, clickBound = true, backBound = true, padBound = true;
    float trigger = 0;
    Vec2 pad;
};
HandInput record(const char* profile, const Raw& r) {
    HandInput h = hand(profile);
    h.touch = {r.touchBound, r.touch};
    h.click = {r.clickBound, r.click};
    h.back = {r.backBound, r.back};
    h.trigger = {true, r.trigger};
    h.pad = {r.padBound, r.pad};
    return h;
}

struct Expect {
    bool touching;
    Vec2 pos;
    bool click, trigger, back;
    uint32_t controller;
};

void expectQueries(const Expect& e) {
    EXPECT_EQ(Headset::touchpadTouched(), e.touching);
    EXPECT_NEAR(Headset::touchpadPosition().x, e.pos.x, 1e-6f);
    EXPECT_NEAR(Headset::touchpadPosition().y, e.pos.y, 1e-6f);
    EXPECT_EQ(Headset::touchpadClicked(), e.click);
    EXPECT_EQ(Headset::trigger(), e.trigger);
    EXPECT_EQ(Headset::back(), e.back);
    EXPECT_EQ(Headset::activeController(), e.controller);
    EXPECT_EQ(Headset::get(HeadsetButton::PrimaryIndexTrigger, HeadsetController::Active), e.trigger);
    EXPECT_EQ(Headset::get(HeadsetButton::Back, e.controller), e.back && e.controller != HeadsetController::None);
}

struct Row {
    const char* what;
    const char* profile;
    int handIndex; // the only tracked controller
    Raw raw;
    Expect expect;
};

class ControllerMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Headset::state() = {};
        Headset::state().present = true;
    }
    void apply(const ControllerFrame& f) {
        mapper.update(f, Headset::state());
        Headset::sanitize();
    }
    ControllerMapper mapper;
};

constexpr uint32_t L = HeadsetController::LTrackedRemote, R = HeadsetController::RTrackedRemote;
} // namespace

TEST_F(ControllerMappingTest, RecordedStatesPerProfile) {
    // One table per profile, as each profile's bindings deliver the controller's inputs.
    const Row rows[] = {
        // khr/simple: select is the trigger, menu is Back; no touchpad at all.
        {"simple: select", kSimple, 1, {.touchBound = false, .clickBound = false, .padBound = false, .trigger = 1, .pad = {}},
         {false, {}, false, true, false, R}},
        {"simple: menu on the left", kSimple, 0,
         {.back = true, .touchBound = false, .clickBound = false, .padBound = false, .trigger = 0, .pad = {}},
         {false, {}, false, false, true, L}},
        // google/daydream: trackpad and select, no Back.
        {"daydream: resting finger", kDaydream, 1, {.touch = true, .backBound = false, .pad = {-0.25f, 0.5f}},
         {true, {-0.25f, 0.5f}, false, false, false, R}},
        {"daydream: a click where the finger is", kDaydream, 1,
         {.click = true, .backBound = false, .pad = {0.5f, -0.5f}}, {true, {0.5f, -0.5f}, true, false, false, R}},
        {"daydream: select", kDaydream, 0, {.backBound = false, .trigger = 1, .pad = {}}, {false, {}, false, true, false, L}},
        // oculus/go: trackpad, trigger click, Back.
        {"go: touch, trigger and Back together", kGo, 1, {.touch = true, .back = true, .trigger = 1, .pad = {0.3f, -0.7f}},
         {true, {0.3f, -0.7f}, false, true, true, R}},
        {"go: position without touch is not reported", kGo, 0, {.pad = {0.9f, 0.1f}}, {false, {}, false, false, false, L}},
        // huawei: analogue trigger, Back.
        {"huawei: half-pressed trigger is not pressed", kHuawei, 1, {.trigger = 0.5f, .pad = {}}, {false, {}, false, false, false, R}},
        {"huawei: click and Back", kHuawei, 1, {.click = true, .back = true, .pad = {0, 1}},
         {true, {0, 1}, true, false, true, R}},
        // htc/vive: trackpad, analogue trigger, menu is Back.
        {"vive: trigger past the press point", kVive, 0, {.touch = true, .trigger = 0.56f, .pad = {-1, 0}},
         {true, {-1, 0}, false, true, false, L}},
        {"vive: a pad reading outside the circle comes back on it", kVive, 1, {.touch = true, .pad = {3, 4}},
         {true, {0.6f, 0.8f}, false, false, false, R}},
        // valve/index: the trackpad's force is the click, B is Back.
        {"index: pressed pad", kIndex, 1, {.touch = true, .click = true, .back = true, .pad = {0.1f, 0.2f}},
         {true, {0.1f, 0.2f}, true, false, true, R}},
        // oculus/touch: the stick stands in for the touchpad.
        {"touch: stick pushed while the thumb rests on it", kTouch, 1, {.touch = true, .pad = {0.7f, -0.1f}},
         {true, {0.7f, -0.1f}, false, false, false, R}},
        {"touch: a stick the sensor says is untouched", kTouch, 1, {.touch = false, .pad = {0.7f, 0}},
         {false, {}, false, false, false, R}},
        {"touch: without a touch sensor, a pushed stick touches", kTouch, 0,
         {.touchBound = false, .pad = {0, -0.6f}}, {true, {0, -0.6f}, false, false, false, L}},
        {"touch: without a sensor, a resting stick does not", kTouch, 0, {.touchBound = false, .pad = {0.1f, 0}},
         {false, {}, false, false, false, L}},
        {"touch: stick click and B", kTouch, 1, {.touch = true, .click = true, .back = true, .pad = {}},
         {true, {}, true, false, true, R}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mapper.reset();
        ControllerFrame f;
        f.hands[static_cast<size_t>(r.handIndex)] = record(r.profile, r.raw);
        apply(f);
        expectQueries(r.expect);
        EXPECT_EQ(mapper.activeHand(), r.handIndex);
    }
}

TEST_F(ControllerMappingTest, EveryProfileBindsTheAimAndTheTriggerInBothHands) {
    std::set<std::string> paths;
    for (const ControllerProfile& p : controllerProfiles()) {
        SCOPED_TRACE(std::string(p.path));
        EXPECT_TRUE(paths.insert(std::string(p.path)).second) << "listed twice";
        EXPECT_EQ(findControllerProfile(p.path), &p);
        for (auto side : {p.left, p.right}) {
            std::set<ControllerAction> bound;
            for (const ControllerBinding& b : side) {
                EXPECT_TRUE(bound.insert(b.action).second) << "an action bound twice: " << b.component;
                EXPECT_EQ(b.component.substr(0, 6), "input/") << b.component;
            }
            EXPECT_TRUE(bound.count(ControllerAction::AimPose));
            EXPECT_TRUE(bound.count(ControllerAction::Trigger));
            // A profile with a pad (or a stick standing in) feeds all three pad actions.
            bool pad = p.pad != PadSource::None;
            EXPECT_EQ(bound.count(ControllerAction::TouchpadTouch) == 1, pad);
            EXPECT_EQ(bound.count(ControllerAction::TouchpadClick) == 1, pad);
            EXPECT_EQ(bound.count(ControllerAction::TouchpadPosition) == 1, pad);
        }
    }
    // The 3-DoF trackpad controllers and one 6-DoF pad-or-stick controller are there.
    for (const char* want : {kSimple, kDaydream, kGo, kHuawei, kVive, kTouch}) EXPECT_TRUE(paths.count(want)) << want;
    EXPECT_EQ(findControllerProfile(kHuawei)->extension, "XR_HUAWEI_controller_interaction");
    EXPECT_EQ(findControllerProfile("/interaction_profiles/unknown"), nullptr);
}

TEST_F(ControllerMappingTest, TriggerHysteresisOnAnalogueTriggers) {
    // A ramp up and down: pressed from 0.55, held down to 0.45.
    const struct {
        float value;
        bool held;
    } ramp[] = {{0.0f, false}, {0.5f, false}, {0.54f, false}, {0.55f, true}, {0.9f, true},
                {0.5f, true},  {0.46f, true}, {0.44f, false}, {0.5f, false}, {0.7f, true}};
    ControllerFrame f;
    f.hands[1] = record(kVive, {});
    for (const auto& s : ramp) {
        SCOPED_TRACE(s.value);
        f.hands[1].trigger = {true, s.value};
        f.time += 0.011;
        apply(f);
        EXPECT_EQ(Headset::trigger(), s.held);
    }
    // A NaN from the runtime reads as released.
    f.hands[1].trigger = {true, std::nanf("")};
    apply(f);
    EXPECT_FALSE(Headset::trigger());
}

TEST_F(ControllerMappingTest, NothingIsHeldWithoutFocusOrWithInactiveActions) {
    ControllerFrame f;
    f.hands[1] = record(kGo, {.touch = true, .click = true, .back = true, .trigger = 1, .pad = {0.5f, 0.5f}});
    f.focused = false;
    apply(f);
    expectQueries({false, {}, false, false, false, R});
    // Focus back: the same states count again.
    f.focused = true;
    apply(f);
    expectQueries({true, {0.5f, 0.5f}, true, true, true, R});
    // Every action inactive (the runtime took the controller away).
    f.hands[1].touch.active = f.hands[1].click.active = f.hands[1].back.active = false;
    f.hands[1].trigger.active = f.hands[1].pad.active = false;
    apply(f);
    expectQueries({false, {}, false, false, false, R});
}

TEST_F(ControllerMappingTest, ActiveControllerFollowsTheLastPress) {
    ControllerFrame f;
    f.hands[0] = record(kGo, {});
    f.hands[1] = record(kGo, {});
    f.hands[0].aim.orientation = math::euler(0, -30, 0);
    f.hands[1].aim.orientation = math::euler(0, 30, 0);
    auto step = [&](float leftTrigger, bool rightClick, int expectHand) {
        f.time += 0.011;
        f.hands[0].trigger.value = leftTrigger;
        f.hands[1].click.value = rightClick;
        apply(f);
        EXPECT_EQ(mapper.activeHand(), expectHand);
        Quat want = f.hands[static_cast<size_t>(expectHand)].aim.orientation;
        EXPECT_NEAR(math::angle(Headset::orientation(), want), 0, 1e-3f);
    };
    step(0, false, 1); // both idle: the right hand
    step(1, false, 0); // the left trigger takes over
    step(0, false, 0); // and keeps it when let go
    step(0, true, 1);  // a click on the right takes it back
    step(1, true, 0);  // a new press on the left wins, though the right is still held
    step(0, true, 0);  // a press held on from before does not take it back
    step(0, false, 0);
    // The active controller stops tracking: the other one takes over, none when both stop.
    f.hands[0].aim.orientationValid = false;
    step(1, false, 1);
    f.hands[1].profile = "";
    f.time += 0.011;
    apply(f);
    EXPECT_EQ(mapper.activeHand(), -1);
    expectQueries({false, {}, false, false, false, HeadsetController::None});
}

TEST_F(ControllerMappingTest, AnotherControllerInTheHandStartsFresh) {
    ControllerFrame f;
    f.hands[1] = record(kVive, {.trigger = 0.8f, .pad = {}});
    apply(f);
    EXPECT_TRUE(Headset::trigger());
    // Same hand, another profile, the trigger resting in the hysteresis band: released.
    f.hands[1] = record(kHuawei, {.trigger = 0.5f, .pad = {}});
    apply(f);
    EXPECT_FALSE(Headset::trigger());
}

TEST_F(ControllerMappingTest, VelocitiesFromTheRuntimeOrFromTheTurn) {
    ControllerFrame f;
    f.hands[1] = record(kGo, {});
    f.hands[1].aim.orientation = Quat::identity();
    f.time = 1.0;
    apply(f);
    EXPECT_NEAR(Headset::angularVelocity().length(), 0, 1e-6f);
    // No velocity from the runtime: 9 degrees about +Y in 0.1 s is pi/2 rad/s about +Y.
    f.time = 1.1;
    f.hands[1].aim.orientation = math::angleAxis(9, Vec3::up());
    apply(f);
    EXPECT_NEAR(Headset::angularVelocity().x, 0, 1e-3f);
    EXPECT_NEAR(Headset::angularVelocity().y, math::PI / 2, 1e-3f);
    EXPECT_NEAR(Headset::angularVelocity().z, 0, 1e-3f);
    // The runtime's own velocity wins when it has one.
    f.time = 1.2;
    f.hands[1].aim.angularVelocityValid = true;
    f.hands[1].aim.angularVelocity = {-1, 2, 3};
    apply(f);
    EXPECT_NEAR(Headset::angularVelocity().x, -1, 1e-6f);
    EXPECT_NEAR(Headset::angularVelocity().z, 3, 1e-6f);
    // Acceleration: the change of linear velocity over the frame.
    f.hands[1].aim.linearVelocityValid = true;
    f.hands[1].aim.linearVelocity = {0, 0, 1};
    f.time = 1.3;
    apply(f);
    EXPECT_NEAR(Headset::acceleration().length(), 0, 1e-6f);
    f.hands[1].aim.linearVelocity = {0, 0.5f, 2};
    f.time = 1.4;
    apply(f);
    EXPECT_NEAR(Headset::acceleration().y, 5, 1e-3f);
    EXPECT_NEAR(Headset::acceleration().z, 10, 1e-3f);
    EXPECT_NEAR(Headset::position().x, 0.2f, 1e-6f);
}

TEST_F(ControllerMappingTest, HeadPoseGoesThroughUntouchedWhenValid) {
    ControllerFrame f;
    f.headValid = true;
    f.headOrientation = math::euler(5, 40, 0);
    f.headPosition = {0.1f, 0.05f, -0.2f};
    apply(f);
    EXPECT_NEAR(math::angle(Headset::headOrientation(), f.headOrientation), 0, 1e-3f);
    EXPECT_NEAR(Headset::headPosition().z, -0.2f, 1e-6f);
    // A frame without a valid head keeps the last pose rather than snapping home.
    f.headValid = false;
    f.headOrientation = Quat::identity();
    apply(f);
    EXPECT_NEAR(math::angle(Headset::headOrientation(), math::euler(5, 40, 0)), 0, 1e-3f);
}
