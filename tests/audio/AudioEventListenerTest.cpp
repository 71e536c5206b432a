// The live beat listener: the automatic and custom tests, the limiter, the continuous
// output, bad settings, and a synthesized click track through the real audio taps.
#include <cmath>
#include <optional>
#include <string>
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

TEST(BeatListener, ACandidateTheLimiterDropsLeavesTheTestDisarmed) {
    ListenerWorld lw(4);
    lw.listener->beatLimiter = 0.5f;
    auto aboveBeatLevel = [&] {
        return lw.listener->lastFrequency() > lw.listener->beatThreshold * lw.listener->GetAvgEnergy();
    };
    for (float t : {0.1f, 0.2f, 0.3f, 0.4f}) lw.update(t, 1.0f);
    lw.update(0.5f, 5.0f); // a beat
    ASSERT_EQ(lw.onBeatCalls, 1);
    lw.update(0.6f, 0.1f); // falls back: re-armed
    lw.update(0.7f, 5.0f); // a candidate 0.2 s after the beat: dropped, and disarmed
    EXPECT_EQ(lw.onBeatCalls, 1);
    // Past the limiter, above the beat level, but the level has not fallen back since
    // the dropped candidate: no beat.
    lw.update(1.5f, 6.0f);
    ASSERT_TRUE(aboveBeatLevel());
    EXPECT_EQ(lw.onBeatCalls, 1);
    lw.update(1.6f, 0.1f); // falls back: re-armed
    lw.update(1.7f, 8.0f);
    ASSERT_TRUE(aboveBeatLevel());
    EXPECT_EQ(lw.onBeatCalls, 2);
    ASSERT_EQ(lw.beats.size(), 2u);
    EXPECT_FLOAT_EQ(lw.beats[1].time, 1.7f);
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

// A click track: a 5 ms tick (a decaying burst of noise, the same for every click, heard
// on every band) every `interval` seconds from `firstClick`, over a floor of white noise
// at `floorDb` dBFS RMS, or over digital silence when there is no floor.
struct ClickTrack {
    double seconds = 9.0;
    double firstClick = 0.25;
    double interval = 0.5;
    std::optional<double> floorDb;
};

PcmBuffer clickTrack(const ClickTrack& c) {
    PcmBuffer b;
    b.channels = 1;
    b.sampleRate = 48000;
    b.samples.assign(size_t(c.seconds * 48000), 0.0f);
    if (c.floorDb) {
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, float(std::pow(10.0, *c.floorDb / 20)));
        for (float& s : b.samples) s = noise(rng);
    }
    std::vector<float> tick(240);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (size_t j = 0; j < tick.size(); ++j) tick[j] = 0.5f * std::exp(-float(j) / 48.0f) * u(rng);
    for (double t = c.firstClick; t < c.seconds; t += c.interval) {
        const size_t at = size_t(std::llround(t * 48000));
        for (size_t j = 0; j < tick.size() && at + j < b.samples.size(); ++j) b.samples[at + j] += tick[j];
    }
    return b;
}

struct ClickRun {
    std::vector<float> beats;
    std::vector<double> clicks; // every click of the track
};

struct ListenerSetup {
    FrequencyRange range = FrequencyRange::Decibal;
    bool automatic = true;
    int bufferSize = 40;
    float limiter = 0;
};

// Plays the track at 60 frames a second through the real taps with one listener.
ClickRun runClicks(const ClickTrack& track, const ListenerSetup& setup) {
    SamplerWorld w(60.0, /*fixedTaps=*/false);
    w.sampler(1, true);
    w.src(0)->clip = audiotest::clipOf(clickTrack(track), "clicks");
    auto* l = w.add<AudioEventListener>("Listener");
    l->frequencyRange = setup.range;
    l->automaticThreshold = setup.automatic;
    l->sampleBufferSize = setup.bufferSize;
    l->beatLimiter = setup.limiter;
    ClickRun r;
    AudioEventListener::OnBeatRecognized.clear();
    AudioEventListener::OnBeatRecognized.subscribe(&r, [&r](const Beat& b) { r.beats.push_back(b.time); });
    w.start();
    w.frames(int(track.seconds * 60) - 2);
    AudioEventListener::OnBeatRecognized.unsubscribe(&r);
    for (double c = track.firstClick; c < track.seconds - 0.1; c += track.interval) r.clicks.push_back(c);
    return r;
}

// One beat per click from `fromClick` on, each at most `maxLatency` seconds after its
// click, and no other beat anywhere.
void expectOneBeatPerClick(const ClickRun& r, size_t fromClick, double maxLatency, const std::string& what) {
    const size_t want = r.clicks.size() - fromClick;
    ASSERT_EQ(r.beats.size(), want) << what << ": beats at " << ::testing::PrintToString(r.beats);
    for (size_t i = 0; i < want; ++i) {
        const double click = r.clicks[fromClick + i];
        EXPECT_GE(r.beats[i], click - 1e-4) << what << ", click " << click;
        EXPECT_LE(r.beats[i], click + maxLatency + 1e-4) << what << ", click " << click;
    }
}

constexpr double kFrame = 1.0 / 60;

TEST(BeatListenerClickTrack, AutomaticTestFindsEveryClickOnEveryBandOverNoiseOrSilence) {
    // The buffer of 40 updates fills at 0.65 s, so the click at 0.25 s is not judged; every
    // later one must be. The spectrum window is tapered: a click counts once it is some
    // 10 ms deep into it, so a click early in a frame is found on the next frame, and one
    // in the second half of a frame one frame later still (1.5 frames at most).
    struct Case {
        std::optional<double> floorDb;
        double phase; // of the clicks within a frame, in frames
        double maxLatency;
    };
    const Case cases[] = {
        {-50.0, 0.0, kFrame},       {std::nullopt, 0.0, kFrame},
        {-50.0, 1.0 / 3, kFrame},   {std::nullopt, 1.0 / 3, kFrame},
        {-50.0, 2.0 / 3, 1.5 * kFrame}, {std::nullopt, 2.0 / 3, 1.5 * kFrame},
    };
    for (const Case& c : cases)
        for (int band = 0; band < kFrequencyRangeCount; ++band) {
            ClickTrack track;
            track.floorDb = c.floorDb;
            track.firstClick = 0.25 + c.phase * kFrame;
            ListenerSetup setup;
            setup.range = static_cast<FrequencyRange>(band);
            const std::string what = frequencyRangeName(setup.range) + " over " +
                                     (c.floorDb ? "a -50 dBFS floor" : "silence") + ", phase " +
                                     std::to_string(c.phase);
            expectOneBeatPerClick(runClicks(track, setup), 1, c.maxLatency, what);
        }
}

TEST(BeatListenerClickTrack, AutomaticTestWithAShortBufferAndAClickInEveryFill) {
    // 20 updates (a third of a second) and clicks every 0.25 s: each click leaves the
    // buffer before the second one after it arrives, so the buffer always holds one or
    // two. The first click (0.25 s) falls into the first fill.
    for (auto floorDb : {std::optional<double>(-50.0), std::optional<double>()}) {
        ClickTrack track;
        track.interval = 0.25;
        track.floorDb = floorDb;
        ListenerSetup setup;
        setup.bufferSize = 20;
        setup.range = FrequencyRange::Midrange;
        expectOneBeatPerClick(runClicks(track, setup), 1, 1.5 * kFrame, floorDb ? "noise" : "silence");
    }
}

TEST(BeatListenerClickTrack, CustomTestNeedsTheLimiterAgainstDoubles) {
    // A click stays in the 2048-sample spectrum window for two or three frames, each
    // above 1.3 times the average. The limiter keeps one beat per click.
    ClickTrack track;
    track.floorDb = -50.0;
    ListenerSetup setup;
    setup.automatic = false;
    setup.range = FrequencyRange::Midrange;
    ClickRun unlimited = runClicks(track, setup);
    EXPECT_GE(unlimited.beats.size(), 2 * (unlimited.clicks.size() - 1));
    setup.limiter = 0.2f;
    // The custom test counts the unfilled part of the buffer as zeros, so the floor noise
    // of the first updates passes 1.3 times the near-zero average: those beats are the
    // test's own, not the clicks'.
    ClickRun limited = runClicks(track, setup);
    std::erase_if(limited.beats, [](float t) { return t < 0.5f; });
    expectOneBeatPerClick(limited, 1, 1.5 * kFrame, "custom, limited");
}

} // namespace
