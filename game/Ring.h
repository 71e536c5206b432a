// A lane's target ring: ready (its colour, 1.25 x scale) while something is inside its
// volume; its key (or Score(), e.g. from a pointer's click) then scores: the orb goes, a
// success effect shows on the ring.
#pragma once

#include <string>

#include "host/render/SpriteRenderer.h"
#include "host/scene/Scene.h"

class Ring : public Behaviour {
public:
    std::string key;
    Color readyColor = Color::white();
    std::string successEffect;

    void Highlight(bool highlight);
    // Scores if the ring is ready; does nothing otherwise.
    void Score();

    void onFirstFrame() override;
    void onFrame() override;
    void onVolumeEnter(Collider& other) override;
    void onVolumeExit(Collider& other) override;

    bool ready() const { return clickAble; }
    SceneObject* lastEntered() const { return lastOrb.get(); }

    static void Describe(ComponentType<Ring>& t) {
        t.field("key", &Ring::key)
            .field("readyColor", &Ring::readyColor)
            .field("successEffect", &Ring::successEffect)
            .method("Score", &Ring::Score);
    }

private:
    Ref<SpriteRenderer> spriteRenderer;
    bool clickAble = false;
    Ref<SceneObject> lastOrb;
    Vec3 startScale{1, 1, 1};
    float highlightScale = 1.25f;
};
