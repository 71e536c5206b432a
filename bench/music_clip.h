// A 20 s stereo clip for the audio-reactive benchmarks: a 110 Hz tone swelling twice a
// second under a steady 1760 Hz one, so both the bass and the treble bands move.
#pragma once

#include <cmath>
#include <memory>

#include "host/audio/AudioClip.h"

namespace benchclip {
inline std::shared_ptr<AudioClip> music() {
    PcmBuffer b;
    b.channels = 2;
    b.sampleRate = 48000;
    b.samples.resize(48000 * 20 * 2);
    for (size_t i = 0; i < b.samples.size() / 2; ++i) {
        float t = static_cast<float>(i) / 48000.0f;
        float v = 0.4f * std::sin(2 * 3.14159265f * 110 * t) * (0.5f + 0.5f * std::sin(2 * 3.14159265f * 2 * t)) +
                  0.2f * std::sin(2 * 3.14159265f * 1760 * t);
        b.samples[2 * i] = b.samples[2 * i + 1] = v;
    }
    return AudioClip::fromPcm("bench", std::move(b));
}
} // namespace benchclip
