/*
 * Starts particle emitters in two ways: a list of them at a steady count of physics steps, or a
 * single one with a burst sized by the caller.
 */
#include "visuals/ParticleController.h"

#include <cmath>

BS_COMPONENT(ParticleController)
BS_COMPONENT(ParticleFrequencyEmitter)

void ParticleController::Describe(ComponentType<ParticleController>& t) {
    t.field("particleSystems", &ParticleController::particleSystems).field("updateRate", &ParticleController::updateRate);
}

void ParticleController::onPhysicsStep() {
    updateCounter += 1;
    // With updateRate 2 this passes on the third step, at count 3.
    if (updateCounter > updateRate) {
        for (auto& p : particleSystems)
            if (ParticleEmitter* e = p.get()) e->play();
        updateCounter = 0;
    }
}

void ParticleFrequencyEmitter::Describe(ComponentType<ParticleFrequencyEmitter>& t) {
    t.method("Emit", &ParticleFrequencyEmitter::Emit);
}

void ParticleFrequencyEmitter::onCreate() { particleSystem = getComponent<ParticleEmitter>(); }

void ParticleFrequencyEmitter::Emit(float val) {
    // Truncated toward zero; below 1, NaN or infinite: nothing.
    if (!std::isfinite(val) || val < 1) return;
    // The cap is tested before the cast, since converting a float beyond int's range is undefined.
    int n = val >= static_cast<float>(kMaxBurst) ? kMaxBurst : static_cast<int>(val);
    if (ParticleEmitter* e = particleSystem.get()) e->emit(n);
}
