#include "input/TactoUtilities.h"

#include <cmath>

using TC = TactoConstants;

float TactoUtilities::determineDistance(Vec2 original, Vec2 current) {
    return math::distance(original, current);
}

TC::SWIPE_TYPE TactoUtilities::determineSwipeType(const InputTouch& t) {
    Vec2 d = t.currentTouchPosition - t.originalTouchPosition;
    if (std::fabs(d.x) <= std::fabs(d.y)) return d.y > 0 ? TC::SWIPE_TYPE::Up : TC::SWIPE_TYPE::Down;
    return d.x > 0 ? TC::SWIPE_TYPE::Right : TC::SWIPE_TYPE::Left;
}

static void addTo(Vec3& v, float amount, TC::AXIS axis) {
    switch (axis) {
    case TC::AXIS::XAxis: v.x += amount; break;
    case TC::AXIS::YAxis: v.y += amount; break;
    case TC::AXIS::ZAxis: v.z += amount; break;
    case TC::AXIS::NegativeXAxis: v.x -= amount; break;
    case TC::AXIS::NegativeYAxis: v.y -= amount; break;
    case TC::AXIS::NegativeZAxis: v.z -= amount; break;
    default: break;
    }
}

Vec3 TactoUtilities::getControllerVector3(float h, float v, TC::AXIS ha, TC::AXIS va) {
    Vec3 r;
    addTo(r, h, ha);
    addTo(r, v, va);
    return r;
}
