/*
 * Holds the binding tables for each controller profile and turns per-frame controller input into
 * one HeadsetState. update() first reduces each hand to what is held now, then picks the active
 * hand, and finally writes that hand's buttons, pad, pose and motion. HandMemory carries trigger
 * state, earlier presses and the last pose between frames, so update() is meant to run once per
 * frame with advancing time. When the runtime gives no angular velocity it is derived from
 * successive orientations, and acceleration comes from successive linear velocities.
 */
#include "host/platform/openxr/ControllerMapping.h"

#include <cmath>

namespace {
using A = ControllerAction;

// Hand-agnostic bindings, spelled once per profile.
constexpr ControllerBinding kSimple[] = {
    {A::Trigger, "input/select/click"},
    {A::Back, "input/menu/click"},
    {A::AimPose, "input/aim/pose"},
};
constexpr ControllerBinding kDaydream[] = {
    {A::TouchpadTouch, "input/trackpad/touch"},
    {A::TouchpadClick, "input/trackpad/click"},
    {A::TouchpadPosition, "input/trackpad"},
    {A::Trigger, "input/select/click"},
    {A::AimPose, "input/aim/pose"},
};
// The trigger here is a click input feeding a Float action; OpenXR converts it to 0 or 1, so the
// same press and release thresholds work.
constexpr ControllerBinding kGo[] = {
    {A::TouchpadTouch, "input/trackpad/touch"},
    {A::TouchpadClick, "input/trackpad/click"},
    {A::TouchpadPosition, "input/trackpad"},
    {A::Trigger, "input/trigger/click"},
    {A::Back, "input/back/click"},
    {A::AimPose, "input/aim/pose"},
};
constexpr ControllerBinding kHuawei[] = {
    {A::TouchpadTouch, "input/trackpad/touch"},
    {A::TouchpadClick, "input/trackpad/click"},
    {A::TouchpadPosition, "input/trackpad"},
    {A::Trigger, "input/trigger/value"},
    {A::Back, "input/back/click"},
    {A::AimPose, "input/aim/pose"},
};
constexpr ControllerBinding kVive[] = {
    {A::TouchpadTouch, "input/trackpad/touch"},
    {A::TouchpadClick, "input/trackpad/click"},
    {A::TouchpadPosition, "input/trackpad"},
    {A::Trigger, "input/trigger/value"},
    {A::Back, "input/menu/click"},
    {A::AimPose, "input/aim/pose"},
};
// The trackpad has no switch: pressing it hard (its force sensor) is the click.
constexpr ControllerBinding kIndex[] = {
    {A::TouchpadTouch, "input/trackpad/touch"},
    {A::TouchpadClick, "input/trackpad/force"},
    {A::TouchpadPosition, "input/trackpad"},
    {A::Trigger, "input/trigger/value"},
    {A::Back, "input/b/click"},
    {A::AimPose, "input/aim/pose"},
};
// Stick controllers: the stick stands in for the touchpad; the menu button (left) and
// B (right) are Back.
constexpr ControllerBinding kTouchLeft[] = {
    {A::TouchpadTouch, "input/thumbstick/touch"},
    {A::TouchpadClick, "input/thumbstick/click"},
    {A::TouchpadPosition, "input/thumbstick"},
    {A::Trigger, "input/trigger/value"},
    {A::Back, "input/menu/click"},
    {A::AimPose, "input/aim/pose"},
};
// Differs from the left hand only in Back, which is why a profile carries separate left and right
// lists.
constexpr ControllerBinding kTouchRight[] = {
    {A::TouchpadTouch, "input/thumbstick/touch"},
    {A::TouchpadClick, "input/thumbstick/click"},
    {A::TouchpadPosition, "input/thumbstick"},
    {A::Trigger, "input/trigger/value"},
    {A::Back, "input/b/click"},
    {A::AimPose, "input/aim/pose"},
};

constexpr ControllerProfile kProfiles[] = {
    {"/interaction_profiles/khr/simple_controller", "", PadSource::None, kSimple, kSimple},
    {"/interaction_profiles/google/daydream_controller", "", PadSource::Trackpad, kDaydream, kDaydream},
    {"/interaction_profiles/oculus/go_controller", "", PadSource::Trackpad, kGo, kGo},
    {"/interaction_profiles/huawei/controller", "XR_HUAWEI_controller_interaction", PadSource::Trackpad, kHuawei,
     kHuawei},
    {"/interaction_profiles/htc/vive_controller", "", PadSource::Trackpad, kVive, kVive},
    {"/interaction_profiles/valve/index_controller", "", PadSource::Trackpad, kIndex, kIndex},
    {"/interaction_profiles/oculus/touch_controller", "", PadSource::Stick, kTouchLeft, kTouchRight},
};

// Squared length, compared with squared limits to avoid a square root.
float rad2(Vec2 v) { return v.x * v.x + v.y * v.y; }
} // namespace

// The kind has to suit the inputs bound to the action in the tables above. AimPose and Count both
// leave the switch and give Pose.
ControllerActionKind controllerActionKind(ControllerAction a) {
    switch (a) {
    case A::TouchpadTouch:
    case A::TouchpadClick:
    case A::Back: return ControllerActionKind::Boolean;
    case A::Trigger: return ControllerActionKind::Float;
    case A::TouchpadPosition: return ControllerActionKind::Vector2;
    case A::AimPose:
    case A::Count: break;
    }
    return ControllerActionKind::Pose;
}

std::string_view controllerActionName(ControllerAction a) {
    switch (a) {
    case A::TouchpadTouch: return "touchpad_touch";
    case A::TouchpadClick: return "touchpad_click";
    case A::TouchpadPosition: return "touchpad_position";
    case A::Trigger: return "trigger";
    case A::Back: return "back";
    case A::AimPose: return "aim_pose";
    case A::Count: break;
    }
    return "";
}

std::span<const ControllerProfile> controllerProfiles() { return kProfiles; }

// The result points into the static table, so it stays valid. An unlisted path gives null, which
// update() treats as a controller without a stick.
const ControllerProfile* findControllerProfile(std::string_view path) {
    for (const ControllerProfile& p : kProfiles)
        if (p.path == path) return &p;
    return nullptr;
}

void ControllerMapper::reset() {
    m_hand = {};
    m_active = -1;
}

// A valid position is not required, so a controller that tracks only its rotation is usable.
bool ControllerMapper::handUsable(const HandInput& h) const {
    return !h.profile.empty() && h.aim.active && h.aim.orientationValid;
}

void ControllerMapper::update(const ControllerFrame& f, HeadsetState& out) {
    // Without a valid head pose, `out` keeps the previous one.
    if (f.headValid) {
        out.headOrientation = f.headOrientation;
        out.headPosition = f.headPosition;
    }

    // Per hand: what is held now (released when the action is inactive or unfocused).
    struct Now {
        bool usable = false, touching = false, click = false, trigger = false, back = false;
        Vec2 pad;
    } now[2];
    for (int i = 0; i < 2; ++i) {
        const HandInput& h = f.hands[static_cast<size_t>(i)];
        HandMemory& mem = m_hand[static_cast<size_t>(i)];
        if (h.profile != mem.profile) {
            // Another controller in this hand: nothing of the old one carries over.
            mem = HandMemory{};
            mem.profile = h.profile;
        }
        Now& n = now[i];
        n.usable = handUsable(h);
        // Skipping the rest leaves everything released, but `usable` is already set, so an
        // unfocused controller can stay active and still report its pose.
        if (!f.focused || h.profile.empty()) {
            mem.triggerHeld = false;
            continue;
        }
        const ControllerProfile* prof = findControllerProfile(h.profile);
        bool stick = prof && prof->pad == PadSource::Stick;
        // A NaN or infinite axis would spread into the output, so the pad then reads as centred.
        Vec2 pad = h.pad.active && std::isfinite(h.pad.value.x) && std::isfinite(h.pad.value.y) ? h.pad.value : Vec2{};
        // Limits the pad to the unit circle: (1, 1) becomes about (0.71, 0.71), while shorter
        // values pass unchanged.
        if (rad2(pad) > 1) pad = math::normalize(pad);
        n.click = h.click.active && h.click.value;
        n.touching = (h.touch.active && h.touch.value) || n.click;
        // A stick without a touch sensor counts as touched when pushed.
        if (stick && !h.touch.active && rad2(pad) > kStickTouch * kStickTouch) n.touching = true;
        n.pad = n.touching ? pad : Vec2{};
        float tv = h.trigger.active && std::isfinite(h.trigger.value) ? h.trigger.value : 0.0f;
        // Between the thresholds the earlier state holds. Readings of 0.50, 0.60, 0.50, 0.44 give
        // released, held, held, released, so jitter around one value does not cause repeated
        // presses.
        mem.triggerHeld = mem.triggerHeld ? tv >= kTriggerRelease : tv >= kTriggerPress;
        n.trigger = mem.triggerHeld;
        n.back = h.back.active && h.back.value;
    }

    // The active controller: the one last pressed (trigger or touchpad click), else the
    // right hand, else the left; a controller that stops tracking hands over.
    for (int i = 0; i < 2; ++i) {
        HandMemory& mem = m_hand[static_cast<size_t>(i)];
        bool pressed = now[i].trigger || now[i].click;
        // Only a new press switches hands, so holding a button does not take control back. If both
        // hands press in the same frame, the right one wins because it is tested last.
        if (pressed && !mem.pressedBefore && now[i].usable) m_active = i;
        // Recorded for unusable hands too: a button already held when tracking returns does not
        // count as a new press.
        mem.pressedBefore = pressed;
    }
    if (m_active < 0 || !now[m_active].usable) m_active = now[1].usable ? 1 : (now[0].usable ? 0 : -1);

    // Orientation and position are left at their last values; only touch, buttons and motion are
    // cleared.
    if (m_active < 0) {
        out.activeController = HeadsetController::None;
        out.touching = false;
        out.touchPosition = {};
        out.buttons = 0;
        out.angularVelocity = {};
        out.acceleration = {};
        return;
    }
    const Now& n = now[m_active];
    const HandInput& h = f.hands[static_cast<size_t>(m_active)];
    HandMemory& mem = m_hand[static_cast<size_t>(m_active)];
    out.activeController = m_active == 0 ? HeadsetController::LTrackedRemote : HeadsetController::RTrackedRemote;
    out.touching = n.touching;
    out.touchPosition = n.pad;
    uint32_t b = 0;
    if (n.click) b |= HeadsetButton::PrimaryTouchpad;
    if (n.trigger) b |= HeadsetButton::PrimaryIndexTrigger;
    if (n.back) b |= HeadsetButton::Back;
    out.buttons = b;

    Quat q = math::normalize(h.aim.orientation);
    out.orientation = q;
    // Without a valid position the previous one stays in `out`, while the orientation is still
    // updated.
    if (h.aim.positionValid) out.position = h.aim.position;
    // Must be read before lastTime is overwritten below. Both derivatives need dt above 1e-6,
    // which also rules out repeated or backward timestamps.
    double dt = f.time - mem.lastTime;
    if (h.aim.angularVelocityValid) {
        out.angularVelocity = h.aim.angularVelocity;
    } else if (mem.hadOrientation && dt > 1e-6) {
        // No velocity from the runtime: the turn since the last frame.
        Quat d = math::normalize(q * math::inverse(mem.lastOrientation));
        float deg;
        Vec3 axis;
        math::toAngleAxis(d, deg, axis);
        // Takes the shorter way round: 350 degrees becomes -10 about the same axis.
        if (deg > 180) deg -= 360;
        // A 2 degree turn in 0.01 s gives about 3.49 radians per second. Tiny angles give zero, as
        // their axis is unreliable.
        out.angularVelocity = std::fabs(deg) > 1e-4f ? axis * (deg * math::DEG2RAD / static_cast<float>(dt)) : Vec3{};
    } else {
        out.angularVelocity = {};
    }
    if (h.aim.linearVelocityValid) {
        // The first valid velocity has nothing to compare with and gives zero. Later, going from
        // 1.0 to 1.2 m/s in 0.01 s gives 20 m/s².
        out.acceleration = mem.hadVelocity && dt > 1e-6 ? (h.aim.linearVelocity - mem.lastVelocity) / static_cast<float>(dt)
                                                        : Vec3{};
        mem.lastVelocity = h.aim.linearVelocity;
        mem.hadVelocity = true;
    } else {
        out.acceleration = {};
        mem.hadVelocity = false;
    }
    mem.lastOrientation = q;
    mem.hadOrientation = true;
    mem.lastTime = f.time;
    // The other hand's history must not go stale while it is not the active one.
    int other = 1 - m_active;
    const HandInput& oh = f.hands[static_cast<size_t>(other)];
    HandMemory& om = m_hand[static_cast<size_t>(other)];
    // Refreshed each time so that, on a switch, differences span one frame rather than the whole
    // time this hand was inactive. An unusable hand drops its history instead, so its return does
    // not show up as a sudden turn or jolt.
    if (now[other].usable) {
        om.lastOrientation = math::normalize(oh.aim.orientation);
        om.hadOrientation = true;
        om.lastTime = f.time;
        om.hadVelocity = oh.aim.linearVelocityValid;
        om.lastVelocity = oh.aim.linearVelocity;
    } else {
        om.hadOrientation = false;
        om.hadVelocity = false;
    }
}
