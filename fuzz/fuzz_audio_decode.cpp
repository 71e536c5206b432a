// The audio decoder path on arbitrary bytes: any input must give a clip or an error,
// never a crash, a hang or a read outside the buffer. Resampling runs too, since a
// header may claim any sample rate.
#include <cstddef>
#include <cstdint>

#include "host/audio/AudioFile.h"
#include "host/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::setStderrEnabled(false); // the decoder warns about files it had to clean
        return true;
    }();
    (void)quiet;
    auto pcm = decodeAudioMemory(data, size, "fuzz-input", 48000);
    if (pcm.ok()) {
        // Whatever was decoded is well-formed.
        if (pcm->channels <= 0 || pcm->samples.size() % size_t(pcm->channels) != 0) __builtin_trap();
        if (pcm->sampleRate != 48000) __builtin_trap();
        // Every sample is a number near full scale: the decoder cleans what files hold
        // (the resampler may overshoot full scale a little, never by much).
        for (float v : pcm->samples)
            if (!(v >= -2.0f && v <= 2.0f)) __builtin_trap();
    }
    return 0;
}
