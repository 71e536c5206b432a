// The analysis bands every audio query is asked in, with their fixed bounds in hertz.
//
// `Decibal` is the whole audible band and also selects the whole-signal paths (loudness,
// raw samples, the recorded output-sample frames). Values outside 0..7 are tolerated
// everywhere (scene files may carry numbers): they map to the empty band 0..0 Hz.
#pragma once

#include <cstdint>
#include <string>

#include "host/math/Math.h"
#include "host/scene/Registry.h"

enum class FrequencyRange : int32_t {
    SubBase = 0,
    Bass = 1,
    LowMidrange = 2,
    Midrange = 3,
    UpperMidrange = 4,
    High = 5,
    VeryHigh = 6,
    Decibal = 7,
};

BS_ENUM_NAMES(FrequencyRange, "SubBase", "Bass", "LowMidrange", "Midrange", "UpperMidrange",
              "High", "VeryHigh", "Decibal")

constexpr int kFrequencyRangeCount = 8;

// (low, high) in hertz; (0, 0) for a value outside the enumeration.
Vec2 frequencyBounds(FrequencyRange range);

// The enumerator's name, or its number when the value has no name (log texts).
std::string frequencyRangeName(FrequencyRange range);

// The short label the sampler's debug overlay shows ("SubBass", "LowMid", ...).
const char* frequencyRangeLabel(int index);
