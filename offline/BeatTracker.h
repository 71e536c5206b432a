// The offline beat tracker: onset strength -> tempo (global, then a local curve that
// follows drift) -> dynamic-programming beat placement, which trades onset strength at
// each beat against how far each inter-beat interval strays from the local period.
#pragma once

#include <span>
#include <vector>

#include "offline/Tempo.h"

namespace offline {

struct BeatTrackerOptions {
    TempoOptions tempo;
    // Weight of the interval penalty alpha*(log(interval/period))^2 against onset
    // strength (which has unit standard deviation). Higher keeps the beat steadier.
    double tightness = 100;
    bool followDrift = true;
};

struct BeatTrack {
    double bpm = 0;            // global tempo estimate
    std::vector<double> beats; // seconds, ascending
};

// Beats from an onset-strength envelope (OnsetDetector::strength()).
BeatTrack trackBeats(std::span<const float> strength, double frameRate, const BeatTrackerOptions& opts = {});

// Convenience for short in-memory signals: onset strength + trackBeats.
BeatTrack trackBeats(std::span<const float> mono, int sampleRate, const BeatTrackerOptions& opts = {});

} // namespace offline
