#include "flow/randomsongs.h"

#include "flow/SceneSwitch.h"

void randomsongs::Describe(ComponentType<randomsongs>& t) {
    t.inherit<SongShuffle>()
        .field("screenFader", &randomsongs::screenFader)
        .method("Loadrandomscene", &randomsongs::Loadrandomscene);
}
BS_COMPONENT(randomsongs)

void randomsongs::onFrame() {
    // Three independent checks, every frame: each one that holds fades and schedules.
    if (Headset::get(HeadsetButton::PrimaryIndexTrigger, HeadsetController::Active))
        leave(kTriggerDelay);
    if (Headset::get(HeadsetButton::Back, HeadsetController::Active)) leave(kBackDelay);
    if (!songPlaying()) leave(kSongEndDelay);
}

void randomsongs::leave(float delay) {
    if (ScreenFader* f = screenFader.get()) {
        f->fadeOut();
    } else if (firstReport(20)) {
        Log::error("randomsongs on '" + name() + "': screenFader is not set; leaving without a fade");
    }
    schedule("Loadrandomscene", delay);
}

void randomsongs::Loadrandomscene() {
    // Later scheduled runs may fall due before the switch takes effect at the end of
    // the frame; the scene is replaced once.
    if (m_loadRequested) return;
    m_loadRequested = true;
    SceneSwitch::current().loadScene(0);
}
