// randomhomesongs: the home scene's song shuffler. It plays one random song (the scene
// falls silent when it ends) and asks the headset runtime for its quit-confirmation
// dialog on every frame Back is held.
#pragma once

#include "flow/SongShuffle.h"

class randomhomesongs : public SongShuffle {
public:
    void onFrame() override;
    static void Describe(ComponentType<randomhomesongs>& t);
};
