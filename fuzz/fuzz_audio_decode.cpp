// The audio decoder path on arbitrary bytes: any input must give a clip or an error,
// never a crash, a hang or a read outside the buffer. Resampling runs too, since a
// header may claim any sample rate.
#include <cstddef>
#include <cstdint>

#include "host/audio/AudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto pcm = decodeAudioMemory(data, size, "fuzz-input", 48000);
    if (pcm.ok()) {
        // Whatever was decoded is well-formed.
        if (pcm->channels <= 0 || pcm->samples.size() % size_t(pcm->channels) != 0) __builtin_trap();
        if (pcm->sampleRate != 48000) __builtin_trap();
    }
    return 0;
}
