// randomsongs: the song shuffler of an experience scene. It plays one random song and
// leaves for the scene chooser (scene 0) when the song has ended or the user presses
// the trigger or Back: the screen fades out and scene 0 is loaded 2.5 s (trigger) or
// 2.7 s (Back, song end) later. The checks run every frame and each adds one more
// scheduled load, so the earliest deadline wins and releasing a button cancels nothing.
#pragma once

#include "flow/SongShuffle.h"
#include "host/input/Headset.h"

class randomsongs : public SongShuffle {
public:
    Ref<ScreenFader> screenFader;

    void onFrame() override;
    // Loads scene 0 in place of this scene (a plain load).
    void Loadrandomscene();

    static constexpr float kTriggerDelay = 2.5f;
    static constexpr float kBackDelay = 2.7f;
    static constexpr float kSongEndDelay = 2.7f;

    static void Describe(ComponentType<randomsongs>& t);

private:
    void leave(float delay);
    bool m_loadRequested = false;
};
