// A song's analysis as a picture: band levels over time with the beats marked, axes,
// labels and a legend, rendered by a small software rasteriser into a PNG.
#pragma once

#include <string>

#include "host/core/Result.h"
#include "offline/Analyzer.h"

namespace offline {

struct PlotOptions {
    int width = 1400, height = 700;
    std::string title;
    double fromSeconds = 0, toSeconds = -1; // < 0: the whole song
};

// Writes the PNG through a temporary file renamed into place.
Result<void> writePlot(const std::string& path, const SongAnalysis& a, const PlotOptions& opts = {});

} // namespace offline
