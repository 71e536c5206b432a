// Stateless helpers of the controller layer.
#pragma once

#include "input/TactoConstants.h"

struct TactoUtilities {
    static float determineDistance(Vec2 original, Vec2 current);
    // d = current - original: vertical when |d.x| <= |d.y| (ties go vertical).
    static TactoConstants::SWIPE_TYPE determineSwipeType(const InputTouch& myTouch);
    // Adds (or subtracts, for the negative axes) each value to the named component.
    static Vec3 getControllerVector3(float horizontalMovement, float verticalMovement,
                                     TactoConstants::AXIS horizontalAxis,
                                     TactoConstants::AXIS verticalAxis);
    // Vector equality of the controller layer: squared distance below 1e-10.
    static bool equals(Vec2 a, Vec2 b) { return math::approxEqual(a, b); }
    static bool equals(Vec3 a, Vec3 b) { return math::approxEqual(a, b); }
};
