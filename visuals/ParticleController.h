// ParticleController: restarts its particle emitters every `updateRate` + 1 physics steps.
#pragma once

#include "host/render/ParticleEmitter.h"
#include "host/scene/Scene.h"

class ParticleController : public Behaviour {
public:
    std::vector<Ref<ParticleEmitter>> particleSystems;
    int updateRate = 0;

    int counter() const { return updateCounter; }
    void onPhysicsStep() override;
    static void Describe(ComponentType<ParticleController>& t);

private:
    int updateCounter = 0;
};

// ParticleFrequencyEmitter: emits a burst of particles whose size a scene-bound action
// list supplies (a beat listener's value): Emit(2.9) emits 2.
class ParticleFrequencyEmitter : public Behaviour {
public:
    static constexpr int kMaxBurst = 10000; // larger requests are capped here
    void Emit(float val);
    void onCreate() override;
    static void Describe(ComponentType<ParticleFrequencyEmitter>& t);

private:
    Ref<ParticleEmitter> particleSystem;
};
