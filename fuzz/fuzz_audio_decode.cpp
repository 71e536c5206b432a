// The audio decoder path on arbitrary bytes: any input must give a clip or an error,
// never a crash, a hang or a read outside the buffer. Resampling runs too, since a
// header may claim any sample rate.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "host/audio/AudioFile.h"
#include "host/audio/Resampler.h"
#include "host/core/Log.h"

namespace {

void checkShape(const PcmBuffer& pcm) {
    if (pcm.channels <= 0 || pcm.samples.size() % size_t(pcm.channels) != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::setStderrEnabled(false); // the decoder warns about files it had to clean
        return true;
    }();
    (void)quiet;
    // At the file's own rate every sample is a number within full scale: the decoder
    // cleans what files hold.
    float bound = 0; // 0: the file did not decode at its own rate, so nothing to hold to
    if (auto native = decodeAudioMemory(data, size, "fuzz-input", 0); native.ok()) {
        checkShape(*native);
        for (float v : native->samples)
            if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
        // Resampled, a sample may exceed full scale by no more than the filter's worst
        // case (libsamplerate, for ratios the polyphase filter does not take, gets a
        // looser bound of its own).
        if (native->sampleRate == 48000) {
            bound = 1.0f;
        } else if (auto poly = PolyphaseResampler::make(native->channels, native->sampleRate, 48000)) {
            bound = poly->worstCaseGain() * 1.0001f;
        } else {
            bound = 4.0f;
        }
    }
    auto pcm = decodeAudioMemory(data, size, "fuzz-input", 48000);
    if (pcm.ok()) {
        checkShape(*pcm);
        if (pcm->sampleRate != 48000) __builtin_trap();
        for (float v : pcm->samples) {
            if (!std::isfinite(v)) __builtin_trap();
            if (bound > 0 && std::abs(v) > bound) __builtin_trap();
        }
    }
    return 0;
}
