// The live beat listener: the automatic and custom tests, the limiter, the continuous
// output, bad settings, and a synthesized click track through the real audio taps.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "SamplerWorld.h"
#include "audio/AudioEventListener.h"

using samplertest::SamplerWorld;

namespace {

// A world whose Decibal band level is whatever `level()` last set (spectrum bins all L,
// volume 1), with one listener; updates are raised by hand with chosen clock times.
struct ListenerWorld {
    SamplerWorld w{60.0};
    AudioSampler* sampler = nullptr;
    AudioEventListener* listener = nullptr;
    std::vector<Beat> beats;
    std::vector<float> outputs;
    int onBeatCalls = 0;

    explicit ListenerWorld(int bufferSize = 4, bool automatic = true) {
        sampler = w.sampler(1);
        listener = w.add<AudioEventListener>("Listener");
        listener->sampleBufferSize = bufferSize;
        listener->automaticThreshold = automatic;
        listener->OnBeat.addListener([this] { ++onBeatCalls; });
        listener->onFrequencyChanged.onChange.addListener([this](float v) { outputs.push_back(v); });
        AudioEventListener::OnBeatRecognized.clear();
        AudioEventListener::OnBeatRecognized.subscribe(this, [this](const Beat& b) { beats.push_back(b); });
        w.start();
    }
    ~ListenerWorld() { AudioEventListener::OnBeatRecognized.unsubscribe(this); }
    void level(float l) { w.taps.spectrumOf[w.src(0)] = std::vector<float>(1024, l); }
    void update(float t, float l) {
        level(l);
        AudioSampler::AudioUpdate.raise(t, 0.1f);
    }
};

TEST(BeatListener, NoBeatAndNoLineUntilTheBufferHasFilledOnce) {
    ListenerWorld lw(40);
    lw.listener->debug = true;
    lw.w.log.clear();
    for (int i = 0; i < 39; ++i) lw.update(0.1f * float(i), 1.0f);
    EXPECT_EQ(lw.onBeatCalls, 0);
    EXPECT_EQ(lw.w.log.lines().size(), 0u);
    lw.update(3.9f, 1.0f); // full: average 1, no spread, threshold 1: 1 is not above it
    EXPECT_EQ(lw.onBeatCalls, 0);
    ASSERT_EQ(lw.w.log.lines().size(), 1u);
    EXPECT_EQ(lw.w.log.lines()[0].text, "Freq: 1 beatThreshold: 1");
}

TEST(BeatListener, ASpikeIsOneBeatAndTheTestReArmsOnlyAfterTheLevelFalls) {
    ListenerWorld lw(4);
    lw.w.src(0)->volume = 1.0f;
    lw.w.taps.outputOf[lw.w.src(0)] = std::vector<float>(1024, 0.5f); // RMS 0.5
    float t = 0;
    auto step = [&](float l) { lw.update(t += 0.1f, l); };
    for (int i = 0; i < 4; ++i) step(1);
    step(5); // buffer {5,1,1,1}: average 2, spread 1.5, threshold 1.75: 5 > 3.5
    ASSERT_EQ(lw.onBeatCalls, 1);
    ASSERT_EQ(lw.beats.size(), 1u);
    EXPECT_FLOAT_EQ(lw.beats[0].time, 0.5f);
    EXPECT_FLOAT_EQ(lw.beats[0].volume, 0.5f);
    step(5);
    step(5); // still high: not re-armed (5 is far above average - spread)
    EXPECT_EQ(lw.onBeatCalls, 1);
    step(1); // {5,5,5,1}: re-arm level (2 - 1.375) * 4 = 2.5 > 1
    step(1);
    step(1);
    step(1);
    step(5); // {1,1,1,5} again: a beat
    EXPECT_EQ(lw.onBeatCalls, 2);
    EXPECT_EQ(lw.beats.size(), 2u);
    EXPECT_EQ(lw.listener->beatCount(), 2);
}

TEST(BeatListener, AutomaticLimiterFollowsTheTempoAndDropsACloseCandidate) {
    ListenerWorld lw(5);
    lw.listener->automaticLimiter = true;
    lw.listener->debug = true;
    // One period of 5 updates (0.5 s): a spike, a dip that re-arms, then the base level.
    const float period[5] = {1, 1, 1, 5, 0.2f};
    int k = 0;
    auto t = [&] { return 0.1f * float(k); };
    for (; k < 5 * 40; ++k) lw.update(t(), period[k % 5]);
    const int beats = lw.onBeatCalls;
    EXPECT_EQ(beats, 39); // every spike once the buffer has filled
    // The mean interval counts the first one from clock 0, so it is a little above 0.5.
    EXPECT_NEAR(lw.listener->beatLimiter, 0.25f, 0.01f);
    EXPECT_GT(lw.listener->beatLimiter, 0.25f);
    lw.w.log.clear();
    // A spike 0.2 s after the last beat (k = 198 was a spike; 199 dipped, re-arming).
    lw.update(0.1f * 200.0f, 5.0f);
    lw.update(0.1f * 201.0f, 1.0f);
    EXPECT_EQ(lw.onBeatCalls, beats);
    EXPECT_EQ(lw.w.log.count("BEAT LIMITED, reduce beatLimiter to allow more beats through."), 1);
    EXPECT_EQ(lw.w.log.count("Freq: "), 1); // the limited update writes no Freq line
}

TEST(BeatListener, CustomTestHasNoArmingOnlyTheLimiter) {
    for (float limiter : {0.0f, 0.25f}) {
        ListenerWorld lw(40, /*automatic=*/false);
        lw.listener->beatLimiter = limiter;
        float t = 0;
        for (int i = 0; i < 60; ++i) lw.update(t += 0.1f, 1.0f); // the average climbs to 1
        const int before = lw.onBeatCalls;
        for (int i = 0; i < 3; ++i) lw.update(t += 0.1f, 2.0f); // 2 > 1.3 * average each time
        EXPECT_EQ(lw.onBeatCalls - before, limiter == 0 ? 3 : 1) << limiter;
        EXPECT_EQ(lw.listener->beatThreshold, 1.3f); // the setting is kept
    }
}

TEST(BeatListener, CustomTestCountsTheUnfilledBufferAsZeros) {
    ListenerWorld lw(40, false);
    lw.listener->debug = true;
    lw.w.log.clear();
    lw.update(0.0f, 1.0f); // average 1/40: far above 1.3 times it
    EXPECT_EQ(lw.onBeatCalls, 1);
    EXPECT_TRUE(lw.w.log.contains("Beat Detected"));
    EXPECT_TRUE(lw.w.log.contains("FreqVolume: 1 beatThreshold: 0.03"));
}

TEST(BeatListener, AClockSetBackDropsCandidatesUntilItPassesTheLastBeat) {
    ListenerWorld lw(40, false);
    lw.update(5.0f, 1.0f); // a beat at 5 s
    ASSERT_EQ(lw.onBeatCalls, 1);
    lw.update(1.0f, 10.0f); // Stop / SetAudioTime took the clock back
    lw.update(2.0f, 30.0f);
    EXPECT_EQ(lw.onBeatCalls, 1);
    lw.update(5.0f, 100.0f);
    EXPECT_EQ(lw.onBeatCalls, 2);
}

TEST(BeatListener, SpreadAndTheContinuousOutput) {
    // One engine at a time: each case has its own world, the first gone before the next.
    {
        ListenerWorld lw(2);
        lw.update(0.1f, 1.0f);
        lw.update(0.2f, 3.0f);
        EXPECT_FLOAT_EQ(lw.listener->GetAvgEnergy(), 2.0f);
        EXPECT_FLOAT_EQ(lw.listener->GetAvgVariance(2.0f), 1.0f);
    }

    ListenerWorld out(4);
    out.listener->onFrequencyChanged.minValue = 2;
    out.listener->onFrequencyChanged.maxValue = 4;
    for (float l : {1.0f, 1.0f, 1.0f, 4.0f}) out.update(0.1f, l);
    EXPECT_FLOAT_EQ(out.outputs.back(), 4.0f); // the loudest in the buffer: maxValue
    out.update(0.2f, 2.0f);                    // {2, 1, 1, 4}: half the peak
    EXPECT_FLOAT_EQ(out.outputs.back(), 3.0f);
    EXPECT_FLOAT_EQ(out.listener->GetScaledFrequency(0, 10), 5.0f);
}

TEST(BeatListener, SilencePublishesTheBottomOfTheRange) {
    ListenerWorld lw(4, false);
    lw.listener->onFrequencyChanged.minValue = 0.25f;
    for (int i = 0; i < 6; ++i) lw.update(0.1f * float(i), 0.0f);
    ASSERT_EQ(lw.outputs.size(), 6u);
    for (float v : lw.outputs) EXPECT_EQ(v, 0.25f);
    const float nan = std::nanf("");
    const std::vector<float> zeros(3, 0.0f), empty, withNaN{1.0f, nan};
    EXPECT_EQ(AudioEventListener::GetNormalizedFrequency(1.0f, zeros), 0.0f);
    EXPECT_EQ(AudioEventListener::GetNormalizedFrequency(1.0f, empty), 0.0f);
    EXPECT_EQ(AudioEventListener::GetNormalizedFrequency(nan, std::vector<float>{2.0f}), 0.0f);
    EXPECT_FLOAT_EQ(AudioEventListener::GetNormalizedFrequency(1.0f, std::vector<float>{-1.0f, 4.0f}), 0.25f);
}

TEST(BeatListener, ABufferSizeOfZeroOrLessIsOneErrorAndThenNothing) {
    for (int size : {0, -5}) {
        SamplerWorld w;
        w.sampler(1);
        auto* l = w.add<AudioEventListener>("Listener");
        l->sampleBufferSize = size;
        int calls = 0;
        l->onFrequencyChanged.onChange.addListener([&](float) { ++calls; });
        w.start();
        EXPECT_EQ(w.log.count(LogLevel::Error), 1) << size;
        EXPECT_TRUE(w.log.contains("sampleBufferSize " + std::to_string(size)));
        for (int i = 0; i < 5; ++i) AudioSampler::AudioUpdate.raise(0.1f * float(i), 0.1f);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    }
}

TEST(BeatListener, WithoutASamplerItSkipsAndSaysSoOnce) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    auto* l = w.add<AudioEventListener>("Listener");
    int calls = 0;
    l->onFrequencyChanged.onChange.addListener([&](float) { ++calls; });
    w.start();
    s->setEnabled(false);
    w.log.clear();
    for (int i = 0; i < 5; ++i) AudioSampler::AudioUpdate.raise(0.1f * float(i), 0.1f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    EXPECT_TRUE(w.log.contains("no enabled AudioSampler"));
}

TEST(BeatListener, DisabledListenerDoesNothing) {
    ListenerWorld lw(4);
    lw.listener->setEnabled(false);
    lw.update(0.1f, 1.0f);
    EXPECT_TRUE(lw.outputs.empty());
    lw.listener->setEnabled(true);
    lw.update(0.2f, 1.0f);
    EXPECT_EQ(lw.outputs.size(), 1u);
}

// A click track: 5 ms bursts of 1 kHz every 0.5 s over a noise floor that ducks for
// 100 ms before each click (as a mix ducks under a kick). The duck is what lets the
// adaptive test re-arm: with a flat floor, sparse clicks keep the spread above the
// average and the level never falls below average - spread.
PcmBuffer clickTrack(double seconds, double firstClick, double interval) {
    PcmBuffer b;
    b.channels = 1;
    b.sampleRate = 48000;
    b.samples.resize(size_t(seconds * 48000));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (size_t i = 0; i < b.samples.size(); ++i) {
        const double t = double(i) / 48000;
        const double sinceStart = t - firstClick + interval; // >= 0 from one interval before
        const double toNext = interval - std::fmod(sinceStart, interval);
        const bool ducked = sinceStart >= 0 && toNext < 0.1;
        b.samples[i] = noise(rng) * (ducked ? 0.0003f : 0.2f);
    }
    for (double c = firstClick; c < seconds; c += interval) {
        const size_t at = size_t(std::llround(c * 48000));
        for (size_t j = 0; j < 240 && at + j < b.samples.size(); ++j)
            b.samples[at + j] += 0.8f * float(std::sin(2 * M_PI * 1000.0 * double(j) / 48000));
    }
    return b;
}

struct ClickRun {
    std::vector<float> beats;
    std::vector<double> clicks;
};

// Plays 8 s of clicks (every 0.5 s from 1 s) at 60 frames a second.
ClickRun runClicks(bool automatic, int bufferSize, float limiter) {
    SamplerWorld w(60.0, /*fixedTaps=*/false);
    w.sampler(1, true);
    w.src(0)->clip = audiotest::clipOf(clickTrack(8.0, 1.0, 0.5), "clicks");
    auto* l = w.add<AudioEventListener>("Listener");
    l->frequencyRange = FrequencyRange::Midrange; // the click's 1 kHz
    l->automaticThreshold = automatic;
    l->sampleBufferSize = bufferSize;
    l->beatLimiter = limiter;
    ClickRun r;
    AudioEventListener::OnBeatRecognized.clear();
    AudioEventListener::OnBeatRecognized.subscribe(&r, [&r](const Beat& b) { r.beats.push_back(b.time); });
    w.start();
    w.frames(60 * 8 - 2);
    AudioEventListener::OnBeatRecognized.unsubscribe(&r);
    for (double c = 1.0; c < 7.9; c += 0.5) r.clicks.push_back(c);
    // Before the first click's duck the buffer holds nothing but floor noise, whose
    // spread the adaptive test reads as the signal's: what it finds there is no click.
    std::erase_if(r.beats, [](float t) { return t < 0.9f; });
    return r;
}

void expectOneBeatPerClick(const ClickRun& r) {
    ASSERT_EQ(r.beats.size(), r.clicks.size()) << ::testing::PrintToString(r.beats);
    for (size_t i = 0; i < r.clicks.size(); ++i)
        EXPECT_NEAR(r.beats[i], r.clicks[i], 1.0 / 60 + 1e-4) << "click " << i;
}

TEST(BeatListenerClickTrack, AutomaticTestFindsEveryClickWithinAFrame) {
    expectOneBeatPerClick(runClicks(true, 40, 0.0f));
}

TEST(BeatListenerClickTrack, CustomTestNeedsTheLimiterAgainstDoubles) {
    // A click stays in the 2048-sample spectrum window for two frames, both above 1.3
    // times the average. The limiter keeps one beat per click.
    ClickRun unlimited = runClicks(false, 40, 0.0f);
    EXPECT_GE(unlimited.beats.size(), 2 * unlimited.clicks.size());
    expectOneBeatPerClick(runClicks(false, 40, 0.2f));
}

} // namespace
