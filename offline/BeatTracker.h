// The offline beat tracker: onset strength -> the song's tempo level (a tempogram comb
// whose octave and 3:2 ambiguities are settled by the metrical evidence) -> a
// beat-pointer hidden Markov model decoded with Viterbi, whose hidden state is the
// tempo (frames per beat) and the position within the beat together. The tempo may
// change only at a beat and at a cost, so the grid follows drift and tempo changes but
// cannot slip onto the off-beat without a run of evidence that outweighs the cost.
#pragma once

#include <span>
#include <vector>

#include "offline/OnsetStrength.h"
#include "offline/Tempo.h"

namespace offline {

struct BeatTrackerOptions {
    TempoOptions tempo;
    // Cost of a tempo change at a beat, lambda * |new period / old period - 1|, against
    // onset evidence in log-odds: 1% costs 1 at the default. Higher holds tempo steadier.
    double tempoChangeCost = 100;
    // Pull towards the song's tempo level, per beat: weight * log2(bpm / level)^2.
    double levelWeight = 1;
};

struct BeatTrack {
    double bpm = 0;            // the song's tempo (median of the beat intervals)
    std::vector<double> beats; // seconds, ascending
    // Beat tempo (60 / the interval to the next beat) for each beat but the last.
    std::vector<double> beatBpm;
    // Beats where the grid's phase changed (findPhaseChanges).
    std::vector<double> phaseChanges;
};

// Beats that leave the grid of the beats before them: each beat is predicted from a
// straight line through the previous kPhaseFit beats, and one that lands more than
// kPhaseJump of a period away is a phase change (a shift onto another phase, a
// sudden tempo step, a gap). Gradual tempo changes follow the line and are not marked;
// after a mark the grid is re-learnt from the beats after it.
constexpr int kPhaseFit = 8;
constexpr double kPhaseJump = 0.25;
std::vector<double> findPhaseChanges(std::span<const double> beats);

// Beats from the onset envelopes (OnsetDetector::strength(), drumStrength() and
// change()). Without change (empty) the harmony has no say in the beats' phase.
BeatTrack trackBeats(std::span<const float> strength, std::span<const float> drums, std::span<const float> change,
                     double frameRate, const BeatTrackerOptions& opts = {});

// Convenience for short in-memory signals: onset strength + trackBeats.
BeatTrack trackBeats(std::span<const float> mono, int sampleRate, const BeatTrackerOptions& opts = {});

} // namespace offline
