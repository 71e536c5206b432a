/*
 * Carries an object along a pointer's ray and lets it go with a chosen velocity. Button and touch
 * events only record state: clickStart arms the grab and stores the starting pose, the next Hover
 * turns it into a carry, and localTouch leaves depth and swipe amounts behind. onPhysicsStep
 * consumes that state and is what moves the object. onFrame keeps the position history from which
 * clickEnd computes the throw. The three flags clicking, grabMode and previousClicking are cleared
 * together whenever a carry ends.
 */
#include "pointers/StandardGrabReceiver.h"

#include <cmath>

#include "host/core/Log.h"
#include "host/physics/RigidBody.h"
#include "host/time/Time.h"
#include "input/TactoHelper.h"

using TC = TactoConstants;
using TH = TactoHelper;
using G = StandardGrabReceiver;

BS_COMPONENT(StandardGrabReceiver)

namespace {
// Bits of m_reported, one for each message. The mask is not cleared, so a component logs each of
// them at most once.
enum : uint32_t { PointerGone = 1u << 0, DestroyedWhileHeld = 1u << 1 };

// An angle difference in degrees brought into [-180, 180): the shortest turn.
float wrap180(float d) {
    if (!std::isfinite(d)) return 0.0f;
    // A difference of 350 gives repeat(530, 360) - 180 = -10, and exactly 180 comes out as -180.
    // Non-finite input has been turned into no turn at all above.
    return math::repeat(d + 180.0f, 360.0f) - 180.0f;
}
} // namespace

void G::Describe(ComponentType<G>& t) {
    t.field("grabCondtion", &G::grabCondtion)
        .field("dropCondition", &G::dropCondition)
        .field("throwSensitivity", &G::throwSensitivity)
        .field("blockMovementWhenGrabbing", &G::blockMovementWhenGrabbing)
        .field("movementObject", &G::movementObject)
        .field("forceDepthToDistance", &G::forceDepthToDistance)
        .field("forcedDistance", &G::forcedDistance)
        .field("allowClickForDepth", &G::allowClickForDepth)
        .field("clickDeadzone", &G::clickDeadzone)
        .field("clickSensitivity", &G::clickSensitivity)
        .field("minDepthDistance", &G::minDepthDistance)
        .field("maxDepthDistance", &G::maxDepthDistance)
        .field("allowSwipeForRotation", &G::allowSwipeForRotation)
        .field("swipeXSensitivity", &G::swipeXSensitivity)
        .field("swipeYSensitivity", &G::swipeYSensitivity)
        .field("collisionsBreakGrab", &G::collisionsBreakGrab)
        .field("lockXPosition", &G::lockXPosition)
        .field("lockYPosition", &G::lockYPosition)
        .field("lockZPosition", &G::lockZPosition)
        .field("lockXRotation", &G::lockXRotation)
        .field("lockYRotation", &G::lockYRotation)
        .field("lockZRotation", &G::lockZRotation)
        .field("twistMode", &G::twistMode)
        .field("twistSensitivity", &G::twistSensitivity);
}

void G::onEnable() {
    // Enabling again must not subscribe the handlers twice, as they are removed only in onDestroy.
    // The body is looked up afresh on every enable.
    if (!m_subscribed) {
        TH::On_Touch.subscribe(this, &G::localTouch);
        TH::On_TouchEnd.subscribe(this, &G::localTouchEnd);
        TH::On_TouchStart.subscribe(this, &G::localTouchStart);
        TH::On_ClickStart.subscribe(this, &G::clickStart);
        TH::On_ClickEnd.subscribe(this, &G::clickEnd);
        m_subscribed = true;
    }
    myRigidbody = getComponent<RigidBody>();
}

void G::onDestroy() {
    if (m_subscribed) {
        TH::On_Touch.unsubscribe(this, &G::localTouch);
        TH::On_TouchEnd.unsubscribe(this, &G::localTouchEnd);
        TH::On_TouchStart.unsubscribe(this, &G::localTouchStart);
        TH::On_ClickStart.unsubscribe(this, &G::clickStart);
        TH::On_ClickEnd.unsubscribe(this, &G::clickEnd);
        m_subscribed = false;
    }
    if (grabMode) {
        report(DestroyedWhileHeld, "the object was destroyed while it was held; the grab ends");
        // A swipe may have blocked the player's locomotion; it must not stay blocked.
        if (blockMovementWhenGrabbing)
            if (StandardBaseMovement* m = movementObject.get()) m->unblockMovement();
    }
    previousClicking = clicking = grabMode = false;
    laserTransform = nullptr;
}

void G::report(uint32_t bit, const std::string& text) {
    if (m_reported & bit) return;
    m_reported |= bit;
    Log::error("StandardGrabReceiver on \"" + transform().path() + "\": " + text);
}

// Compares two different enums by number, so a button and the condition meant to match it must
// keep equal values.
bool G::matches(const ButtonClick& b) const {
    return static_cast<int>(b.button) == static_cast<int>(grabCondtion);
}

// Turns an armed press into a carry. While the button is held, the latest pointer to hover becomes
// the carrier, but the distance is measured only once, as previousClicking then stays set until
// the grab ends. `began` is read before grabMode changes, so OnGrab is raised once per carry,
// after the distance is known.
void G::Hover(Vec3 hitPosition, Transform& pointerTransform) {
    hovering = true;
    lastHitPosition = hitPosition;
    if (!clicking) return;
    laserTransform = &pointerTransform;
    const bool began = !grabMode;
    grabMode = true;
    if (!previousClicking) {
        currentDistance = math::distance(pointerTransform.position(), hitPosition);
        previousClicking = true;
    }
    if (began && OnGrab.wanted())
        OnGrab.raise(transform().path(), transform().position(), currentDistance);
}

void G::clickStart(ButtonClick& b) {
    if (matches(b) && hovering) {
        clicking = true;
        // Keeps the object from jumping so that its centre sits on the ray. An object at (0, 1, 5)
        // hit at (0, 1.2, 4.5) gets the offset (0, -0.2, 0.5); adding that to the same ray point
        // gives (0, 1, 5) again.
        initialOffset = transform().position() - lastHitPosition;
        initialPosition = transform().position();
        initialRotation = transform().localRotation();
        if (Transform* lt = laserTransform.get()) initialTwist = lt->localEulerAngles().z;
    }
    // The pad click is tracked whatever button grabs. The amount starts at zero, so depth changes
    // only once localTouch has seen where the finger is.
    if (b.button == TC::CONTROLLER_BUTTON::GearVRTouchClick) {
        clickDelta = 0;
        padClick = true;
    }
}

// Divides the recorded movement by the time it took. At dt 0.02, a last step of 0.1 gives 5 units
// per second; if the step before it was 0.06, the two-frame average is 0.16 / 0.04 = 4.
// throwSensitivity then scales the result.
Vec3 G::throwVelocity(float dt) const {
    // A frame of no length has no speed to give (and must not make infinities).
    if (!(dt > 0) || !std::isfinite(dt)) return {};
    switch (dropCondition) {
    case TC::DROP_MODE::ThrowLatestVelocity:
        return (lastFramePosition - twoFramesAgoPosition) / dt * throwSensitivity;
    case TC::DROP_MODE::ThrowAvgLastTwoFrames:
        return (lastFramePosition - threeFramesAgoPosition) / (2 * dt) * throwSensitivity;
    case TC::DROP_MODE::Drop:
    default:
        return {};
    }
}

void G::endGrab(Vec3 v) {
    previousClicking = clicking = grabMode = false;
    if (RigidBody* rb = myRigidbody.get()) {
        rb->setVelocity(v);
        rb->setAngularVelocity({});
    } else {
        // Without a body no velocity is applied, so listeners of OnRelease are told zero and not
        // the computed throw.
        v = {};
    }
    if (OnRelease.wanted()) OnRelease.raise(transform().path(), transform().position(), v);
}

void G::clickEnd(ButtonClick& b) {
    if (matches(b)) {
        if (grabMode) endGrab(throwVelocity(Time::delta()));
        // A press that never turned into a carry (no Hover came while the button was
        // held) is over with its release: the next Hover must not pick the object up
        // with no button held.
        else
            clicking = false;
    }
    if (b.button == TC::CONTROLLER_BUTTON::GearVRTouchClick) {
        clickDelta = 0;
        padClick = false;
    }
}

void G::localTouchStart(InputTouch& touch) {
    // Starts the swipe at the touch-down point; otherwise the first difference would span the gap
    // from where the last touch ended.
    lastTouch = touch.currentTouchPosition;
    swipeDelta = {};
}

void G::localTouch(InputTouch& touch) {
    const Vec2 p = touch.currentTouchPosition;
    if (allowSwipeForRotation) {
        // Holds the movement since the previous touch event only, not since touch-down.
        swipeDelta = p - lastTouch;
        lastTouch = p;
        if (grabMode && blockMovementWhenGrabbing)
            if (StandardBaseMovement* m = movementObject.get()) m->blockMovement();
    }
    if (padClick && allowClickForDepth) {
        clickDelta = 0;
        // Depth needs a finger outside the dead zone and at least as far up or down as sideways.
        // With the defaults (0.2, 0.7) pushes the object away by 1 per physics step, while (0.6,
        // 0.5) does nothing.
        if (std::sqrt(p.x * p.x + p.y * p.y) > clickDeadzone && std::fabs(p.y) >= std::fabs(p.x))
            clickDelta = p.y > 0 ? clickSensitivity : -clickSensitivity;
    }
}

void G::localTouchEnd(InputTouch&) {
    clickDelta = 0;
    swipeDelta = {};
    // Unblocks whether or not a grab is under way, so lifting the finger gives movement back even
    // while the object is still carried.
    if (blockMovementWhenGrabbing)
        if (StandardBaseMovement* m = movementObject.get()) m->unblockMovement();
}

void G::onPhysicsStep() {
    if (!grabMode) return;
    Transform* lt = laserTransform.get();
    // The reference may still resolve while its transform is being torn down, so both cases end
    // the grab before the transform is read.
    if (!lt || lt->isBeingDestroyed()) {
        // The pointer that carried the object is gone: let go where it is.
        report(PointerGone, "the pointer carrying the object was destroyed; the object is dropped");
        endGrab({});
        laserTransform = nullptr;
        return;
    }
    Transform& t = transform();
    // Limits apply only while the pad is clicked. An object picked up at 30 stays at 30 until
    // then, and drops to the default maximum of 20 on the first step with the pad down.
    if (padClick) {
        currentDistance += clickDelta;
        if (currentDistance > maxDepthDistance)
            currentDistance = maxDepthDistance;
        else if (currentDistance < minDepthDistance)
            currentDistance = minDepthDistance;
    }
    // Comes after the pad adjustment and so overrides it.
    if (forceDepthToDistance) currentDistance = forcedDistance;
    t.setPosition(lt->position() + lt->forward() * currentDistance + initialOffset);
    // Position is set directly here, so any velocity gained from gravity or contacts is cleared on
    // each step; it would otherwise build up and pull against the carry.
    if (RigidBody* rb = myRigidbody.get()) {
        rb->setVelocity({});
        rb->setAngularVelocity({});
    }

    temp = t.position();
    const Vec3 held = initialPosition + initialOffset;
    if (lockXPosition) temp.x = held.x;
    if (lockYPosition) temp.y = held.y;
    if (lockZPosition) temp.z = held.z;
    t.setPosition(temp);

    if (twistMode != TC::ROTATION_MODE::None) {
        temp = t.localEulerAngles();
        // A roll of 10 at the press and 350 now gives -340, which wraps to 20 degrees and not
        // almost a full turn. The result replaces the chosen local angle; it is not added to it.
        const float twist = wrap180(initialTwist - lt->localEulerAngles().z) * twistSensitivity;
        if (twistMode == TC::ROTATION_MODE::TwistLocalXAxis)
            temp.x = twist;
        else if (twistMode == TC::ROTATION_MODE::TwistLocalYAxis)
            temp.y = twist;
        else if (twistMode == TC::ROTATION_MODE::TwistLocalZAxis)
            temp.z = twist;
        t.setLocalEulerAngles(temp);
    }

    if (allowSwipeForRotation && !TactoUtilities::equals(swipeDelta, Vec2{})) {
        temp = t.localEulerAngles();
        // Moving up or down the pad turns about x, moving sideways about y. A difference of 0.02
        // at sensitivity 1 turns the object by 2 degrees in a step.
        temp.x += swipeDelta.y * swipeYSensitivity * 100;
        temp.y += swipeDelta.x * swipeXSensitivity * 100;
        t.setLocalEulerAngles(temp);
    }

    // Must stay after twist and swipe: a locked axis is put back to its local angle at the press,
    // whatever those two have just written.
    if (lockXRotation || lockYRotation || lockZRotation) {
        temp = t.localEulerAngles();
        const Vec3 r0 = math::toEuler(initialRotation);
        if (lockXRotation) temp.x = r0.x;
        if (lockYRotation) temp.y = r0.y;
        if (lockZRotation) temp.z = r0.z;
        t.setLocalEulerAngles(temp);
    }
}

void G::onFrame() {
    // The oldest entry is written first; in the reverse order all three would end up holding the
    // current position and a throw would have no speed.
    threeFramesAgoPosition = twoFramesAgoPosition;
    twoFramesAgoPosition = lastFramePosition;
    lastFramePosition = transform().position();
}

void G::onContactBegin(const Collision&) {
    // Only a grab under way is broken; a free object (one thrown, say) keeps its flight.
    if (!collisionsBreakGrab || !(grabMode || clicking)) return;
    // Clearing `clicking` too means that a button still held does not pick the object up again at
    // the next Hover; it takes a new press.
    previousClicking = clicking = grabMode = false;
    if (RigidBody* rb = myRigidbody.get()) {
        rb->setVelocity({});
        rb->setAngularVelocity({});
    }
    if (OnRelease.wanted()) OnRelease.raise(transform().path(), transform().position(), Vec3{});
}
