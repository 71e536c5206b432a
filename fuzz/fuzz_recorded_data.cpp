// Feeds arbitrary bytes to the recorded-data reader: it must answer with a record or an
// error, never crash, hang or read out of bounds; a record it accepts must be usable by
// the time lookup and write back to a text it accepts again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audio/AudioData.h"
#include "host/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LogCapture quiet; // GetSamples logs missing ranges; keep stderr clean
    quiet.clear();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = readAudioData(text, "fuzz.json");
    if (r) {
        const AudioData& d = *r;
        for (int range = 0; range < kFrequencyRangeCount; ++range)
            for (float t : {-1.0f, 0.0f, d.clipLength * 0.5f, d.clipLength, d.clipLength + 1})
                if (auto f = d.GetSamples(static_cast<FrequencyRange>(range), t))
                    for (float v : *f) (void)v;
        auto again = readAudioData(writeAudioData(d), "rewritten.json");
        if (!again) __builtin_trap();
    }
    auto c = readCompressedAudioData(text, "fuzz.json");
    if (c.ok() != r.ok()) __builtin_trap(); // both readers apply the same checks
    return 0;
}
