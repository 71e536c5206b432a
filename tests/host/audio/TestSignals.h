// Short synthesized signals and a scratch folder for the audio tests: no audio file is
// committed, every test makes what it reads.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "host/audio/AudioFile.h"

namespace testsig {

// `frames` frames of silence, to be filled.
inline PcmBuffer silence(size_t frames, int rate, int channels) {
    PcmBuffer b;
    b.channels = channels;
    b.sampleRate = rate;
    b.samples.resize(frames * size_t(channels));
    return b;
}

inline PcmBuffer sine(double hz, double seconds, int rate = 48000, int channels = 1, float amp = 1.0f,
                      double phase = 0.0) {
    const size_t n = size_t(std::llround(seconds * rate));
    PcmBuffer b = silence(n, rate, channels);
    for (size_t i = 0; i < n; ++i) {
        float v = amp * float(std::sin(2.0 * M_PI * hz * double(i) / rate + phase));
        for (int c = 0; c < channels; ++c) b.samples[i * size_t(channels) + size_t(c)] = v;
    }
    return b;
}

// Frame i holds value (i + 1) * step on channel 0 and its negation on channel 1: every
// frame is recognisable, so positions can be read back from the samples themselves.
inline PcmBuffer ramp(size_t frames, int channels = 2, float step = 1.0f / 65536.0f) {
    PcmBuffer b = silence(frames, 48000, channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            b.samples[i * size_t(channels) + size_t(c)] = (c % 2 ? -1.0f : 1.0f) * float(i + 1) * step;
    return b;
}

// A rising sweep, a different one on each channel (faster and shifted per channel):
// no two frames alike, nor two channels, so a sample out of place or a channel swapped
// shows.
inline PcmBuffer chirp(double seconds, int rate = 48000, int channels = 2, double f0 = 60.0, double f1 = 6000.0,
                       float amp = 0.6f) {
    const size_t n = size_t(std::llround(seconds * rate));
    PcmBuffer b = silence(n, rate, channels);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double phase = 2.0 * M_PI * (f0 * t + (f1 - f0) * t * t / (2.0 * seconds));
        for (int c = 0; c < channels; ++c)
            b.samples[i * size_t(channels) + size_t(c)] = amp * float(std::sin(phase * (1.0 + 0.1 * c) + c));
    }
    return b;
}

// A folder of its own per test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        m_path = std::filesystem::temp_directory_path() / ("bs_audio_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace testsig
