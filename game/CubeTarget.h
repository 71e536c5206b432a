// A ball's target: flashes `hitColor` for `flashTime`, bursts particles and swallows the
// ball (deactivating it hands it back to the pool).
#pragma once

#include "host/render/MeshRenderer.h"
#include "host/render/ParticleEmitter.h"
#include "host/scene/Scene.h"

class CubeTarget : public Behaviour {
public:
    Ref<ParticleEmitter> particle;
    Color hitColor = Color::white();
    float flashTime = 1;

    void PlayFlashEffect();
    void ResetColor();

    void onFirstFrame() override;
    void onContactBegin(const Collision& c) override;

    static void Describe(ComponentType<CubeTarget>& t) {
        t.field("particle", &CubeTarget::particle)
            .field("hitColor", &CubeTarget::hitColor)
            .field("flashTime", &CubeTarget::flashTime)
            .method("PlayFlashEffect", &CubeTarget::PlayFlashEffect)
            .method("ResetColor", &CubeTarget::ResetColor);
    }

private:
    Ref<MeshRenderer> m_renderer; // owner of `mat`
    Material* mat = nullptr;
    Color startColor = Color::white();
};
