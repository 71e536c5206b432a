// Picking up at a distance: pressing the grab button while a pointer's ray rests on the
// object fixes it to that ray at the distance where it was hit (keeping its offset from
// the hit point); it then follows the controller, its distance can be pushed and pulled
// with the touchpad (click plus up/down), it turns by swiping or by rolling the
// controller, and on release it is dropped or thrown with the velocity it had over the
// last frames.
//
// States: idle -> armed (press while hovering) -> carrying (the next Hover: the distance
// is measured once per grab) -> idle on the release (drop or throw), on a contact when
// collisionsBreakGrab is on, or when the carrying pointer is destroyed. While carrying,
// the object follows the pointer even after the ray has left it.
//
// Carrying runs in the physics step: the object's body (if any) is held still there and
// given the throw velocity on release. The position history for the throw is kept in
// the frame hook, carried or not. A release in a frame of zero length throws nothing.
//
// The controller's roll is compared with its roll at the press through the shortest
// turn, so crossing 0/360 does not spin the object round. Each grab raises OnGrab and
// each release OnRelease (with the velocity given), for traces and scene logic.
#pragma once

#include <string>

#include "host/core/Event.h"
#include "input/StandardBaseMovement.h"
#include "input/TactoConstants.h"
#include "pointers/StandardBaseReceiver.h"

class RigidBody;
struct InputTouch;
struct ButtonClick;

class StandardGrabReceiver : public StandardBaseReceiver {
  public:
    TactoConstants::BUTTON_CONDITION grabCondtion =
        TactoConstants::BUTTON_CONDITION::GearVRTriggerPressed;
    TactoConstants::DROP_MODE dropCondition = TactoConstants::DROP_MODE::Drop;
    float throwSensitivity = 1.0f;
    bool blockMovementWhenGrabbing = false;
    Ref<StandardBaseMovement> movementObject;
    bool forceDepthToDistance = false;
    float forcedDistance = 1.0f;
    bool allowClickForDepth = false;
    float clickDeadzone = 0.4f;
    float clickSensitivity = 1.0f;
    float minDepthDistance = 0.5f;
    float maxDepthDistance = 20.0f;
    bool allowSwipeForRotation = false;
    float swipeXSensitivity = 1.0f;
    float swipeYSensitivity = 1.0f;
    bool collisionsBreakGrab = false;
    bool lockXPosition = false, lockYPosition = false, lockZPosition = false;
    bool lockXRotation = false, lockYRotation = false, lockZRotation = false;
    TactoConstants::ROTATION_MODE twistMode = TactoConstants::ROTATION_MODE::None;
    float twistSensitivity = 1.0f;

    // State.
    Ref<RigidBody> myRigidbody;
    bool clicking = false;
    bool padClick = false;
    bool hovering = false;
    bool grabMode = false;
    float currentDistance = 0.0f;
    bool previousClicking = false;
    Vec3 initialPosition;
    Vec3 temp;
    Quat initialRotation;
    Vec2 lastTouch;
    float clickDelta = 0.0f;
    Vec2 swipeDelta;
    float initialTwist = 0.0f;
    Ref<Transform> laserTransform;
    Vec3 lastFramePosition, twoFramesAgoPosition, threeFramesAgoPosition;
    Vec3 lastHitPosition;
    Vec3 initialOffset;

    // The carried object's path, its position and the carrying distance.
    static inline Event<const std::string&, Vec3, float> OnGrab{"StandardGrabReceiver.OnGrab"};
    // The released object's path, its position and the velocity it was given (zero for
    // a drop, or when it has no body).
    static inline Event<const std::string&, Vec3, Vec3> OnRelease{"StandardGrabReceiver.OnRelease"};

    void localTouchStart(InputTouch& touch);
    void localTouch(InputTouch& touch);
    void localTouchEnd(InputTouch& touch);
    void clickStart(ButtonClick& button);
    void clickEnd(ButtonClick& button);

    void Hover(Vec3 hitPosition, Transform& pointerTransform) override;
    void HoverEnter(Vec3, Transform&) override {}
    void HoverExit(Vec3, Transform&) override { hovering = false; }

    // The throw velocity for the current history, frame step `dt` (zero when dt is not
    // a positive finite step).
    Vec3 throwVelocity(float dt) const;

    void onEnable() override;
    void onPhysicsStep() override;
    void onFrame() override;
    void onContactBegin(const Collision& c) override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardGrabReceiver>& t);

  private:
    bool matches(const ButtonClick& b) const;
    // Ends the grab; `v` is the velocity given to the body (if any); angular is zeroed.
    void endGrab(Vec3 v);
    void report(uint32_t bit, const std::string& text);

    bool m_subscribed = false;
    uint32_t m_reported = 0;
};
