// BallSteer: rolls its object's rigid body after `target`, a marker on the floor that the
// locomotion controllers move (the touch d-pad under the thumb). Each physics step the
// body is accelerated toward the marker in the horizontal plane, like a spring with
// damping, so the ball rolls there and still falls, bounces and hits walls as physics
// has it. The marker is kept at `markerHeight`, within `leash` metres of the ball (it
// cannot run away from a ball stuck against a wall) and inside the arena.
#pragma once

#include "host/math/Math.h"
#include "host/scene/Scene.h"

class BallSteer : public Behaviour {
public:
    Ref<Transform> target;
    float pull = 6;              // acceleration per metre between the ball and the marker (1/s^2)
    float damping = 2.5f;        // acceleration against the ball's own horizontal speed (1/s)
    float maxAcceleration = 12;  // m/s^2
    float leash = 2.5f;          // m
    Vec3 arenaCentre;
    Vec2 arenaHalfSize{6, 6};    // x and z half-extents the marker stays inside
    float markerHeight = 0.02f;

    // Where the marker may be for a ball at `ball`: on the floor, on the leash, in the arena.
    Vec3 keepMarker(Vec3 marker, Vec3 ball) const;
    // The acceleration for a ball at `ball` moving at `velocity` toward `marker`.
    Vec3 acceleration(Vec3 marker, Vec3 ball, Vec3 velocity) const;

    void onPhysicsStep() override;
    static void Describe(ComponentType<BallSteer>& t);
};
