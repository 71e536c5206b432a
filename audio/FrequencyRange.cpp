/*
 * Turns an analysis band into its hertz limits, its enumerator name or its overlay label; both
 * tables are indexed by enumerator value, so their rows must keep the enum's order.
 */
#include "audio/FrequencyRange.h"

namespace {
constexpr float kBounds[kFrequencyRangeCount][2] = {
    {0, 60}, {60, 250}, {250, 500}, {500, 2000}, {2000, 4000}, {4000, 6000}, {6000, 20000}, {0, 20000},
};
constexpr const char* kLabels[kFrequencyRangeCount] = {
    "SubBass", "Bass", "LowMid", "Mid", "UpperMid", "High", "VeryHigh", "Decibal",
};
} // namespace

Vec2 frequencyBounds(FrequencyRange range) {
    int i = static_cast<int>(range);
    if (i < 0 || i >= kFrequencyRangeCount) return {0, 0};
    return {kBounds[i][0], kBounds[i][1]};
}

std::string frequencyRangeName(FrequencyRange range) {
    // A value without a name falls through to its number, so 9 gives "9".
    if (const char* n = EnumNames<FrequencyRange>::info().nameOf(static_cast<int>(range))) return n;
    return std::to_string(static_cast<int>(range));
}

const char* frequencyRangeLabel(int index) {
    if (index < 0 || index >= kFrequencyRangeCount) return "";
    return kLabels[index];
}
