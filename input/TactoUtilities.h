// Stateless helpers of the controller layer.
#pragma once

#include "input/TactoConstants.h"

class SceneObject;
class Transform;
struct RaycastHit;

struct TactoUtilities {
    static float determineDistance(Vec2 original, Vec2 current);
    // d = current - original: vertical when |d.x| <= |d.y| (ties go vertical).
    static TactoConstants::SWIPE_TYPE determineSwipeType(const InputTouch& myTouch);
    // Adds (or subtracts, for the negative axes) each value to the named component.
    static Vec3 getControllerVector3(float horizontalMovement, float verticalMovement,
                                     TactoConstants::AXIS horizontalAxis,
                                     TactoConstants::AXIS verticalAxis);
    // The one routine through which pointers call receivers (StandardBaseReceiver):
    //   hoverExit:           HoverExit(lastRayHit) on every receiver of lastHitObject;
    //   then hover/hoverEnter: Hover and then HoverEnter (hit point of rayHit) on every
    //                        receiver of the hit object, both on one receiver before the
    //                        next.
    // Receivers are those on the object itself (not its children), in component order,
    // enabled or not. The receivers are gathered before the first call, so a receiver
    // that adds or destroys components during a call changes nothing in this dispatch;
    // a receiver (or object) destroyed meanwhile, or already being destroyed, is skipped.
    static void notifyEvents(const RaycastHit& rayHit, Vec3 lastRayHit, SceneObject* lastHitObject,
                             bool hover, bool hoverEnter, bool hoverExit, Transform& pointer);

    // Vector equality of the controller layer: squared distance below 1e-10.
    static bool equals(Vec2 a, Vec2 b) { return math::approxEqual(a, b); }
    static bool equals(Vec3 a, Vec3 b) { return math::approxEqual(a, b); }
};
