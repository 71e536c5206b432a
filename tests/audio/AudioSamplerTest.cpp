// The sampler's analysis queries against values worked out by hand on fixed taps and
// small recordings; bad indices and bad recordings; the instance rule.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "SamplerWorld.h"

using samplertest::ramp;
using samplertest::recordingAsset;
using samplertest::SamplerWorld;
using samplertest::textAsset;

namespace {

std::vector<float> v(std::initializer_list<float> l) { return std::vector<float>(l); }

void expectFloats(const std::vector<float>& got, const std::vector<float>& want, const char* what = "") {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << what << " [" << i << "]";
}

TEST(SamplerBands, BoundsOfEveryRange) {
    struct Case {
        int range;
        float lo, hi;
    };
    const Case cases[] = {{0, 0, 60},      {1, 60, 250},     {2, 250, 500},     {3, 500, 2000},
                          {4, 2000, 4000}, {5, 4000, 6000},  {6, 6000, 20000},  {7, 0, 20000},
                          {8, 0, 0},       {-1, 0, 0}};
    for (const Case& c : cases) {
        Vec2 b = AudioSampler::GetFreqForRange(static_cast<FrequencyRange>(c.range));
        EXPECT_EQ(b.x, c.lo) << c.range;
        EXPECT_EQ(b.y, c.hi) << c.range;
    }
}

TEST(SamplerBands, ARangeOutsideTheBandsReadsBinZeroAndSaysSoOncePerValue) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.taps.spectrumOf[w.src(0)] = ramp(1024, 3.0f); // bin 0 reads 3
    w.start();
    w.log.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->GetFrequencyVol(0, static_cast<FrequencyRange>(9), false, false), 3.0f);
        expectFloats(s->GetFrequencyData(0, static_cast<FrequencyRange>(-4), 2, true, false), {1.0f, 1.0f});
        expectFloats(s->GetFrequencyData(0, static_cast<FrequencyRange>(9), false), {1.0f});
    }
    ASSERT_EQ(w.log.count(LogLevel::Error), 2);
    EXPECT_TRUE(w.log.contains("AudioSampler 'Sampler': frequency range 9 is not one of the bands 0 to 7"));
    EXPECT_TRUE(w.log.contains("frequency range -4 is not one of the bands"));
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Decibal, false, false), 3.0f + 853.0f / 2); // no line
    EXPECT_EQ(w.log.count(LogLevel::Error), 2);
}

// At 48 kHz (fMax 24000) the bands cover bins lo..hi; a spectrum reading i + 1 in bin i
// makes the band level the mean of lo+1 .. hi+1, i.e. (lo + hi) / 2 + 1, times the volume.
TEST(SamplerBands, LevelIsTheMeanMagnitudeOverTheBandBinsTimesVolume) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.taps.spectrumOf[w.src(0)] = ramp(1024, 1.0f);
    w.src(0)->volume = 0.5f;
    w.start();
    ASSERT_EQ(s->frequencyMax(), 24000.0f);
    struct Case {
        int range, lo, hi;
    };
    const Case cases[] = {{0, 0, 2},     {1, 2, 10},     {2, 10, 21},   {3, 21, 85},   {4, 85, 170},
                          {5, 170, 256}, {6, 256, 853}, {7, 0, 853},   {12, 0, 0}};
    for (const Case& c : cases) {
        float want = ((c.lo + c.hi) / 2.0f + 1.0f) * 0.5f;
        EXPECT_NEAR(s->GetFrequencyVol(0, static_cast<FrequencyRange>(c.range), false, false), want, want * 1e-5f)
            << "range " << c.range;
    }
    // Adjacent bands share their boundary bin: a spike in bin 10 alone shows in both.
    std::vector<float> spike(1024, 0.0f);
    spike[10] = 9.0f;
    w.taps.spectrumOf[w.src(0)] = spike;
    EXPECT_FLOAT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, false, false), 9.0f * 0.5f / 9);
    EXPECT_FLOAT_EQ(s->GetFrequencyVol(0, FrequencyRange::LowMidrange, false, false), 9.0f * 0.5f / 12);
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Midrange, false, false), 0.0f);
}

TEST(SamplerBands, NegativeMagnitudesCountByTheirSize) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.taps.spectrumOf[w.src(0)] = v({-0.3f, 0.6f, -0.9f});
    w.start();
    EXPECT_FLOAT_EQ(s->GetFrequencyVol(0, FrequencyRange::SubBase, false, false), 0.6f);
}

TEST(SamplerBands, MicrophoneGateComparesTheSumBeforeTheDivision) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    s->usingMic = true;
    s->debug = true;
    w.src(0)->volume = 0.25f; // not applied with a microphone
    w.taps.spectrumOf[w.src(0)] = v({0.0625f, 0, 0});
    w.start();
    w.log.clear();
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::SubBase, false, false), 0.0f);
    EXPECT_TRUE(w.log.contains("Mic Filtered Out: 0.0625<0.1"));
    w.taps.spectrumOf[w.src(0)] = v({0.3f, 0, 0}); // sum 0.3 passes, mean 0.1
    EXPECT_FLOAT_EQ(s->GetFrequencyVol(0, FrequencyRange::SubBase, false, false), 0.1f);
    // Where the sum and the mean fall on either side of the threshold, the sum decides.
    w.log.clear();
    w.taps.spectrumOf[w.src(0)] = v({0.05f, 0, 0.04f}); // sum 0.09 < 0.1: gated
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::SubBase, false, false), 0.0f);
    EXPECT_TRUE(w.log.contains("Mic Filtered Out: 0.09<0.1"));
    w.log.clear();
    w.taps.spectrumOf[w.src(0)] = v({0.06f, 0.03f, 0.03f}); // sum 0.12 passes, mean 0.04 would not
    EXPECT_FLOAT_EQ(s->GetFrequencyVol(0, FrequencyRange::SubBase, false, false), 0.04f);
    EXPECT_FALSE(w.log.contains("Mic Filtered Out"));
    s->debug = false;
    w.log.clear();
    w.taps.spectrumOf[w.src(0)] = v({0.0625f, 0, 0});
    s->GetFrequencyVol(0, FrequencyRange::SubBase, false, false);
    EXPECT_FALSE(w.log.contains("Mic Filtered Out")); // debug lines only with debug
}

TEST(SamplerBands, BeforeTheFirstFrameQueriesAnswerSilenceQuietly) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.taps.spectrumOf[w.src(0)] = ramp(1024, 1.0f);
    w.TestWorld::start(); // live, but no frame yet: fMax is 0
    ASSERT_EQ(s->frequencyMax(), 0.0f);
    w.log.clear();
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, false, false), 0.0f);
    expectFloats(s->GetFrequencyData(0, FrequencyRange::Bass, 4, true, false), v({0, 0, 0, 0}));
    EXPECT_EQ(s->GetFrequencyData(0, FrequencyRange::Bass, false).size(), 1024u);
    EXPECT_EQ(w.log.lines().size(), 0u);
}

TEST(SamplerSpectrum, ShrinkingKeepsTheFirstBandValuesNormalisedByTheirPeak) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.src(0)->volume = 0.5f;
    auto spec = ramp(1024, 1.0f); // Bass is bins 2..10: values 3..11
    spec[3] = -4.0f;
    w.taps.spectrumOf[w.src(0)] = spec;
    w.start();
    // The first 4 of the 9 band values (3, -4, 5, 6) over the largest magnitude among them.
    expectFloats(s->GetFrequencyData(0, FrequencyRange::Bass, 4, true, false), v({0.5f, 4 / 6.f, 5 / 6.f, 1.0f}));
    expectFloats(s->GetFrequencyData(0, FrequencyRange::Bass, 4, false, false), v({0.5f, -4 / 6.f, 5 / 6.f, 1.0f}));
    // One value per band bin, signed, over the band's peak.
    auto all = s->GetFrequencyData(0, FrequencyRange::Bass, false);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_FLOAT_EQ(all[0], 3 / 11.f);
    EXPECT_FLOAT_EQ(all[1], -4 / 11.f);
    EXPECT_FLOAT_EQ(all[8], 1.0f);
    // Nine bins stretched to 20: step 2, divisor 3: each value three times, the tail unused.
    auto stretched = s->GetFrequencyData(0, FrequencyRange::Bass, 20, true, false);
    ASSERT_EQ(stretched.size(), 20u);
    EXPECT_FLOAT_EQ(stretched[0], 3 / 9.f);
    EXPECT_FLOAT_EQ(stretched[3], 4 / 9.f);
    EXPECT_FLOAT_EQ(stretched[19], 9 / 9.f); // input[6] = 9
}

TEST(SamplerSpectrum, SilenceNormalisesToZerosNotNaN) {
    SamplerWorld w;
    auto* s = w.sampler(1); // no tap contents: silence
    w.start();
    for (float x : s->GetFrequencyData(0, FrequencyRange::Midrange, 16, true, false)) EXPECT_EQ(x, 0.0f);
    auto all = s->GetFrequencyData(0, FrequencyRange::Midrange, false);
    EXPECT_EQ(all.size(), 65u);
    for (float x : all) EXPECT_EQ(x, 0.0f);
    for (float x : s->GetAudioSamples(0, false)) EXPECT_EQ(x, 0.0f);
}

TEST(SamplerSpectrum, MutedSourcesWarnAndReadZeros) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.taps.spectrumOf[w.src(0)] = ramp(1024, 1.0f);
    w.taps.outputOf[w.src(0)] = v({0.5f, -0.5f});
    w.src(0)->mute = true;
    w.start();
    w.log.clear();
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, false, false), 0.0f);
    expectFloats(s->GetFrequencyData(0, FrequencyRange::Bass, 3, true, false), v({0, 0, 0}));
    EXPECT_EQ(s->GetFrequencyData(0, FrequencyRange::Bass, false), std::vector<float>(1024, 0.0f));
    EXPECT_EQ(w.log.count("warning: Audio Source: 0 is muted"), 2);
    EXPECT_EQ(s->GetAudioSamples(0, 8, false, false), std::vector<float>(8, 0.0f));
    EXPECT_EQ(s->GetRMS(0, false, false), 0.0f);
    EXPECT_EQ(s->GetInstantEnergy(0, false), 0.0f);
    s->usingMic = true; // a muted microphone feed is still analysed
    s->micVolumeThreshold = 0;
    EXPECT_FLOAT_EQ(s->GetRMS(0, false, false), std::sqrt(0.5f / 1024));
}

TEST(SamplerSamples, LiveBlocksAreSignedTimesVolumeOrNormalised) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.src(0)->volume = 0.5f;
    std::vector<float> out(1024, 0.0f);
    out[1020] = 0.2f;
    out[1021] = -0.4f;
    out[1022] = 0.1f;
    out[1023] = -0.1f;
    w.taps.outputOf[w.src(0)] = out;
    w.start();
    expectFloats(s->GetAudioSamples(0, 4, false, false), v({0.1f, -0.2f, 0.05f, -0.05f}));
    expectFloats(s->GetAudioSamples(0, 4, true, false), v({0.1f, 0.2f, 0.05f, 0.05f}));
    auto block = s->GetAudioSamples(0, false);
    ASSERT_EQ(block.size(), 1024u);
    EXPECT_FLOAT_EQ(block[1021], -0.5f); // the largest magnitude equals the volume
    EXPECT_FLOAT_EQ(block[1020], 0.25f);
    // RMS over the 1024 samples, times the volume.
    const float sq = 0.04f + 0.16f + 0.01f + 0.01f;
    EXPECT_FLOAT_EQ(s->GetRMS(0, false, false), std::sqrt(sq / 1024) * 0.5f);
    // Energy of the normalised block (times the volume) times the volume again.
    const float e = (0.25f * 0.25f + 0.5f * 0.5f + 0.125f * 0.125f * 2);
    EXPECT_FLOAT_EQ(s->GetInstantEnergy(0, false), e * 0.5f);
}

// A recording of 3 Decibal frames of 3 values and 2 Bass frames, over 4 s.
AudioData smallRecording() {
    AudioData d(nullptr, 4.0f);
    d.bufferSize = 3;
    d.RecordSamples(FrequencyRange::Decibal, v({0.5f, -0.25f, 1.0f}));
    d.RecordSamples(FrequencyRange::Decibal, v({0.1f, 0.2f, 0.3f}));
    d.RecordSamples(FrequencyRange::Decibal, v({-1.0f, 0.0f, 0.0f}));
    d.RecordSamples(FrequencyRange::Bass, v({0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 7}));
    d.RecordSamples(FrequencyRange::Bass, v({0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    return d;
}

TEST(SamplerRecorded, QueriesFollowTheClockAndLoopOnlyForSamples) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    s->audioFiles.push_back(recordingAsset(smallRecording()));
    w.src(0)->volume = 0.5f;
    w.start();
    s->SetAudioTime(0);
    // Bass bins 2..10 (9 of them) of frame 0: nine 1s, times the volume.
    EXPECT_FLOAT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, true, false), 0.5f);
    expectFloats(s->GetAudioSamples(0, true), v({0.5f, -0.25f, 1.0f}));
    // Stretching 3 values to 6 and to 10 (step + 1 as the divisor).
    expectFloats(s->GetAudioSamples(0, 6, false, true), v({0.5f, 0.5f, 0.5f, -0.25f, -0.25f, -0.25f}));
    expectFloats(s->GetAudioSamples(0, 10, true, true),
                 v({0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f, 1.0f, 1.0f}));
    expectFloats(s->GetAudioSamples(0, 2, false, true), v({0.5f, -0.25f}));
    // RMS of a 3-value frame still divides by 1024.
    EXPECT_FLOAT_EQ(s->GetRMS(0, true, false), std::sqrt((0.25f + 0.0625f + 1.0f) / 1024) * 0.5f);
    EXPECT_FLOAT_EQ(s->GetInstantEnergy(0, true), (0.25f + 0.0625f + 1.0f) * 0.5f);

    s->SetAudioTime(2.0f); // Decibal frame 1 (grid 0, 2, 4), Bass frame 0 (grid 0, 4)
    expectFloats(s->GetAudioSamples(0, true), v({0.1f, 0.2f, 0.3f}));
    s->SetAudioTime(4.0f);
    EXPECT_FLOAT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, true, false), 1.0f);
    // Past the end: band queries read the zero frame, sample queries loop to the start.
    s->SetAudioTime(4.5f);
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, true, false), 0.0f);
    expectFloats(s->GetFrequencyData(0, FrequencyRange::Bass, 2, true, true), v({0, 0}));
    expectFloats(s->GetAudioSamples(0, true), v({0.5f, -0.25f, 1.0f}));
    // A recorded muted source: spectrum data is still read (only live data is muted).
    w.src(0)->mute = true;
    s->SetAudioTime(0);
    EXPECT_EQ(s->GetFrequencyData(0, FrequencyRange::Bass, 9, true, true).back(), 1.0f);
    EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, true, false), 0.0f);
    // The two-argument form tests the mute flag whatever the data: recorded reads of a
    // muted source are zeros, with the warning.
    w.log.clear();
    const auto mutedBand = s->GetFrequencyData(0, FrequencyRange::Bass, true);
    EXPECT_FALSE(mutedBand.empty());
    EXPECT_TRUE(std::all_of(mutedBand.begin(), mutedBand.end(), [](float x) { return x == 0; }));
    EXPECT_EQ(w.log.count("warning: Audio Source: 0 is muted"), 1);
    w.src(0)->mute = false;
    expectFloats(s->GetFrequencyData(0, FrequencyRange::Bass, true), std::vector<float>(9, 1.0f));
}

TEST(SamplerRecorded, ABandPastTheFrameAndAMissingRangeReadSilence) {
    // One engine at a time: each case has its own world, the first gone before the next.
    {
        SamplerWorld w;
        auto* s = w.sampler(1);
        s->audioFiles.push_back(recordingAsset(smallRecording()));
        w.start();
        // The Bass frames hold 11-12 values; Midrange starts at bin 21.
        w.log.clear();
        EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Midrange, true, false), 0.0f);
        EXPECT_EQ(w.log.count("Error: samples in the FrequencyRange: Midrange were not recorded for this file"), 1);
        expectFloats(s->GetFrequencyData(0, FrequencyRange::Midrange, 3, true, true), v({0, 0, 0}));
    }
    // Bass frame with fewer values than the band: the valid bins only, no read past the end.
    AudioData d(nullptr, 1.0f);
    d.RecordSamples(FrequencyRange::VeryHigh, v({1, 2, 3}));
    SamplerWorld w2;
    auto* s2 = w2.sampler(1);
    s2->audioFiles.push_back(recordingAsset(d));
    w2.start();
    expectFloats(s2->GetFrequencyData(0, FrequencyRange::VeryHigh, 4, true, true), v({0, 0, 0, 0}));
    EXPECT_EQ(s2->GetFrequencyVol(0, FrequencyRange::VeryHigh, true, false), 0.0f);
}

TEST(SamplerRecorded, ABadTextLeavesAnEmptySlotAndTheOthersWork) {
    SamplerWorld w;
    auto* s = w.sampler(3);
    s->audioFiles.push_back(recordingAsset(smallRecording(), "a.json"));
    s->audioFiles.push_back(textAsset("{\"clipLength\": 4,\n \"beats\": [1, 2]}", "b.json"));
    s->audioFiles.push_back(recordingAsset(smallRecording(), "c.json"));
    w.start();
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    EXPECT_TRUE(w.log.contains("b.json:2:12: beats[0] must be an object"));
    ASSERT_EQ(s->audioDataCount(), 3);
    ASSERT_NE(s->GetAudioData(1), nullptr);
    EXPECT_TRUE(s->GetAudioData(1)->beats.empty());
    w.log.clear();
    EXPECT_EQ(s->GetFrequencyVol(1, FrequencyRange::Bass, true, false), 0.0f);
    EXPECT_EQ(s->GetAudioSamples(1, true), std::vector<float>(1024, 0.0f));
    EXPECT_EQ(s->GetRMS(1, true, false), 0.0f);
    EXPECT_EQ(w.log.lines().size(), 0u); // silence, no error per query
    expectFloats(s->GetAudioSamples(2, true), v({0.5f, -0.25f, 1.0f}));
}

TEST(SamplerIndices, OutOfRangeLogsOnceAndAnswersNeutrally) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    w.start();
    w.log.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->GetFrequencyVol(5, FrequencyRange::Bass, false, false), 0.0f);
        EXPECT_EQ(s->GetFrequencyVol(-1, FrequencyRange::Bass, false, true), 0.0f);
        EXPECT_EQ(s->GetFrequencyData(5, FrequencyRange::Bass, 8, true, false), std::vector<float>(8, 0.0f));
        EXPECT_EQ(s->GetAudioSamples(5, 4, false, false), std::vector<float>(4, 0.0f));
        EXPECT_EQ(s->GetAudioSamples(0, true), std::vector<float>(1024, 0.0f)); // no recording at all
        EXPECT_EQ(s->GetRMS(5, false, false), 0.0f);
        EXPECT_EQ(s->GetInstantEnergy(5, false), 0.0f);
        EXPECT_EQ(s->GetAudioData(2), nullptr);
        EXPECT_FALSE(s->IsPlaying(7));
        EXPECT_TRUE(s->GetFrequencyData(0, FrequencyRange::Bass, -3, true, false).empty());
    }
    EXPECT_EQ(w.log.count(LogLevel::Error), 10); // one per query and index, not per call
    EXPECT_TRUE(w.log.contains("GetFrequencyVol: audio source index 5 is out of range (1 entry)"));
    EXPECT_TRUE(w.log.contains("GetFrequencyVol: silent audio source index -1 is out of range (0 entries)"));
}

TEST(SamplerCreation, FindsItsOwnSourceOrSaysThereIsNone) {
    {
        SamplerWorld w;
        SceneObject* o = w.object("Sampler");
        auto* own = o->addComponent<AudioSource>();
        own->playOnCreate = false;
        auto* s = o->addComponent<AudioSampler>();
        s->playOnAwake = false;
        w.start();
        ASSERT_EQ(s->audioSources.size(), 1u);
        EXPECT_EQ(s->audioSources[0].get(), own);
        EXPECT_EQ(w.log.count(LogLevel::Error), 0);
    }
    {
        SamplerWorld w;
        auto* s = w.add<AudioSampler>("Sampler");
        w.start();
        EXPECT_TRUE(s->audioSources.empty());
        EXPECT_EQ(w.log.count("Error! no audio sources attached to AudioSampler.css"), 1);
        EXPECT_EQ(s->GetFrequencyVol(0, FrequencyRange::Bass, false, false), 0.0f);
    }
}

TEST(SamplerCreation, SilentSourcesAreRoutedToTheSilentGroup) {
    SamplerWorld w;
    auto* s = w.sampler(1);
    auto* group = w.add<MixerGroup>("Silent");
    group->volume = 0;
    auto* quiet = w.add<AudioSource>("Quiet");
    quiet->playOnCreate = false;
    s->silentAudio.audioSources.emplace_back(quiet);
    s->silentAudio.silentMixerGroup = group;
    s->silentAudio.useSilentAudio = true;
    w.start();
    EXPECT_EQ(quiet->outputGroup.get(), group);
}

TEST(SamplerInstance, EnabledSamplerTakesItAndAnyDisableClearsIt) {
    SamplerWorld w;
    auto* first = w.sampler(1);
    auto* second = w.add<AudioSampler>("Second");
    second->audioSources.emplace_back(w.src(0));
    second->playOnAwake = false;
    w.start();
    EXPECT_EQ(AudioSampler::instance.get(), first);
    second->setEnabled(false); // clears it, although the first is still enabled
    EXPECT_EQ(AudioSampler::instance.get(), nullptr);
    first->setEnabled(false);
    first->setEnabled(true);
    EXPECT_EQ(AudioSampler::instance.get(), first);
    w.scene().destroy(&first->object());
    w.frame();
    EXPECT_EQ(AudioSampler::instance.get(), nullptr);
}

} // namespace
