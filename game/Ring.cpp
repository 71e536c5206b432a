/*
 * Volume callbacks arm and disarm the ring through Highlight, which keeps clickAble, colour and
 * scale in step, and Score spends the armed state.
 */
#include "game/Ring.h"

#include "game/ObjectPooler.h"
#include "host/input/Input.h"
#include "host/physics/Collider.h"

void Ring::onFirstFrame() {
    spriteRenderer = getComponent<SpriteRenderer>();
    startScale = transform().localScale();
}

void Ring::onVolumeEnter(Collider& other) {
    lastOrb = &other.object();
    Highlight(true);
}

void Ring::onVolumeExit(Collider& other) {
    lastOrb = nullptr;
    Highlight(false);
}

void Ring::onFrame() {
    if (clickAble && Input::getKeyDown(key)) Score();
}

void Ring::Score() {
    if (!clickAble) return;
    ObjectPooler* pool = ObjectPooler::instance.get();
    // With no pool or no copy to give, only the effect is left out; the orb still goes.
    if (SceneObject* effect = pool ? pool->GetObject(successEffect) : nullptr) {
        effect->transform().setPosition(transform().position());
        effect->setActive(true);
    }
    if (SceneObject* orb = lastOrb.get()) orb->setActive(false);
    Highlight(false);
}

void Ring::Highlight(bool highlight) {
    if (SpriteRenderer* s = spriteRenderer.get()) s->setColor(highlight ? readyColor : Color::white());
    clickAble = highlight;
    // Scales from the stored start size, so repeated calls do not compound: 2 gives 2.5 each time.
    transform().setLocalScale(highlight ? startScale * highlightScale : startScale);
}

BS_COMPONENT(Ring)
