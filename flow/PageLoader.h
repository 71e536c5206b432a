// Loading a scene behind a loading screen: the shared part of RandomPageLoader and
// FirstPageLoader.
//
// The routine shows the loading screen, starts a background load with activation held
// back, and mirrors the load's progress on the slider each frame (progress x 10, so
// 0..9). The background loader holds progress at exactly 0.9 while activation is held;
// in that frame the slider jumps to 100 and the new scene is allowed in. The routine
// usually dies with this scene when the new one takes over.
#pragma once

#include <memory>

#include "flow/SceneSwitch.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"
#include "host/ui/Slider.h"

class PageLoader : public Behaviour {
public:
    Ref<SceneObject> loadingscreenobj;
    Ref<Slider> slider;

    static void Describe(ComponentType<PageLoader>& t);

    // The background load in progress (none before loading begins).
    const std::shared_ptr<BackgroundSceneLoad>& loadOperation() const { return async; }

protected:
    Routine LoadingScreen(int lvl);
    // The background load of `lvl` gave up (the scene manager has logged why) and this
    // scene is still here.
    virtual void onLoadFailed(int lvl) {}

private:
    void setSlider(float v);
    std::shared_ptr<BackgroundSceneLoad> async;
    LogOnce m_reported;
};
