/*
 * Moves, turns or scales objects from touch, tilt and axis events, and turns pad positions into
 * direction actions. Components subscribe to the hub's static events in onEnable() and let go in
 * onDestroy(), with a flag or pointer to keep the two paired. Most handlers scale the input by
 * sensitivity and frame time, map it to a vector through the chosen axes and give that to
 * applyControllerAction(). The look pad moves its transform itself, and the custom pad invokes
 * action lists instead.
 */
#include "input/StandardBaseMovement.h"

#include "host/core/Log.h"
#include "host/time/Time.h"

using TC = TactoConstants;
using TH = TactoHelper;

BS_COMPONENT(StandardTouchpadController)
BS_COMPONENT(StandardTouchDpadController)
BS_COMPONENT(StandardLookDpadController)
BS_COMPONENT(StandardTiltController)
BS_COMPONENT(StandardAxisController)
BS_COMPONENT(CustomDpadController)

void applyControllerAction(Transform& t, TC::ACTION_TYPE action, Vec3 v) {
    // The vector is an increment added to the present state, so a NaN or infinity let through here
    // would stay in the transform for good.
    if (!math::isFinite(v)) return;
    switch (action) {
    // Added in world axes, while LocalPosition below moves along the object's own axes.
    case TC::ACTION_TYPE::Position: t.setPosition(t.position() + v); break;
    case TC::ACTION_TYPE::Rotation: t.rotate(v, Space::World); break;
    case TC::ACTION_TYPE::LocalPosition: t.translate(v, Space::Self); break;
    case TC::ACTION_TYPE::LocalRotation: t.rotate(v, Space::Self); break;
    // Scale grows by addition, not by a factor: a scale of 1 with an increment of 0.1 becomes 1.1,
    // then 1.2.
    case TC::ACTION_TYPE::LocalScale: t.setLocalScale(t.localScale() + v); break;
    // An unknown action leaves the transform as it is.
    default: Log::info("Invalid Action"); break;
    }
}

namespace {
// Filters the click events, which carry other buttons too, so that only a press of the touchpad
// changes the pads' isClicking.
bool isTouchClick(const ButtonClick& c) {
    return c.button == TC::CONTROLLER_BUTTON::GearVRTouchClick;
}
} // namespace

// ---- touchpad (drag) ---------------------------------------------------------------------

void StandardTouchpadController::Describe(ComponentType<StandardTouchpadController>& t) {
    t.field("axisHorizontal", &StandardTouchpadController::axisHorizontal)
        .field("axisVertical", &StandardTouchpadController::axisVertical)
        .field("action", &StandardTouchpadController::action)
        .field("sensitivity", &StandardTouchpadController::sensitivity)
        .method("blockMovement", &StandardTouchpadController::blockMovement)
        .method("unblockMovement", &StandardTouchpadController::unblockMovement);
}

void StandardTouchpadController::onEnable() {
    // A second enable without a destroy in between must not register the handlers again, or one
    // touch would move the object twice.
    if (m_subscribed) return;
    m_subscribed = true;
    TH::On_Touch.subscribe(this, &StandardTouchpadController::localAxis);
    TH::On_TouchEnd.subscribe(this, &StandardTouchpadController::localAxisEnd);
}

void StandardTouchpadController::onDestroy() {
    if (!m_subscribed) return;
    m_subscribed = false;
    TH::On_Touch.unsubscribe(this, &StandardTouchpadController::localAxis);
    TH::On_TouchEnd.unsubscribe(this, &StandardTouchpadController::localAxisEnd);
}

// Puts the marker back, so the next touch starts from its own position and not from where the last
// one ended.
void StandardTouchpadController::localAxisEnd(InputTouch&) { lastFrameTouch = TC::NOT_TOUCHING; }

// Works on the change since the previous sample, so a resting finger causes no movement. With
// sensitivity 1 and a frame time of 0.01, a drag in x from 0.2 to 0.3 gives a horizontal value of
// 0.1.
void StandardTouchpadController::localAxis(InputTouch& touch) {
    Vec2 p = touch.currentTouchPosition;
    // The first sample of a touch has nothing to be compared with; it only sets the reference
    // point.
    if (TactoUtilities::equals(lastFrameTouch, TC::NOT_TOUCHING)) {
        lastFrameTouch = p;
        return;
    }
    if (blockInput) return;
    float dt = Time::delta();
    horizontal = (p.x - lastFrameTouch.x) * sensitivity * dt * 100;
    vertical = (p.y - lastFrameTouch.y) * sensitivity * dt * 100;
    actionVector3 = TactoUtilities::getControllerVector3(horizontal, vertical, axisHorizontal, axisVertical);
    applyControllerAction(transform(), action, actionVector3);
    lastFrameTouch = p;
}

// ---- the two d-pads (joystick and look) ----------------------------------------------

void StandardDpadBase::onEnable() {
    if (m_subscribed) return;
    m_subscribed = true;
    TH::On_Touch.subscribe(static_cast<StandardDpadBase*>(this), &StandardDpadBase::localAxis);
    // Click events matter only in this mode, and the mode is read here at enabling time.
    if (dpadMode == TC::DPAD_MODE::RegisterOnlyWhenNotClicking) {
        m_clickSubscribed = true;
        TH::On_ClickStart.subscribe(static_cast<StandardDpadBase*>(this), &StandardDpadBase::localClickStart);
        TH::On_ClickEnd.subscribe(static_cast<StandardDpadBase*>(this), &StandardDpadBase::localClickEnd);
    }
}

void StandardDpadBase::onDestroy() {
    if (!m_subscribed) return;
    m_subscribed = false;
    TH::On_Touch.unsubscribe(static_cast<StandardDpadBase*>(this), &StandardDpadBase::localAxis);
    // Goes by what was subscribed, not by dpadMode, which may have changed since enabling.
    if (m_clickSubscribed) {
        m_clickSubscribed = false;
        TH::On_ClickStart.unsubscribe(static_cast<StandardDpadBase*>(this), &StandardDpadBase::localClickStart);
        TH::On_ClickEnd.unsubscribe(static_cast<StandardDpadBase*>(this), &StandardDpadBase::localClickEnd);
    }
}

void StandardDpadBase::localClickStart(ButtonClick& c) {
    if (isTouchClick(c)) isClicking = true;
}
void StandardDpadBase::localClickEnd(ButtonClick& c) {
    if (isTouchClick(c)) isClicking = false;
}

// Input is held back by an explicit block in any mode, and by a pressed pad only in the mode that
// excludes clicking.
bool StandardDpadBase::gated() const {
    return blockInput || (dpadMode == TC::DPAD_MODE::RegisterOnlyWhenNotClicking && isClicking);
}

// Uses the finger's distance from the centre as a speed, unlike the drag controller: a finger held
// off centre keeps moving the object. With x = 0.5, sensitivity 2 and a frame time of 0.02,
// horizontal is 0.2.
void StandardDpadBase::readPad(const InputTouch& touch) {
    Vec2 p = touch.currentTouchPosition;
    float dt = Time::delta();
    // The test is on the distance, not per axis, so a small x still counts when y is large. A
    // position exactly on the limit is inside the dead zone.
    if (p.length() > deadZone) {
        horizontal = p.x * sensitivity * dt * 10;
        vertical = p.y * sensitivity * dt * 10;
    } else {
        // Cleared so that values from an earlier touch are not applied again.
        horizontal = vertical = 0;
    }
}

void StandardTouchDpadController::Describe(ComponentType<StandardTouchDpadController>& t) {
    describeDpad(t);
    t.field("axisHorizontal", &StandardTouchDpadController::axisHorizontal)
        .field("axisVertical", &StandardTouchDpadController::axisVertical)
        .field("action", &StandardTouchDpadController::action);
}

void StandardTouchDpadController::localAxis(InputTouch& touch) {
    // Checked before reading the pad, so horizontal and vertical keep their old values while input
    // is held back.
    if (gated()) return;
    readPad(touch);
    actionVector3 = TactoUtilities::getControllerVector3(horizontal, vertical, axisHorizontal, axisVertical);
    applyControllerAction(transform(), action, actionVector3);
}

void StandardLookDpadController::Describe(ComponentType<StandardLookDpadController>& t) {
    describeDpad(t);
    t.field("lookObject", &StandardLookDpadController::lookObject);
}

void StandardLookDpadController::localAxis(InputTouch& touch) {
    if (gated()) return;
    SceneObject* look = lookObject.get();
    if (!look) {
        // This path can run at every touch event, so the message is put behind m_missing.first().
        if (m_missing.first(this))
            Log::error("StandardLookDpadController on \"" + name() + "\": lookObject is not set");
        return;
    }
    readPad(touch);
    // The pad's vertical axis becomes depth: pushing up moves along the look object's z axis.
    actionVector3 = {horizontal, 0, vertical};
    // Keeps the height: the move follows the look object's axes, which may point up or down, and
    // afterwards only x and z are taken over. Starting at y = 1.6 and ending the translation at y
    // = 1.3, the object is put back to 1.6.
    previousPos = transform().position();
    transform().translate(actionVector3, look->transform());
    Vec3 moved = transform().position();
    previousPos.x = moved.x;
    previousPos.z = moved.z;
    transform().setPosition(previousPos);
}

// ---- tilt --------------------------------------------------------------------------------

void StandardTiltController::Describe(ComponentType<StandardTiltController>& t) {
    t.field("tiltHorizontal", &StandardTiltController::tiltHorizontal)
        .field("tiltVertical", &StandardTiltController::tiltVertical)
        .field("action", &StandardTiltController::action)
        .field("sensitivity", &StandardTiltController::sensitivity)
        .field("normalizeDegrees", &StandardTiltController::normalizeDegrees);
}

void StandardTiltController::onEnable() {
    if (m_subscribed) return;
    m_subscribed = true;
    TH::On_Motion.subscribe(this, &StandardTiltController::localMotion);
}

void StandardTiltController::onDestroy() {
    if (!m_subscribed) return;
    m_subscribed = false;
    TH::On_Motion.unsubscribe(this, &StandardTiltController::localMotion);
}

// The tilt acts as a speed: the further the controller leans, the faster the object moves, for as
// long as it is held.
void StandardTiltController::localMotion(Motion& motion) {
    float roll = motion.currentOrientationEuler.z;
    // Brings angles above 180 to their negative equivalent, so 350 degrees counts as a slight tilt
    // of -10 and not as almost a full turn.
    if (roll > 180) roll -= 360;
    float pitch = motion.currentOrientationEuler.x;
    if (pitch > 180) pitch -= 360;
    if (!(normalizeDegrees > 0)) { // a tilt of 0 degrees would be a full move (division by 0)
        if (m_badRange.first(this))
            Log::error("StandardTiltController on \"" + name() + "\": normalizeDegrees must be above 0 (it is " +
                       std::to_string(normalizeDegrees) + ")");
        return;
    }
    // A tilt of normalizeDegrees gives 1, and there is no clamp, so leaning further gives more. A
    // roll of 350 with normalizeDegrees at 20 becomes -0.5.
    horizontal = roll / normalizeDegrees;
    vertical = pitch / normalizeDegrees;
    float dt = Time::delta();
    // The negative factor reverses the direction: with sensitivity 1 and a frame time of 0.02 it
    // is -2, which turns -0.5 into 1.
    horizontal = horizontal * (sensitivity * dt * -100);
    vertical = vertical * (sensitivity * dt * -100);
    actionVector3 = TactoUtilities::getControllerVector3(horizontal, vertical, tiltHorizontal, tiltVertical);
    applyControllerAction(transform(), action, actionVector3);
}

// ---- sticks and triggers -----------------------------------------------------------------

void StandardAxisController::Describe(ComponentType<StandardAxisController>& t) {
    t.field("control", &StandardAxisController::control)
        .field("axisHorizontal", &StandardAxisController::axisHorizontal)
        .field("axisVertical", &StandardAxisController::axisVertical)
        .field("action", &StandardAxisController::action)
        .field("sensitivity", &StandardAxisController::sensitivity);
}

void StandardAxisController::onEnable() {
    // The pointer doubles as the subscribed flag and remembers which event was chosen.
    if (m_subscribedTo) return;
    switch (control) {
    case TC::CONTROLLER_AXIS::LeftStick: m_subscribedTo = &TH::On_LeftStick; break;
    case TC::CONTROLLER_AXIS::RightStick: m_subscribedTo = &TH::On_RightStick; break;
    case TC::CONTROLLER_AXIS::DPad: m_subscribedTo = &TH::On_Dpad; break;
    case TC::CONTROLLER_AXIS::LeftTrigger: m_subscribedTo = &TH::On_LeftTrigger; break;
    case TC::CONTROLLER_AXIS::RightTrigger: m_subscribedTo = &TH::On_RightTrigger; break;
    // Leaves the pointer null for an unknown control, so onDestroy() has nothing to undo and a
    // later enable chooses again.
    default: return;
    }
    m_subscribedTo->subscribe(this, &StandardAxisController::localAxis);
}

void StandardAxisController::onDestroy() {
    if (!m_subscribedTo) return;
    // Uses the stored event, so the right one is released even if control has been changed in the
    // meantime.
    m_subscribedTo->unsubscribe(this, &StandardAxisController::localAxis);
    m_subscribedTo = nullptr;
}

void StandardAxisController::localAxis(ControllerAxis& axis) {
    float dt = Time::delta();
    // The axis value itself is the speed, not its change since the last event, so a stick held at
    // 0.5 keeps moving the object.
    horizontal = axis.axisValue.x * sensitivity * dt * 100;
    vertical = axis.axisValue.y * sensitivity * dt * 100;
    actionVector3 = TactoUtilities::getControllerVector3(horizontal, vertical, axisHorizontal, axisVertical);
    applyControllerAction(transform(), action, actionVector3);
}

// ---- custom d-pad ------------------------------------------------------------------------

void CustomDpadController::Describe(ComponentType<CustomDpadController>& t) {
    t.field("deadZone", &CustomDpadController::deadZone)
        .field("directionMode", &CustomDpadController::directionMode)
        .field("dpadMode", &CustomDpadController::dpadMode)
        .field("onLeft", &CustomDpadController::onLeft)
        .field("onRight", &CustomDpadController::onRight)
        .field("onUp", &CustomDpadController::onUp)
        .field("onDown", &CustomDpadController::onDown);
}

void CustomDpadController::onEnable() {
    if (m_subscribed) return;
    m_subscribed = true;
    TH::On_Touch.subscribe(this, &CustomDpadController::localAxis);
    // The reverse of the other pads' click mode: here a press is required, so press and release
    // must be followed to know when touches count.
    if (dpadMode == TC::REGISTER_MODE::RegisterOnlyWhenClicking) {
        m_clickSubscribed = true;
        TH::On_ClickStart.subscribe(this, &CustomDpadController::localClickStart);
        TH::On_ClickEnd.subscribe(this, &CustomDpadController::localClickEnd);
    }
}

void CustomDpadController::onDestroy() {
    if (!m_subscribed) return;
    m_subscribed = false;
    TH::On_Touch.unsubscribe(this, &CustomDpadController::localAxis);
    // Removes the click handlers only if onEnable() added them, whatever dpadMode says now.
    if (m_clickSubscribed) {
        m_clickSubscribed = false;
        TH::On_ClickStart.unsubscribe(this, &CustomDpadController::localClickStart);
        TH::On_ClickEnd.unsubscribe(this, &CustomDpadController::localClickEnd);
    }
}

void CustomDpadController::localClickStart(ButtonClick& c) {
    if (isTouchClick(c)) isClicking = true;
}
void CustomDpadController::localClickEnd(ButtonClick& c) {
    if (isTouchClick(c)) isClicking = false;
}

void CustomDpadController::localAxis(InputTouch& touch) {
    // In the other modes a plain touch is enough and isClicking is not consulted.
    if (dpadMode == TC::REGISTER_MODE::RegisterOnlyWhenClicking && !isClicking) return;
    float x = touch.currentTouchPosition.x, y = touch.currentTouchPosition.y;
    // Written as a negated comparison so that a NaN position is rejected as well.
    if (!(Vec2{x, y}.length() > deadZone)) return;
    // The signs choose one candidate per axis; which of them is invoked depends on the sizes
    // compared below. An x of 0 selects onLeft, but with a y beyond the dead zone only the
    // vertical list is invoked.
    const TouchHandler& H = x > 0 ? onRight : onLeft;
    const TouchHandler& V = y > 0 ? onUp : onDown;
    float ax = std::fabs(x), ay = std::fabs(y);
    if (directionMode == TC::DIRECTION_MODE::FourDirectionsOnly) {
        // The larger component wins, and a tie such as (0.5, 0.5) goes to the horizontal side.
        if (ax >= ay) H.invoke(touch);
        else V.invoke(touch);
        return;
    }
    if (ax >= ay) {
        H.invoke(touch);
        // The vertical list joins in unless x is at least twice y: (0.6, 0.2) is right only, while
        // (0.6, 0.4) is right and up.
        if (!(ax >= 2 * ay)) V.invoke(touch);
    } else if (ay >= 2 * ax) {
        // Mirrors the case above: (0.2, 0.6) is up only.
        V.invoke(touch);
    } else {
        // Left for a y that is larger than x but less than twice it: (0.3, 0.5) invokes both,
        // horizontal first.
        H.invoke(touch);
        V.invoke(touch);
    }
}
