// The sampler's playback clock, its update and stop events, look-ahead playback and the
// debug overlay, on real sources in a headless engine.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SamplerWorld.h"
#include "host/ui/Overlay.h"

using samplertest::SamplerWorld;

namespace {

struct Ticks {
    std::vector<std::pair<float, float>> updates;
    int stops = 0;
    Ticks() {
        AudioSampler::AudioUpdate.subscribe(this, [this](float t, float dt) { updates.push_back({t, dt}); });
        AudioSampler::OnStop.subscribe(this, [this] { ++stops; });
    }
    ~Ticks() {
        AudioSampler::AudioUpdate.unsubscribe(this);
        AudioSampler::OnStop.unsubscribe(this);
    }
};

TEST(SamplerClock, PlayPauseAndTheFirstUpdates) {
    SamplerWorld w(50.0); // 0.02 s frames
    Ticks ticks;
    auto* s = w.sampler(1, /*playOnAwake=*/true);
    w.start(); // one frame
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_TRUE(s->IsPlaying(0));
    w.frame();
    ASSERT_EQ(ticks.updates.size(), 2u);
    EXPECT_EQ(ticks.updates[0].first, 0.0f); // the clock before the frame's advance
    EXPECT_FLOAT_EQ(ticks.updates[1].first, ticks.updates[0].second);
    EXPECT_FLOAT_EQ(s->GetAudioTime(), 0.04f);

    s->Pause();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FALSE(s->IsPlaying(0));
    w.frames(5);
    EXPECT_EQ(ticks.updates.size(), 2u); // nothing raised while paused
    EXPECT_FLOAT_EQ(s->GetAudioTime(), 0.04f);
    s->Play(); // continues from the clock it had
    w.frame();
    ASSERT_EQ(ticks.updates.size(), 3u);
    EXPECT_FLOAT_EQ(ticks.updates[2].first, 0.04f);
    EXPECT_TRUE(s->IsPlaying(0));
}

TEST(SamplerClock, StopResetsAndRaisesAfterTheSourcesStopped) {
    SamplerWorld w(50.0);
    Ticks ticks;
    auto* s = w.sampler(2, true);
    w.start();
    w.frames(10);
    bool sourcesStoppedAtRaise = false;
    AudioSampler::OnStop.subscribe(&w, [&] {
        sourcesStoppedAtRaise = !w.src(0)->isPlaying() && !w.src(1)->isPlaying() && s->GetAudioTime() == 0;
    });
    s->Stop();
    AudioSampler::OnStop.unsubscribe(&w);
    EXPECT_EQ(ticks.stops, 1);
    EXPECT_TRUE(sourcesStoppedAtRaise);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(w.src(0)->time(), 0.0f);
    const size_t before = ticks.updates.size();
    w.frames(3);
    EXPECT_EQ(ticks.updates.size(), before);
}

TEST(SamplerClock, PlayFromBeginningLogsStopsAndRestarts) {
    SamplerWorld w(50.0);
    Ticks ticks;
    auto* s = w.sampler(1, true);
    w.start();
    w.frames(20);
    w.log.clear();
    s->PlayFromBeginning();
    EXPECT_EQ(w.log.count("PlayFromBeginning"), 1);
    EXPECT_EQ(w.log.lines().size(), 1u);
    EXPECT_EQ(ticks.stops, 1);
    EXPECT_EQ(s->GetAudioTime(), 0.0f);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_TRUE(s->IsPlaying(0));
    w.frame();
    EXPECT_EQ(ticks.updates.back().first, 0.0f);
}

TEST(SamplerClock, SetAudioTimeMovesEverySourceAndClampsPastTheClipEnd) {
    SamplerWorld w(50.0);
    auto* s = w.sampler(1, false, /*seconds=*/3.0);
    auto* silent = w.add<AudioSource>("Silent");
    silent->clip = audiotest::clipOf(audiotest::constant(0.0f, 10.0), "long");
    silent->playOnCreate = false;
    s->silentAudio.audioSources.emplace_back(silent);
    w.start();
    s->SetAudioTime(2.5f);
    EXPECT_EQ(s->GetAudioTime(), 2.5f);
    EXPECT_NEAR(w.src(0)->time(), 2.5f, 1e-4f);
    EXPECT_NEAR(silent->time(), 2.5f, 1e-4f);
    s->SetAudioTime(7.0f); // past the 3 s clip: that source waits at its end
    EXPECT_EQ(s->GetAudioTime(), 7.0f);
    EXPECT_NEAR(w.src(0)->time(), 3.0f, 1e-4f);
    EXPECT_NEAR(silent->time(), 7.0f, 1e-4f);
    w.log.clear();
    s->SetAudioTime(std::nanf(""));
    EXPECT_EQ(s->GetAudioTime(), 7.0f);
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
}

TEST(SamplerClock, LookAheadStartsSilentSourcesFirstAndTheAudibleOnesLater) {
    // One engine at a time: each case has its own world, the first gone before the next.
    {
        SamplerWorld w(50.0);
        Ticks ticks;
        auto* s = w.sampler(1, false);
        auto* silent = w.add<AudioSource>("Silent");
        silent->clip = audiotest::clipOf(audiotest::constant(0.0f, 10.0), "silent");
        silent->playOnCreate = false;
        s->silentAudio.audioSources.emplace_back(silent);
        w.start();
        s->PlayWithPreBeatOffset(2.0f);
        EXPECT_TRUE(s->IsPlaying());
        EXPECT_TRUE(silent->isPlaying());
        EXPECT_FALSE(s->IsPlaying(0));
        int framesUntilAudible = 0;
        while (!s->IsPlaying(0) && framesUntilAudible < 200) {
            w.frame();
            ++framesUntilAudible;
        }
        EXPECT_EQ(framesUntilAudible, 100); // 2 s at 50 frames a second
        EXPECT_NEAR(s->GetAudioTime(), 2.0f, 0.021f);
    }
    // The scheduled Play runs even after a Stop, and sets playing again.
    SamplerWorld w2(50.0);
    auto* s2 = w2.sampler(1, false);
    w2.start();
    s2->PlayWithPreBeatOffset(0.1f);
    s2->Stop();
    EXPECT_FALSE(s2->IsPlaying());
    w2.frames(6);
    EXPECT_TRUE(s2->IsPlaying());
    EXPECT_TRUE(s2->IsPlaying(0));
}

TEST(SamplerClock, RecordedLookupsOnTheFrameGridReadThatFrameAtCommonFrameRates) {
    // A 12 s recording with frames every 0.1 s (the content's grid): frame k of SubBase
    // holds k in each of its bins, Decibal frame k the one sample k. The update at
    // frame j of the run comes at j / fps seconds: it must read frame floor(10 j / fps),
    // however the frame steps add up, on the band path (unlooped) and the sample path
    // (looped).
    AudioData d(nullptr, 12.0f);
    d.bufferSize = 3;
    for (int k = 0; k <= 120; ++k) {
        const float fk = static_cast<float>(k);
        d.RecordSamples(FrequencyRange::SubBase, {fk, fk, fk});
        d.RecordSamples(FrequencyRange::Decibal, {fk});
    }
    for (int fps : {30, 50, 60, 72, 90, 120, 144}) {
        SamplerWorld w(fps);
        auto* s = w.sampler(1, /*playOnAwake=*/true, 20.0);
        s->audioFiles.push_back(samplertest::recordingAsset(d));
        int j = 0, wrongBand = 0, wrongSamples = 0;
        std::string first;
        AudioSampler::AudioUpdate.subscribe(&d, [&](float t, float) {
            const int want = 10 * j / fps;
            const float band = s->GetFrequencyVol(0, FrequencyRange::SubBase, true, false);
            const float sample = s->GetAudioSamples(0, true).at(0);
            if (band != static_cast<float>(want) && wrongBand++ == 0)
                first = "band at update " + std::to_string(j) + " (t " + std::to_string(t) + ") read frame " +
                        std::to_string(band) + ", not " + std::to_string(want);
            if (sample != static_cast<float>(want) && wrongSamples++ == 0 && first.empty())
                first = "samples at update " + std::to_string(j) + " read frame " + std::to_string(sample);
            ++j;
        });
        w.start();
        w.frames(fps * 12 - 1); // updates 0 .. 12 fps - 1: up to the recording's last frame
        AudioSampler::AudioUpdate.unsubscribe(&d);
        EXPECT_EQ(j, fps * 12) << fps;
        EXPECT_EQ(wrongBand, 0) << fps << " fps: " << first;
        EXPECT_EQ(wrongSamples, 0) << fps << " fps: " << first;
    }
}

TEST(SamplerOverlay, NothingWithoutDebugAndARowOfBarsPerSource) {
    SamplerWorld w(50.0);
    auto* s = w.sampler(2, false);
    std::vector<float> spec(1024, 0.0f);
    spec[0] = spec[1] = 0.135f; // SubBase (bins 0..2): mean 0.09 -> bar 0.5 (clamped)
    w.taps.spectrumOf[w.src(0)] = spec;
    std::vector<float> quiet(1024, 0.0f);
    quiet[0] = 0.03f; // SubBase mean 0.01 -> bar 0.1 (10 pixels)
    w.taps.spectrumOf[w.src(1)] = quiet;
    Overlay::setScreenSize(1600, 900);
    w.start();
    EXPECT_TRUE(Overlay::frame().commands().empty());

    s->debug = true;
    w.frame();
    const auto& cmds = Overlay::frame().commands();
    int textures = 0;
    std::vector<std::string> texts;
    for (auto& c : cmds) {
        if (c.kind == OverlayCommand::Kind::Texture) ++textures;
        if (c.kind == OverlayCommand::Kind::Text) texts.push_back(c.text);
    }
    // Bars of 0.1 pixels or less draw nothing: the SubBase bars, and source 0's Decibal
    // bar (0.27 / 854 bins * 10 * 100 = 0.32 pixels); source 1's Decibal bar is 0.035.
    EXPECT_EQ(textures, 3);
    ASSERT_EQ(texts.size(), 2u * (1 + 8 * 2));
    EXPECT_EQ(texts[0], "Source: 0");
    EXPECT_EQ(texts[1], "SubBass");
    EXPECT_EQ(texts[2], "0.500");
    EXPECT_EQ(texts[3], "Bass");
    EXPECT_EQ(texts[15], "Decibal");
    EXPECT_EQ(texts[16], "0.003");
    EXPECT_EQ(texts[17], "Source: 1");
    EXPECT_EQ(texts[19], "0.100");

    // Rows at y 80 and 160; columns of (1600 * 0.5) / 8 = 100 pixels from x 140.
    const OverlayCommand* label0 = nullptr;
    std::vector<const OverlayCommand*> bars;
    for (auto& c : cmds) {
        if (c.kind == OverlayCommand::Kind::Text && c.text == "Source: 1") label0 = &c;
        if (c.kind == OverlayCommand::Kind::Texture) bars.push_back(&c);
    }
    ASSERT_TRUE(label0 && bars.size() == 3);
    const OverlayCommand* bar0 = bars[0];
    const OverlayCommand* bar1 = bars[2];
    EXPECT_FLOAT_EQ(bars[1]->rect.x, 140.0f + 7 * 100);
    EXPECT_FLOAT_EQ(bar1->rect.y, 160.0f - 5.0f);
    EXPECT_EQ(label0->rect.y, 160.0f);
    EXPECT_EQ(label0->rect.width, 60.0f);
    // The bar is a 10-pixel-wide texture of the bar's length, turned to rise from the row.
    EXPECT_FLOAT_EQ(bar0->rect.x, 140.0f);
    EXPECT_FLOAT_EQ(bar0->rect.y, 80.0f - 5.0f);
    EXPECT_NEAR(bar0->rect.width, 50.0f, 1e-3f);
    EXPECT_FLOAT_EQ(bar0->rect.height, 10.0f);
    Vec2 tip = bar0->frame.apply({bar0->rect.x + bar0->rect.width, 80.0f});
    EXPECT_NEAR(tip.x, 140.0f, 1e-3f);
    EXPECT_NEAR(tip.y, 30.0f, 1e-3f); // 50 pixels above the row
    EXPECT_NEAR(bar1->rect.width, 10.0f, 1e-3f);
    EXPECT_TRUE(bar0->texture != nullptr);
    // SubBass bars in magenta; the white source label before them.
    EXPECT_EQ(bar0->color.r, 1.0f);
    EXPECT_EQ(bar0->color.g, 0.0f);
    EXPECT_EQ(bar0->color.b, 1.0f);
    EXPECT_EQ(cmds[0].color.g, 1.0f);
    // The Decibal label takes the gradient's end: blue.
    for (auto& c : cmds)
        if (c.kind == OverlayCommand::Kind::Text && c.text == "Decibal") {
            EXPECT_NEAR(c.color.r, 0.0f, 1e-6f);
            EXPECT_NEAR(c.color.b, 1.0f, 1e-6f);
        }
}

} // namespace
