#include "flow/PageLoader.h"

#include <string>

void PageLoader::Describe(ComponentType<PageLoader>& t) {
    t.field("loadingscreenobj", &PageLoader::loadingscreenobj)
        .field("slider", &PageLoader::slider);
}

void PageLoader::setSlider(float v) {
    if (Slider* s = slider.get()) {
        s->setValue(v);
        return;
    }
    if (m_reported.first(this, 1))
        Log::error(std::string(typeName()) + " on '" + name() +
                   "': slider is not set; loading without showing progress");
}

Routine PageLoader::LoadingScreen(int lvl) {
    SceneSwitch& scenes = SceneSwitch::current();
    if (!scenes.hasScene(lvl)) {
        Log::error(std::string(typeName()) + " on '" + name() + "': scene " + std::to_string(lvl) +
                   " is not in the scene list; nothing loaded");
        co_return;
    }
    if (SceneObject* screen = loadingscreenobj.get()) {
        screen->setActive(true);
    } else if (m_reported.first(this, 0)) {
        Log::error(std::string(typeName()) + " on '" + name() +
                   "': loadingscreenobj is not set; loading without a loading screen");
    }
    std::shared_ptr<BackgroundSceneLoad> op = scenes.loadSceneInBackground(lvl);
    if (!op) co_return; // the scene manager has said why
    async = op;
    op->setActivationAllowed(false);
    // `op` is kept by the routine itself: a second LoadingScreen started meanwhile
    // replaces `async` but must not pull this load out from under its routine.
    while (!op->isDone()) {
        float progress = op->progress();
        setSlider(progress * 10.0f);
        Log::info(Log::num(progress));
        // The loader holds progress at exactly 0.9f while activation is held back, so
        // an exact comparison is the "ready" signal, not a threshold.
        if (progress == 0.9f) {
            setSlider(100.0f);
            op->setActivationAllowed(true);
        }
        co_await nextFrame();
    }
    if (op->failed()) onLoadFailed(lvl);
}
