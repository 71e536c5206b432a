/*
 * Carries one pooled target from activation to a hit or a miss. Enabling it restarts its age and
 * its resting glow; a hit or the end of its lifetime raises an event and deactivates the object,
 * ready to be enabled again.
 */
#include "samples/ShootingTarget.h"

#include "host/render/MeshRenderer.h"
#include "host/scene/SceneObject.h"
#include "host/time/Time.h"

BS_COMPONENT(ShootingTarget)

void ShootingTarget::Describe(ComponentType<ShootingTarget>& t) {
    t.field("lifetime", &ShootingTarget::lifetime)
        .field("glow", &ShootingTarget::glow)
        .field("highlight", &ShootingTarget::highlight)
        .method("Hit", &ShootingTarget::Hit)
        .method("Highlight", &ShootingTarget::Highlight)
        .method("Unhighlight", &ShootingTarget::Unhighlight);
}

void ShootingTarget::setGlow(Color c) {
    if (auto* r = getComponent<MeshRenderer>())
        if (Material* m = r->material()) m->setEmissionColor(c);
}

void ShootingTarget::onEnable() {
    // A reused copy keeps its old age, and without this reset an expired one would count as missed
    // on its next frame.
    age = 0;
    Unhighlight();
}

void ShootingTarget::Highlight() {
    // The event marks a change only, while the glow is set on every call. onEnable relies on the
    // same pattern in Unhighlight to restore the resting glow even when the flag is already false.
    if (!highlighted && OnHighlight.wanted()) OnHighlight.raise(transform().path(), true);
    highlighted = true;
    setGlow(highlight);
}

void ShootingTarget::Unhighlight() {
    if (highlighted && OnHighlight.wanted()) OnHighlight.raise(transform().path(), false);
    highlighted = false;
    setGlow(glow);
}

void ShootingTarget::Hit() {
    // A copy already handed back (hit twice in one frame) scores nothing more.
    if (!object().isActiveInTree()) return;
    // Listeners run while the target is still active; it goes back to the pool after them.
    OnTargetHit.raise(transform().path(), transform().position());
    object().setActive(false);
}

void ShootingTarget::onFrame() {
    age += Time::delta();
    if (age < lifetime) return;
    OnTargetMissed.raise(transform().path());
    object().setActive(false);
}
