#include "game/Ball.h"

#include "host/time/Time.h"

void Ball::LaunchBall(Transform* target, float travelTime) {
    stopAllRoutines();
    if (!isActiveAndEnabled()) return; // routines only run on a live ball
    startRoutine(Launch(target, travelTime));
}

Routine Ball::Launch(Ref<Transform> target, float travelTime) {
    if (!target || !(travelTime > 0)) co_return;
    float timer = 0;
    // Taken once: a target that moves later is not followed.
    const Vec3 startPos = transform().position();
    const Vec3 toTarget = target->position() - startPos;
    // Fifty steps of 0.02 s sum to a hair under 1 s in floats; without the tolerance
    // that would add a step to the flight and land the ball a step late.
    const float end = travelTime - 1e-4f * Time::fixedDelta();
    while (timer < end) {
        float u = timer / travelTime;
        transform().setPosition(startPos + toTarget * u + Vec3::up() * (flightPath.evaluate(u) * amplitude));
        timer += Time::fixedDelta();
        co_await nextPhysicsStep();
    }
}

BS_COMPONENT(Ball)
