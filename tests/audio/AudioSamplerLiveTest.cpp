// The sampler on the real taps: sines, a chirp and silence played through the virtual
// sink, in a two-source scene, checked against the engine's own spectrum function on
// the same signal (a steady sine reads the same magnitudes wherever the window falls).
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SamplerWorld.h"
#include "host/audio/Spectrum.h"

using samplertest::SamplerWorld;

namespace {

std::vector<float> spectrumOf(const PcmBuffer& pcm) {
    std::vector<float> out(1024);
    computeSpectrum(std::span<const float>(pcm.samples).subspan(48000, 2048), out);
    return out;
}

float bandMean(const std::vector<float>& spec, int lo, int hi) {
    float s = 0;
    for (int i = lo; i <= hi; ++i) s += std::fabs(spec[size_t(i)]);
    return s / float(hi - lo + 1);
}

TEST(SamplerLive, TwoSourcesEachReadTheirOwnSine) {
    SamplerWorld w(60.0, /*fixedTaps=*/false);
    auto* s = w.sampler(2, true);
    // Bin centres: 4 * 23.4375 = 93.75 Hz (Bass), 128 * 23.4375 = 3000 Hz (UpperMidrange).
    PcmBuffer low = testsig::sine(93.75, 4.0, 48000, 1, 0.5f);
    PcmBuffer high = testsig::sine(3000.0, 4.0, 48000, 1, 1.0f);
    w.src(0)->clip = audiotest::clipOf(low, "low");
    w.src(1)->clip = audiotest::clipOf(high, "high");
    w.src(1)->volume = 0.5f;
    w.start();
    w.frames(10);
    const auto lowSpec = spectrumOf(low), highSpec = spectrumOf(high);
    EXPECT_NEAR(lowSpec[4], 0.5f, 1e-4f); // the tap scale: amplitude at a bin centre

    EXPECT_NEAR(s->GetFrequencyVol(0, FrequencyRange::Bass, false, false), bandMean(lowSpec, 2, 10), 1e-4f);
    EXPECT_NEAR(s->GetFrequencyVol(1, FrequencyRange::UpperMidrange, false, false),
                bandMean(highSpec, 85, 170) * 0.5f, 1e-4f);
    EXPECT_LT(s->GetFrequencyVol(0, FrequencyRange::UpperMidrange, false, false), 1e-5f);
    EXPECT_LT(s->GetFrequencyVol(1, FrequencyRange::Bass, false, false), 1e-5f);

    // The band spectrum peaks at the sine's bin: index 4 - 2 within Bass.
    auto bass = s->GetFrequencyData(0, FrequencyRange::Bass, false);
    ASSERT_EQ(bass.size(), 9u);
    EXPECT_FLOAT_EQ(bass[2], 1.0f);
    // Samples: the peak of the normalised block is the source volume.
    auto block = s->GetAudioSamples(1, false);
    float peak = 0;
    for (float x : block) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, 0.5f, 1e-6f);
    // RMS of a sine of amplitude A is A / sqrt(2) (1024 samples: 64 whole periods of 3 kHz).
    EXPECT_NEAR(s->GetRMS(1, false, false), 1.0f / std::sqrt(2.0f) * 0.5f, 1e-3f);
    EXPECT_NEAR(s->GetInstantEnergy(1, false), 1024 * 0.5f * 0.25f * 0.5f, 1.0f);
}

TEST(SamplerLive, AChirpClimbsThroughTheBands) {
    SamplerWorld w(50.0, false);
    auto* s = w.sampler(1, true);
    // From 100 Hz up an octave a second for 8 s.
    PcmBuffer chirp;
    chirp.channels = 1;
    chirp.sampleRate = 48000;
    chirp.samples.resize(8 * 48000);
    double phase = 0;
    for (size_t i = 0; i < chirp.samples.size(); ++i) {
        const double f = 100.0 * std::pow(2.0, double(i) / 48000);
        phase += 2 * M_PI * f / 48000;
        chirp.samples[i] = 0.8f * float(std::sin(phase));
    }
    w.src(0)->clip = audiotest::clipOf(chirp, "chirp");
    w.start();
    auto loudest = [&] {
        int best = 0;
        float bestLevel = -1;
        for (int r = 0; r < 7; ++r) {
            float l = s->GetFrequencyVol(0, static_cast<FrequencyRange>(r), false, false);
            if (l > bestLevel) bestLevel = l, best = r;
        }
        return best;
    };
    std::vector<int> seen;
    for (int second = 0; second < 7; ++second) {
        w.frames(50);
        seen.push_back(loudest());
    }
    // 200 Hz (Bass), 400 (LowMid), 800 and 1.6 k (Mid), 3.2 k (UpperMid), 6.4 k (VeryHigh
    // begins at 6 k), 12.8 k (VeryHigh).
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3, 4, 6, 6}));
}

TEST(SamplerLive, SilenceAndAStoppedSourceReadZerosWithoutNaN) {
    SamplerWorld w(60.0, false);
    auto* s = w.sampler(1, false);
    w.start();
    w.frames(3);
    for (int r = 0; r < kFrequencyRangeCount; ++r) {
        const auto range = static_cast<FrequencyRange>(r);
        EXPECT_EQ(s->GetFrequencyVol(0, range, false, false), 0.0f);
        for (float x : s->GetFrequencyData(0, range, 32, true, false)) EXPECT_EQ(x, 0.0f);
        for (float x : s->GetFrequencyData(0, range, false)) EXPECT_EQ(x, 0.0f);
    }
    for (float x : s->GetAudioSamples(0, false)) EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(s->GetRMS(0, false, false), 0.0f);
    EXPECT_EQ(s->GetInstantEnergy(0, false), 0.0f);
}

} // namespace
