// A falling orb: moves down with the sampler's clock (so it stands still while the
// sampler is paused) and returns itself to the pool below `disableHeight`.
#pragma once

#include "host/render/TrailRenderer.h"
#include "host/scene/Scene.h"

class Orb : public Behaviour {
public:
    float speed = 0; // world units per second, set at each drop

    void AudioUpdate(float audioTime, float deltaTime);

    void onFirstFrame() override;
    void onEnable() override;
    void onDisable() override;

    static void Describe(ComponentType<Orb>& t) { t.field("speed", &Orb::speed); }

private:
    float disableHeight = -2;
    Ref<TrailRenderer> trail;
};
