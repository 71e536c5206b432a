// Beat F-measure: an estimate within +-window of a true beat is a hit, each estimate
// and each true beat are used at most once, and both lists ignore the first seconds
// (where a tracker is still finding the tempo).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/core/Result.h"

namespace offline {

struct BeatScore {
    int matched = 0;
    int estimated = 0; // after the skip
    int reference = 0; // after the skip
    double precision = 0, recall = 0, fMeasure = 0;
    // Times the estimates settle on the other phase of the true beat: each estimate's
    // place within its true beat interval is "on" (within 20% of a beat) or "off" (within
    // 20% of the half-way point); a run of kSettleBeats estimates in one place settles
    // there, and settling in the other place than the last run counts one flip. Double
    // tempo alternates on/off and never settles off; half tempo stays on.
    int phaseFlips = 0;
    static constexpr int kSettleBeats = 4;
};

struct ScoreOptions {
    double window = 0.070; // seconds either side
    double skip = 5.0;     // seconds at the start that are not scored
};

BeatScore scoreBeats(std::span<const double> estimated, std::span<const double> reference,
                     const ScoreOptions& opts = {});

// Beat times from a file: a recording (its "beats" objects, read from
// "formattedTime" or else "time"), a beat list ({"beats": [seconds...]}) or a bare
// array of seconds. Sorted on return.
Result<std::vector<double>> readBeatTimes(const std::string& path);

} // namespace offline
