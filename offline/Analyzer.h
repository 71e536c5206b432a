// One song in, its recording out: streams the decode through the onset detector and
// the recording builder in a single pass, then tracks the beats and writes the text.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "host/core/Result.h"
#include "offline/BeatTracker.h"

namespace offline {

struct AnalyzeOptions {
    // Recorded frames per second of song. The frames are nearly all of a recording's
    // size (about 20 kB each: 10 per second make 36 MB of text for a 3-minute song).
    double frameRate = 10;
    BeatTrackerOptions tracker;
    // Called now and then with the fraction done (0..1), from the analysing thread.
    std::function<void(double)> progress;
    // Also hand back the recording's text (for callers that read it straight into a
    // sampler, like the player's own-music mode, instead of writing a file).
    bool keepText = false;
    // Set (from any thread, a signal handler included) to stop the analysis soon: it
    // then fails with "interrupted" and writes nothing.
    const std::atomic<bool>* stop = nullptr;
};

struct SongAnalysis {
    double clipLength = 0; // seconds
    double bpm = 0;
    std::vector<double> beats;
    std::vector<float> beatVolumes;
    // Tempo at each beat but the last (60 / the interval to the next), and the beats
    // where the grid's phase changed (findPhaseChanges): what a plot shows under the bands.
    std::vector<double> beatBpm;
    std::vector<double> phaseChanges;
    int frames = 0;
    // For plots: the seven band levels per recorded frame, and the frame times.
    std::vector<std::vector<float>> bandLevels;
    std::vector<double> frameTimes;
    std::string recordingText; // with AnalyzeOptions::keepText
};

// Songs shorter than this are refused: too short to hold a tempo.
constexpr double kMinSongSeconds = 1.0;

// Analyses `songPath`; when `outPath` is not empty, writes the recording there (through
// a temporary file). Errors name the file and the reason.
Result<SongAnalysis> analyzeSong(const std::string& songPath, const std::string& outPath, const AnalyzeOptions& opts = {});

} // namespace offline
