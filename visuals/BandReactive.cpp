/*
 * Lists the four shared settings by name; ArcWaveform and ColorChange pull them in through
 * inherit.
 */
#include "visuals/BandReactive.h"

void BandReactive::Describe(ComponentType<BandReactive>& t) {
    t.field("audioIndex", &BandReactive::audioIndex)
        .field("frequencyRange", &BandReactive::frequencyRange)
        .field("sensitivity", &BandReactive::sensitivity)
        .field("useAudioFile", &BandReactive::useAudioFile);
}
