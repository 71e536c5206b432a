// Fixtures for the reactive visuals: a sampler on fixed taps whose live output and
// spectrum a test sets value by value (ramps, negative samples, steps), and recorded
// analysis data that differs from the live audio, so a component reading the wrong bin,
// the wrong sign or the wrong source shows.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/audio/SamplerWorld.h"

namespace visualstest {

struct VisualsWorld : samplertest::SamplerWorld {
    AudioSampler* s = nullptr;
    explicit VisualsWorld(double fps = 50, AudioData* recording = nullptr) : SamplerWorld(fps) {
        s = sampler(1, true);
        if (recording) s->audioFiles.push_back(samplertest::recordingAsset(*recording));
    }
    // The latest output samples read `v` (its last value is the newest sample); older
    // samples read 0.
    void output(std::vector<float> v) { taps.outputOf[src(0)] = std::move(v); }
    // A steady output level: every one of 4096 samples is v (RMS |v|).
    void level(float v) { taps.outputOf[src(0)] = std::vector<float>(4096, v); }
    // Spectrum bin i reads v[i] (others 0).
    void spectrum(std::vector<float> v) { taps.spectrumOf[src(0)] = std::move(v); }
};

// n values from `from` in steps of `step`: ramps through zero give negative samples.
inline std::vector<float> ramp(int n, float from, float step) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = from + step * static_cast<float>(i);
    return v;
}

// A recording of one Decibal frame and one frame of every band, each a ramp that differs
// from anything the live taps are given in these tests (values 10 + i / 10).
inline AudioData recordedRamps(float seconds = 100) {
    AudioData d(nullptr, seconds);
    std::vector<float> frame(1024);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0.9f - 0.001f * static_cast<float>(i);
    d.bufferSize = 1024;
    d.RecordSamples(FrequencyRange::Decibal, frame);
    d.RecordSamples(FrequencyRange::Decibal, frame);
    for (int b = 0; b < 7; ++b) {
        std::vector<float> band(1024);
        for (size_t i = 0; i < band.size(); ++i) band[i] = 10 + 0.1f * static_cast<float>(i);
        d.RecordSamples(static_cast<FrequencyRange>(b), band);
        d.RecordSamples(static_cast<FrequencyRange>(b), band);
    }
    return d;
}

inline void expectNear(Vec3 got, Vec3 want, float tol = 1e-4f, const char* what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}
inline void expectNear(Color got, Color want, float tol = 1e-4f, const char* what = "") {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
    EXPECT_NEAR(got.a, want.a, tol) << what;
}
inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace visualstest
