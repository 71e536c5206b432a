/*
 * Turns named cues into setActive calls on two scene objects. Describe registers the two
 * references and the four cue methods by name; each cue hands its reference, its number and the
 * wanted state to setShown, which resolves the reference at that moment.
 */
#include "flow/AliensHideShow.h"

#include <string>

void AliensHideShow::Describe(ComponentType<AliensHideShow>& t) {
    t.field("Aliens1", &AliensHideShow::Aliens1)
        .field("Aliens2", &AliensHideShow::Aliens2)
        .method("ShowAliens1", &AliensHideShow::ShowAliens1)
        .method("ShowAliens2", &AliensHideShow::ShowAliens2)
        .method("HideAliens1", &AliensHideShow::HideAliens1)
        .method("HideAliens2", &AliensHideShow::HideAliens2);
}
BS_COMPONENT(AliensHideShow)

void AliensHideShow::setShown(const Ref<SceneObject>& target, int which, bool on) {
    if (SceneObject* o = target.get()) {
        o->setActive(on);
        return;
    }
    // An unset (or destroyed) object is an authoring slip: say so once, not per cue.
    if (m_reported.first(this, which))
        Log::error("AliensHideShow on '" + name() + "': Aliens" + std::to_string(which) +
                   " is not set; nothing to show or hide");
}
