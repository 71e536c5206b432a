/*
 * Adds a per-frame check of the Back button to the song playback inherited from SongShuffle.
 */
#include "flow/randomhomesongs.h"

#include "host/input/Headset.h"

void randomhomesongs::Describe(ComponentType<randomhomesongs>& t) { t.inherit<SongShuffle>(); }
BS_COMPONENT(randomhomesongs)

void randomhomesongs::onFrame() {
    if (Headset::get(HeadsetButton::Back, HeadsetController::Active)) Headset::showQuitConfirmation();
}
