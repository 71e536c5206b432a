// Tempo of an onset-strength envelope: a harmonic comb over its autocorrelation,
// weighted by a log-Gaussian tempo prior (which settles octave ambiguities the comb
// leaves open), and a local tempo curve that follows gradual drift.
#pragma once

#include <span>
#include <vector>

namespace offline {

struct TempoOptions {
    double minBpm = 40;
    double maxBpm = 240;
    double priorBpm = 120;     // centre of the tempo prior
    double priorOctaves = 1.0; // its standard deviation, in octaves
};

struct TempoEstimate {
    double bpm = 0;                // 0: no periodicity found (silence, noise)
    double confidence = 0;         // salience of the winner over the runner-up octave, >= 1
    std::vector<double> gridBpm;   // the candidates that were scored ...
    std::vector<double> salience;  // ... and their prior-weighted comb salience
};

TempoEstimate estimateTempo(std::span<const float> strength, double frameRate, const TempoOptions& opts = {});

// The factor (1, 2 or 1.5) by which the beat implied by `curve` should be faster:
// checks the octave above and the 3:2 above, window by window along the curve.
double octaveFactor(std::span<const float> strength, double frameRate, std::span<const double> curve,
                    const TempoOptions& opts = {});

struct TempoTrack {
    double bpm = 0;            // median of the curve; 0 when no tempo was found
    std::vector<double> curve; // BPM for every envelope frame
};
// The whole tempo stage: global estimate, local curve, octave decision on the curve.
TempoTrack trackTempo(std::span<const float> strength, double frameRate, const TempoOptions& opts = {});

// Local tempo in BPM for every envelope frame, kept within +-20% of `globalBpm` (so
// octave jumps are impossible) and smoothed by a Viterbi pass over 1 s steps.
std::vector<double> tempoCurve(std::span<const float> strength, double frameRate, double globalBpm);

} // namespace offline
