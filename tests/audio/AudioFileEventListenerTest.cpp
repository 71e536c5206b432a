// The recorded-beat listener: replay timing with the lead time, looping with the clock,
// resets, and the continuous output.
#include <vector>

#include <gtest/gtest.h>

#include "SamplerWorld.h"
#include "audio/AudioFileEventListener.h"

using samplertest::recordingAsset;
using samplertest::SamplerWorld;

namespace {

AudioData beatsAt(std::initializer_list<float> times, float clipLength) {
    AudioData d(nullptr, clipLength);
    for (float t : times) d.RecordBeat(t, 0.25f);
    return d;
}

struct Event {
    float at;   // the clock of the update that raised it
    float beat; // the time of the beat it carried
};

struct ReplayWorld {
    SamplerWorld w;
    AudioSampler* sampler = nullptr;
    AudioFileEventListener* listener = nullptr;
    std::vector<Event> events;
    int onBeatCalls = 0;
    float clock = 0;

    ReplayWorld(const AudioData& rec, float preBeatOffset, bool playOnAwake = false, double fps = 60.0)
        : w(fps) {
        sampler = w.sampler(1, playOnAwake);
        sampler->audioFiles.push_back(recordingAsset(rec));
        listener = w.add<AudioFileEventListener>("Replay");
        listener->preBeatOffset = preBeatOffset;
        listener->OnBeat.addListener([this] { ++onBeatCalls; });
        AudioFileEventListener::OnBeatRecognized.clear();
        AudioSampler::AudioUpdate.subscribe(this, [this](float t, float) { clock = t; });
        AudioFileEventListener::OnBeatRecognized.subscribe(this, [this](const Beat& b) {
            events.push_back({clock, b.time});
        });
        w.start();
    }
    ~ReplayWorld() {
        AudioFileEventListener::OnBeatRecognized.unsubscribe(this);
        AudioSampler::AudioUpdate.unsubscribe(this);
    }
    // An update at clock t, as the sampler's frame hook raises it.
    void update(float t) {
        sampler->SetAudioTime(t);
        AudioSampler::AudioUpdate.raise(t, 0.0f);
    }
    void sweep(float from, float to, float step) {
        for (int k = 0; from + step * float(k) <= to + 1e-4f; ++k) update(from + step * float(k));
    }
};

void expectEvents(const std::vector<Event>& got, const std::vector<Event>& want, float tolerance = 1e-4f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].at, want[i].at, tolerance) << "event " << i;
        EXPECT_FLOAT_EQ(got[i].beat, want[i].beat) << "event " << i;
    }
}

TEST(BeatReplay, LeadTimeRaisesEachBeatEarlyCarryingTheNextOne) {
    ReplayWorld r(beatsAt({1, 2, 3, 4}, 10), 0.5f);
    EXPECT_EQ(r.listener->nextBeatIndex(), 1);
    EXPECT_FLOAT_EQ(r.listener->nextReferenceTime(), 0.5f);
    r.sweep(0, 9.9f, 0.1f);
    expectEvents(r.events, {{0.0f, 2}, {1.5f, 3}, {2.5f, 4}});
    EXPECT_EQ(r.onBeatCalls, 3);
}

TEST(BeatReplay, WithoutLeadTheFirstBeatIsNeverRaised) {
    ReplayWorld r(beatsAt({1, 2}, 10), 0.0f);
    r.sweep(0, 9.9f, 0.1f);
    expectEvents(r.events, {{1.0f, 2}});
}

TEST(BeatReplay, TheReplayLoopsWithTheClockInTheWrappingUpdate) {
    ReplayWorld r(beatsAt({1, 2, 3, 4}, 5), 0.5f);
    r.sweep(0, 7.0f, 0.5f);
    expectEvents(r.events, {{0.0f, 2}, {1.5f, 3}, {2.5f, 4}, {5.0f, 2}, {6.5f, 3}});
}

TEST(BeatReplay, BeatsCloserThanAFrameComeInConsecutiveUpdates) {
    ReplayWorld r(beatsAt({1.0f, 1.004f, 1.008f, 1.012f}, 10), 0.0f);
    for (int k = 0; k < 70; ++k) r.update(float(k) / 60.0f);
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_NEAR(r.events[0].at, 60 / 60.0f, 1e-5f);
    EXPECT_NEAR(r.events[1].at, 61 / 60.0f, 1e-5f);
    EXPECT_NEAR(r.events[2].at, 62 / 60.0f, 1e-5f);
    EXPECT_FLOAT_EQ(r.events[2].beat, 1.012f);
}

TEST(BeatReplay, StopAndASetBackClockStartTheReplayAgain) {
    ReplayWorld r(beatsAt({1, 2, 3}, 10), 0.0f);
    r.sweep(0, 2.5f, 0.5f);
    ASSERT_EQ(r.events.size(), 2u);
    r.sampler->Stop(); // OnStop: ResetBeats
    EXPECT_EQ(r.listener->nextBeatIndex(), 1);
    r.update(1.0f); // t (1) < last (2.5): positioned again as well
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_FLOAT_EQ(r.events[2].beat, 2.0f);
}

TEST(BeatReplay, ARecordingWithoutBeatsSaysSoOnceAndStaysSilent) {
    AudioData rec = beatsAt({}, 4);
    rec.RecordSamples(FrequencyRange::Decibal, {1, 1});
    ReplayWorld r(rec, 0.0f);
    EXPECT_EQ(r.w.log.count("No beats were recorded for this Audio File"), 1);
    int outputs = 0;
    r.listener->onFrequencyChanged.onChange.addListener([&](float) { ++outputs; });
    r.sweep(0, 3, 0.5f);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(r.w.log.count("No beats were recorded for this Audio File"), 1);
}

TEST(BeatReplay, ContinuousOutputIsTheBandLevelOverTheBlockPeak) {
    AudioData rec = beatsAt({1, 2, 3}, 4);
    rec.RecordSamples(FrequencyRange::Bass, {0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    rec.RecordSamples(FrequencyRange::Decibal, {0.5f, -0.25f, 4.0f});
    ReplayWorld r(rec, 0.0f);
    r.listener->frequencyRange = FrequencyRange::Bass;
    r.listener->onFrequencyChanged.minValue = 1;
    r.listener->onFrequencyChanged.maxValue = 3;
    std::vector<float> out;
    r.listener->onFrequencyChanged.onChange.addListener([&](float v) { out.push_back(v); });
    r.update(0.5f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0], 1 + 2 * (2.0f / 4.0f));
    // Past the recording's end the band level reads 0 (unlooped), the block loops.
    r.update(4.5f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
}

TEST(BeatReplay, ABadIndexOrNoSamplerLeavesItIdle) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    auto* l = w.add<AudioFileEventListener>("Replay");
    l->audioIndex = 3;
    w.start();
    EXPECT_FALSE(l->hasRecording());
    EXPECT_EQ(w.log.count(LogLevel::Error), 1); // from the sampler: recording index 3
    AudioSampler::AudioUpdate.raise(1.0f, 0.0f);
    s->setEnabled(false);
    w.log.clear();
    for (int i = 0; i < 3; ++i) AudioSampler::AudioUpdate.raise(2.0f, 0.0f);
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    EXPECT_TRUE(w.log.contains("no enabled AudioSampler"));
}

// The whole path: the sampler playing frame by frame, a 2 s recording looping with the
// clock, events arriving the lead time ahead of the recorded beats.
TEST(BeatReplay, PlayingSamplerReplaysEveryPassAheadOfTheBeats) {
    ReplayWorld r(beatsAt({0.5f, 1.0f, 1.5f}, 2), 0.25f, /*playOnAwake=*/true, /*fps=*/50.0);
    r.w.frames(3 * 100 - 1); // 3 passes at 50 frames a second
    // Per pass: at 0 carrying 1.0, at 0.75 carrying 1.5 (the beat at 0.5 opens the pass).
    // The clock sums float frame steps, so a wrap may land one frame either side.
    expectEvents(r.events, {{0.0f, 1.0f}, {0.76f, 1.5f}, {2.0f, 1.0f}, {2.76f, 1.5f}, {4.0f, 1.0f}, {4.76f, 1.5f}},
                 0.021f);
}

} // namespace
