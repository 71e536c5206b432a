// Deactivates its own object a fixed time after it was enabled (counted in physics
// steps), which hands a pooled object back after a set lifetime.
#pragma once

#include "host/scene/Scene.h"

class DisableOnTime : public Behaviour {
public:
    float disableTime = 0;

    void onEnable() override { disableTimer = 0; }
    void onPhysicsStep() override;

    static void Describe(ComponentType<DisableOnTime>& t) { t.field("disableTime", &DisableOnTime::disableTime); }

private:
    float disableTimer = 0;
};
