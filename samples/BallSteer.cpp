/*
 * Corrects the marker and then pushes the ball toward it, once per physics step. The order
 * matters: the marker is limited and written back first, so the force aims at the corrected spot,
 * not at where the controllers left it.
 */
#include "samples/BallSteer.h"

#include <algorithm>

#include "host/physics/RigidBody.h"
#include "host/scene/SceneObject.h"

BS_COMPONENT(BallSteer)

void BallSteer::Describe(ComponentType<BallSteer>& t) {
    t.field("target", &BallSteer::target)
        .field("pull", &BallSteer::pull)
        .field("damping", &BallSteer::damping)
        .field("maxAcceleration", &BallSteer::maxAcceleration)
        .field("leash", &BallSteer::leash)
        .field("arenaCentre", &BallSteer::arenaCentre)
        .field("arenaHalfSize", &BallSteer::arenaHalfSize)
        .field("markerHeight", &BallSteer::markerHeight);
}

Vec3 BallSteer::keepMarker(Vec3 marker, Vec3 ball) const {
    // A NaN would pass through the limits below and end up in the force on the body.
    if (!math::isFinite(marker)) marker = ball;
    Vec3 offset{marker.x - ball.x, 0, marker.z - ball.z};
    const float d = offset.length();
    if (d > leash && d > 0) offset = offset * (std::max(leash, 0.0f) / d);
    Vec3 m{ball.x + offset.x, markerHeight, ball.z + offset.z};
    // Applied after the leash, so the arena wins: with the ball at x 5, a leash of 2.5 and an
    // arena edge at 6, a marker at 9 comes to 7.5, then 6.
    m.x = std::clamp(m.x, arenaCentre.x - arenaHalfSize.x, arenaCentre.x + arenaHalfSize.x);
    m.z = std::clamp(m.z, arenaCentre.z - arenaHalfSize.y, arenaCentre.z + arenaHalfSize.y);
    return m;
}

Vec3 BallSteer::acceleration(Vec3 marker, Vec3 ball, Vec3 velocity) const {
    Vec3 a{(marker.x - ball.x) * pull - velocity.x * damping, 0, (marker.z - ball.z) * pull - velocity.z * damping};
    const float len = a.length();
    // Scaling keeps the direction: 15 m/s^2 under a limit of 12 is multiplied by 0.8.
    if (len > maxAcceleration && len > 0) a = a * (maxAcceleration / len);
    return a;
}

void BallSteer::onPhysicsStep() {
    Transform* marker = target.get();
    auto* body = object().getComponent<RigidBody>();
    if (!marker || !body) return;
    const Vec3 ball = body->position();
    const Vec3 m = keepMarker(marker->position(), ball);
    marker->setPosition(m);
    const Vec3 a = acceleration(m, ball, body->velocity());
    if (a.length() > 0) {
        body->wakeUp();
        body->addForce(a, ForceMode::Acceleration);
    }
}
