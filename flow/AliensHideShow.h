// AliensHideShow: shows and hides two scene objects on cue, for scene-bound actions and
// animation events.
#pragma once

#include "host/core/Log.h"
#include "host/scene/Scene.h"

class AliensHideShow : public Behaviour {
public:
    Ref<SceneObject> Aliens1;
    Ref<SceneObject> Aliens2;

    void ShowAliens1() { setShown(Aliens1, 1, true); }
    void ShowAliens2() { setShown(Aliens2, 2, true); }
    void HideAliens1() { setShown(Aliens1, 1, false); }
    void HideAliens2() { setShown(Aliens2, 2, false); }

    static void Describe(ComponentType<AliensHideShow>& t);

private:
    void setShown(const Ref<SceneObject>& target, int which, bool on);
    LogOnce m_reported;
};
