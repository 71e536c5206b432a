// Due times shared by the scene's scheduled runs and its routines (internal to
// host/scene).
#pragma once

#include <cmath>

namespace scene_detail {

constexpr double kTimeEpsilon = 1e-9; // sums of 1/fps steps must still meet "2.0 s"

// Delays arrive as float: 0.1f is 0.1000000015, 2.7f is 2.7000000477. Counted as real
// time, that rounding would make a run due a whole number of frames from now one frame
// late, so the due time gives back float's relative precision (2^-23).
inline double dueAfter(double now, float delay) {
    double d = std::isfinite(delay) && delay > 0 ? static_cast<double>(delay) : 0.0;
    return now + d - d * 1.2e-7;
}

} // namespace scene_detail
