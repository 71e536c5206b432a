// A launched ball: follows a straight line to its target plus `flightPath` x `amplitude`
// as height, over exactly the travel time, then is left to the physics world.
#pragma once

#include "host/render/Curve.h"
#include "host/render/RenderFields.h"
#include "host/scene/Scene.h"

class Ball : public Behaviour {
public:
    Curve flightPath;
    float amplitude = 1;

    // Abandons a flight in progress and starts this one from where the ball is now.
    void LaunchBall(Transform* target, float travelTime);

    static void Describe(ComponentType<Ball>& t) {
        t.field("flightPath", &Ball::flightPath).field("amplitude", &Ball::amplitude);
    }

private:
    Routine Launch(Ref<Transform> target, float travelTime);
};
