// SpriteFlip: mirrors the sprite on its object from the keyboard: G flips it, F turns
// it back. The flip goes to the renderer and to the "_Flip" property of its shared
// material (-1 flipped, 1 not), so every sprite using that material mirrors with it.
#pragma once

#include "host/render/SpriteRenderer.h"
#include "host/scene/Scene.h"

class SpriteFlip : public Behaviour {
public:
    bool flippedX = false;

    void onFirstFrame() override;
    void onFrame() override;
    void Initialize();
    void flip(bool flipX);

    static void Describe(ComponentType<SpriteFlip>& t);

    // The error line written when the object has no sprite renderer.
    static constexpr const char* kNoRendererText = "SpriteFlip: the SpriteRenderer component cannot be found";

private:
    Ref<SpriteRenderer> m_Sprite;
    bool m_Initialized = false;
};
