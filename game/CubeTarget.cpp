/*
 * Answers a contact with a colour flash and a particle burst, then deactivates the other body's
 * object; ResetColor is scheduled to end the flash.
 */
#include "game/CubeTarget.h"

#include "host/physics/Collision.h"
#include "host/physics/RigidBody.h"

void CubeTarget::onFirstFrame() {
    m_renderer = getComponent<MeshRenderer>();
    if (MeshRenderer* r = m_renderer.get()) {
        mat = r->material();
        startColor = mat->color();
    }
}

void CubeTarget::onContactBegin(const Collision& c) {
    PlayFlashEffect();
    // The other body's object (a pooled ball goes back); never a static collider.
    if (c.rigidBody) c.rigidBody->object().setActive(false);
}

void CubeTarget::PlayFlashEffect() {
    if (ParticleEmitter* p = particle.get()) p->emit(30);
    // The renderer owns the material, so its handle is checked before the raw pointer is used.
    if (m_renderer && mat) mat->setColor(hitColor);
    schedule("ResetColor", flashTime);
}

void CubeTarget::ResetColor() {
    if (m_renderer && mat) mat->setColor(startColor);
}

BS_COMPONENT(CubeTarget)
