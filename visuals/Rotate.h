// Rotate: spins its object about its own up direction, `speed` degrees per second.
#pragma once

#include "host/scene/Scene.h"

class Rotate : public Behaviour {
public:
    float speed = 0;
    void onPhysicsStep() override;
    static void Describe(ComponentType<Rotate>& t) { t.field("speed", &Rotate::speed); }
};

// CameraMovement: drifts its object along its right direction every frame.
class CameraMovement : public Behaviour {
public:
    float speed = 0;
    float lerpSpeed = 0;
    void onFrame() override;
    static void Describe(ComponentType<CameraMovement>& t) {
        t.field("speed", &CameraMovement::speed).field("lerpSpeed", &CameraMovement::lerpSpeed);
    }
};
