// Tempo of an onset-strength envelope: a metrical comb over its windowed
// autocorrelation, weighted by a log-Gaussian tempo prior.
#pragma once

#include <span>
#include <vector>

namespace offline {

struct TempoOptions {
    double minBpm = 40;
    double maxBpm = 240;
    double priorBpm = 125;     // centre of the tempo prior
    double priorOctaves = 1.0; // its standard deviation, in octaves
};

struct TempoEstimate {
    double bpm = 0;                // 0: no periodicity found (silence, noise)
    double confidence = 0;         // salience of the winner over the runner-up octave, >= 1
    std::vector<double> gridBpm;   // the candidates that were scored ...
    std::vector<double> salience;  // ... and their prior-weighted comb salience
};

// The tempo a listener taps to, from the metrical evidence: each candidate beat period
// P is scored by the windowed autocorrelation at P and at the levels a true beat
// implies around it (2P and 4P for beats grouping into bars, P/2 and P/4 for their
// subdivisions), weighted by the tempo prior. A 3:2 or 4:3 period (a syncopation's
// span) lacks those levels, and its bar multiples fall between bars; octave pairs
// share most levels, so there the bar-versus-subdivision terms and the prior decide.
TempoEstimate metricalTempo(std::span<const float> strength, double frameRate, const TempoOptions& opts = {});

} // namespace offline
