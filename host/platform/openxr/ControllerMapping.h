// The controller as the headset runtime reports it, turned into the Headset queries.
// Plain logic (no OpenXR types): the runtime layer records what one xrSyncActions and
// the space locations gave into an ControllerFrame, and ControllerMapper writes the
// HeadsetState the components read.
//
// One action set serves every controller: touchpad touch, click and position, trigger,
// Back and the aim pose, per hand. kControllerProfiles lists, per interaction profile,
// which of the controller's inputs feed which action; the runtime picks the profile of
// the controller in hand. A stick stands in for the touchpad on controllers that have
// no touchpad (its touch sensor, or a deflection past a dead zone, is the touch; its
// click is the touchpad click).
//
// Conventions: positions, orientations and velocities in an ControllerFrame are already
// in the engine's frame (left-handed, +Z forward; see XrConvert.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/input/Headset.h"
#include "host/math/Math.h"

enum class ControllerAction : uint8_t { TouchpadTouch, TouchpadClick, TouchpadPosition, Trigger, Back, AimPose, Count };
enum class ControllerActionKind : uint8_t { Boolean, Float, Vector2, Pose };
ControllerActionKind controllerActionKind(ControllerAction a);
// The action's name in the action set ("touchpad_touch", ...).
std::string_view controllerActionName(ControllerAction a);

// One binding: an action fed by an input of the controller in one hand ("left" or
// "right", the path under /user/hand/<hand>).
struct ControllerBinding {
    ControllerAction action;
    std::string_view component; // "input/trackpad/touch"
};

enum class PadSource : uint8_t { None, Trackpad, Stick };

struct ControllerProfile {
    std::string_view path;      // "/interaction_profiles/oculus/go_controller"
    std::string_view extension; // the extension that defines the profile, "" for the core ones
    PadSource pad;
    std::span<const ControllerBinding> left, right;
};
// Every profile the app suggests bindings for.
std::span<const ControllerProfile> controllerProfiles();
const ControllerProfile* findControllerProfile(std::string_view path);

// What the runtime reported for one action this frame. An inactive action (nothing
// bound, or the controller is not the app's) reads as released.
struct BoolInput {
    bool active = false;
    bool value = false;
};
struct FloatInput {
    bool active = false;
    float value = 0;
};
struct Vec2Input {
    bool active = false;
    Vec2 value;
};
struct PoseInput {
    bool active = false;           // the pose action is bound and tracked
    bool orientationValid = false;
    bool positionValid = false;
    Quat orientation;
    Vec3 position;
    bool angularVelocityValid = false;
    Vec3 angularVelocity;          // radians per second
    bool linearVelocityValid = false;
    Vec3 linearVelocity;           // metres per second
};

struct HandInput {
    std::string_view profile; // the current interaction profile path, "" = none
    BoolInput touch, click, back;
    FloatInput trigger;
    Vec2Input pad;
    PoseInput aim;
};

struct ControllerFrame {
    double time = 0;          // seconds (predicted display time)
    bool focused = true;      // the session has input focus
    std::array<HandInput, 2> hands; // 0 left, 1 right
    bool headValid = false;
    Quat headOrientation;
    Vec3 headPosition;
};

class ControllerMapper {
public:
    // Trigger hysteresis on analogue triggers: pressed from this value up...
    static constexpr float kTriggerPress = 0.55f;
    // ...and released below this one.
    static constexpr float kTriggerRelease = 0.45f;
    // A stick standing in for a touchpad counts as touched past this deflection (when
    // it has no touch sensor of its own).
    static constexpr float kStickTouch = 0.15f;

    // Writes everything the frame says into `out` (present stays as the runtime set it).
    void update(const ControllerFrame& frame, HeadsetState& out);
    // Which hand is the active controller: 0 left, 1 right, -1 none.
    int activeHand() const { return m_active; }
    void reset();

private:
    struct HandMemory {
        bool triggerHeld = false;
        bool pressedBefore = false; // trigger or click held on the previous frame
        bool hadOrientation = false;
        Quat lastOrientation;
        bool hadVelocity = false;
        Vec3 lastVelocity;
        double lastTime = 0;
        std::string profile;
    };
    bool handUsable(const HandInput& h) const;
    std::array<HandMemory, 2> m_hand{};
    int m_active = -1;
};
