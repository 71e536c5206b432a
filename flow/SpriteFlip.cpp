#include "flow/SpriteFlip.h"

#include "host/core/Log.h"
#include "host/input/Input.h"

void SpriteFlip::Describe(ComponentType<SpriteFlip>& t) {
    t.field("flippedX", &SpriteFlip::flippedX).method("Initialize", &SpriteFlip::Initialize)
        .method("flip", &SpriteFlip::flip);
}
BS_COMPONENT(SpriteFlip)

void SpriteFlip::onFirstFrame() { Initialize(); }

void SpriteFlip::Initialize() {
    if (m_Initialized) return;
    m_Sprite = getComponent<SpriteRenderer>();
    if (m_Sprite) m_Initialized = true;
    else Log::error(kNoRendererText);
}

void SpriteFlip::onFrame() {
    // Independent checks: G and F in one frame end unflipped.
    if (Input::getKeyDown(Key::G)) flip(true);
    if (Input::getKeyDown(Key::F)) flip(false);
}

void SpriteFlip::flip(bool flipX) {
    // The renderer may have been removed since Initialize; look again before giving up.
    if (!m_Sprite) m_Sprite = getComponent<SpriteRenderer>();
    SpriteRenderer* sr = m_Sprite.get();
    if (!sr) {
        Log::error(kNoRendererText);
        return;
    }
    flippedX = flipX;
    sr->flipX = flipX;
    if (const auto& mat = sr->sharedMaterial()) mat->setInt("_Flip", flipX ? -1 : 1);
}
