/*
 * Moves the chosen object to a hovered point when the teleport condition allows it. Hub handlers
 * keep track of whether the condition is held or was just released, and Hover checks and stores
 * the hit point. In AlwaysShowLaser mode Hover itself makes the jump; in the other mode the frame
 * hook switches the laser and jumps on release. Both ways go through the same lockout and the same
 * teleport step.
 */
#include "pointers/StandardTeleportReceiver.h"

#include <cmath>

#include "host/core/Log.h"
#include "host/time/Time.h"
#include "input/TactoHelper.h"
#include "input/TactoUtilities.h"

using TC = TactoConstants;
using TH = TactoHelper;
using R = StandardTeleportReceiver;

BS_COMPONENT(StandardTeleportReceiver)

namespace {
// One bit per fault, kept in m_reported: after BadHit (1) and NoLaser (4) the mask is 5, and
// NoObject (2) can still be logged.
enum : uint32_t { BadHit = 1u << 0, NoObject = 1u << 1, NoLaser = 1u << 2 };

// NOT_VALID is refused along with non-finite points because onFrame reads it as no point hovered
// in this frame.
bool validPoint(Vec3 p) {
    return math::isFinite(p) && !TactoUtilities::equals(p, TC::NOT_VALID);
}
} // namespace

void R::Describe(ComponentType<R>& t) {
    t.field("teleportCondition", &R::teleportCondition)
        .field("teleportMode", &R::teleportMode)
        .field("teleportObject", &R::teleportObject)
        .field("laser", &R::laser)
        .field("yAxisOffset", &R::yAxisOffset)
        .field("timeLockout", &R::timeLockout);
}

void R::onEnable() {
    // Once: the object may be switched off and on, and a second pair would latch twice.
    if (m_subscribed != Pair::None) return;
    // Read only at the first enabling; changing between touch and button conditions later does not
    // swap the handlers.
    if (teleportCondition == TC::ACTION_CONDITION::TouchpadTouched) {
        TH::On_Touch.subscribe(this, &R::localTouch);
        TH::On_TouchEnd.subscribe(this, &R::localTouchEnd);
        m_subscribed = Pair::Touch;
    } else {
        TH::On_ClickEnd.subscribe(this, &R::clickEnd);
        TH::On_Click.subscribe(this, &R::click);
        m_subscribed = Pair::Click;
    }
}

void R::onDestroy() {
    // The pair that was subscribed, not the one the condition names now.
    if (m_subscribed == Pair::Touch) {
        TH::On_Touch.unsubscribe(this, &R::localTouch);
        TH::On_TouchEnd.unsubscribe(this, &R::localTouchEnd);
    } else if (m_subscribed == Pair::Click) {
        TH::On_ClickEnd.unsubscribe(this, &R::clickEnd);
        TH::On_Click.unsubscribe(this, &R::click);
    }
    m_subscribed = Pair::None;
}

void R::localTouch(InputTouch& touch) {
    touchPos = touch.currentTouchPosition;
}

void R::localTouchEnd(InputTouch&) {
    touchPos = TC::NOT_TOUCHING;
    stoppedTouching = true;
}

bool R::matches(const ButtonClick& b) const {
    return static_cast<int>(b.button) == static_cast<int>(teleportCondition);
}

void R::click(ButtonClick& b) {
    // Unlike the stopped flags, this is not cleared by the frame hook: it holds from the first
    // matching click until clickEnd.
    if (matches(b)) clicking = true;
}

void R::clickEnd(ButtonClick& b) {
    if (!matches(b)) return;
    clicking = false;
    stoppedClicking = true;
}

bool R::conditionsMet() const {
    if (teleportCondition == TC::ACTION_CONDITION::TouchpadTouched)
        return !TactoUtilities::equals(touchPos, TC::NOT_TOUCHING);
    return clicking;
}

bool R::lockoutOver() const {
    // The comparison is strict: with timeLockout 2 and a jump at 10 s, a try at exactly 12 s is
    // refused and one just after it passes.
    return Time::now() - lastTeleport > timeLockout;
}

void R::report(uint32_t bit, const std::string& text) {
    if (m_reported & bit) return;
    m_reported |= bit;
    Log::error("StandardTeleportReceiver on \"" + transform().path() + "\": " + text);
}

void R::teleport(Vec3 to) {
    SceneObject* o = teleportObject.get();
    // An object still reachable but already being destroyed counts as destroyed, which is why a
    // non-null o picks the first message.
    if (!o || o->isBeingDestroyed()) {
        report(NoObject,
               teleportObject.wasDestroyed() || o
                   ? "its teleportObject has been destroyed, so nothing is moved"
                   : "no teleportObject is set, so nothing is moved (set it to the player's rig)");
        return;
    }
    // Set only once there is an object to move, so a failed attempt does not start the lockout.
    lastTeleport = static_cast<float>(Time::now());
    o->transform().setPosition(to);
    if (OnTeleport.wanted()) OnTeleport.raise(o->transform().path(), to);
}

void R::Hover(Vec3 hitPosition, Transform&) {
    if (!validPoint(hitPosition)) {
        // Not recorded either: a release in this frame then finds no hovered point.
        report(BadHit, "a pointer reported a hit point that is not valid; it is ignored");
        return;
    }
    // If several pointers hover in one frame, the last valid point is the one a release uses.
    lastHitPosition = hitPosition;
    if (teleportMode != TC::TELEPORT_MODE::AlwaysShowLaser) return;
    if (conditionsMet() && lockoutOver())
        teleport({hitPosition.x, hitPosition.y + yAxisOffset, hitPosition.z});
}

void R::onFrame() {
    if (teleportMode == TC::TELEPORT_MODE::ShowLaserOnConditionStart) {
        const bool touchMode = teleportCondition == TC::ACTION_CONDITION::TouchpadTouched;
        const bool held =
            touchMode ? !TactoUtilities::equals(touchPos, TC::NOT_TOUCHING) : clicking;
        const bool released = touchMode ? stoppedTouching : stoppedClicking;
        // The laser is told its state on every frame, not just when the condition changes.
        if (StandardBaseLaser* l = laser.get()) {
            if (held)
                l->TurnOnLaserAndReticle();
            else
                l->TurnOffLaserAndReticle();
        } else {
            report(NoLaser,
                   laser.wasDestroyed()
                       ? "its laser has been destroyed, so the pointer's laser is not switched"
                       : "no laser is set for ShowLaserOnConditionStart, so the pointer's laser is "
                         "not switched (set it to the curved laser pointer)");
        }
        // A release without a hovered point, or during the lockout, is dropped and not kept for
        // later, as the flags are cleared below.
        if (released && !TactoUtilities::equals(lastHitPosition, TC::NOT_VALID) && lockoutOver()) {
            // Raises the stored point in place, which is fine because it is reset at the end of
            // this hook: a hit at y 1.0 with an offset of 0.5 lands at 1.5.
            lastHitPosition.y += yAxisOffset;
            teleport(lastHitPosition);
        }
    }
    // Cleared in both modes, so a release made in AlwaysShowLaser mode cannot trigger a jump after
    // a switch to the other mode.
    stoppedClicking = false;
    stoppedTouching = false;
    lastHitPosition = TC::NOT_VALID;
}
