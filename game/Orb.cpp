/*
 * The orb listens to a static audio event from onEnable to onDisable, and each call moves it by
 * that tick's deltaTime.
 */
#include "game/Orb.h"

#include "audio/AudioSampler.h"

void Orb::onFirstFrame() { trail = getComponent<TrailRenderer>(); }

void Orb::onEnable() {
    if (TrailRenderer* t = trail.get()) t->clear(); // points left from its previous life
    AudioSampler::AudioUpdate.subscribe(this, &Orb::AudioUpdate);
}

void Orb::onDisable() { AudioSampler::AudioUpdate.unsubscribe(this, &Orb::AudioUpdate); }

void Orb::AudioUpdate(float audioTime, float deltaTime) {
    if (!isActiveAndEnabled()) return;
    // At speed 5, a deltaTime of 0.02 lowers it 0.1 units, whatever its rotation.
    transform().translate(Vec3::down() * (speed * deltaTime), Space::World);
    if (transform().position().y < disableHeight) object().setActive(false);
}

BS_COMPONENT(Orb)
