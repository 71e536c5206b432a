// Audio sources in a running scene on the virtual sink: positions against the virtual
// clock, mixer groups, taps on known signals, one-shots, bad clips, and --audio-out.
#include "host/audio/AudioSource.h"

#include <cmath>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "AudioWorld.h"
#include "host/audio/Spectrum.h"
#include "host/core/Asset.h"
#include "host/scene/SceneObject.h"

using audiotest::AudioWorld;
using audiotest::clipOf;
using audiotest::constant;

// Positions must come from the rounded total, not from adding up rounded frames. At 144 fps a
// frame is 333.33 samples, so the position reads 333 after one frame and 667 after two; adding 333
// each time would drift.
TEST(AudioSource, VirtualSinkMixesExactlyOneFrameOfSamplesPerFrame) {
    for (double fps : {60.0, 50.0, 144.0, 30.0, 90.0}) {
        SCOPED_TRACE(fps);
        AudioWorld w(fps);
        auto* s = w.source("Music", clipOf(constant(0.1f, 20.0)), true);
        w.start();
        EXPECT_TRUE(s->isPlaying());
        // Each n is a total, not a step. The position is turned back into frames already run and
        // only the rest is run: at 144 fps, 333 samples give 0.999, rounded to 1, so n = 2 runs
        // one more frame. The longest run, 301 frames at 30 fps, is about 10 s and stays inside
        // the 20 s clip.
        for (int n : {1, 2, 7, 100, 301}) {
            w.frames(n - int(std::llround(double(s->timeSamples()) * fps / 48000.0)));
            EXPECT_EQ(s->timeSamples(), std::llround(n * 48000.0 / fps)) << n << " frames";
            EXPECT_FLOAT_EQ(s->time(), float(double(s->timeSamples()) / 48000.0));
        }
    }
}

TEST(AudioSource, PlayPauseSeekAndLoopAgainstTheVirtualClock) {
    AudioWorld w(60.0); // 800 samples per frame
    auto* s = w.source("Music", clipOf(constant(0.1f, 2.0)));
    w.start();
    // One row: act runs first, then the given number of frames, then position and playing state
    // are compared. Zero frames checks that a call takes effect at once, before anything is mixed.
    struct Step {
        const char* what;
        std::function<void()> act;
        int frames;
        int64_t samples;
        bool playing;
    };
    // The rows share one source, and each starts from the state the row before left, so they
    // cannot be reordered or removed singly. The clip is 96000 samples long. Loop wraps: 95520 +
    // 800 - 96000 = 320, and 120 more frames are exactly one clip length, back to 320.
    // playDelayed(0.01f) waits 480 samples, leaving 800 - 480 = 320 of the frame. A play() on a
    // stopped source starts at the position set, while on a playing one it goes back to 0.
    const Step steps[] = {
        {"play", [&] { s->play(); }, 3, 2400, true},
        {"pause", [&] { s->pause(); }, 2, 2400, false},
        {"unPause", [&] { s->unPause(); }, 1, 3200, true},
        {"play resumes a paused source", [&] { s->pause(); w.frame(); s->play(); }, 1, 4000, true},
        {"setTime while playing", [&] { s->setTime(1.5f); }, 0, 72000, true},
        {"runs on from there", [] {}, 1, 72800, true},
        {"stop", [&] { s->stop(); }, 0, 0, false},
        {"setTime while stopped", [&] { s->setTime(0.5f); }, 0, 24000, false},
        {"play starts there", [&] { s->play(); }, 1, 24800, true},
        {"play again restarts", [&] { s->play(); }, 1, 800, true},
        {"loop wraps", [&] { s->loop = true; s->setTimeSamples(95520); }, 1, 320, true},
        {"loop keeps going", [] {}, 120, 320, true},
        {"without loop it ends", [&] { s->loop = false; s->setTimeSamples(95520); }, 1, 0, false},
        {"playDelayed", [&] { s->playDelayed(0.01f); }, 1, 320, true},
        {"setTime past the end clamps", [&] { s->stop(); s->setTime(5.0f); }, 0, 96000, false},
        {"and plays nothing", [&] { s->play(); }, 1, 0, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.act();
        w.frames(st.frames);
        EXPECT_EQ(s->timeSamples(), st.samples);
        EXPECT_EQ(s->isPlaying(), st.playing);
    }
}

// What reaches the output: volume, mute and the group chain multiply; taps stay before.
TEST(AudioSource, MixerGroupVolumesScaleWhatIsHeard) {
    // A group volume of 0 is a real, silent group, which is why a negative value stands for no
    // group.
    struct Case {
        const char* what;
        float volume;
        bool mute;
        float group;    // < 0: no group
        float parent;   // < 0: no parent group
        bool groupMute;
        float heard;    // output = 0.5 * this
    };
    // Factors multiply along the chain: 0.8 * 0.5 * 0.25 = 0.1, so the 0.5 clip comes out at 0.05.
    // A mute anywhere gives 0, and a source volume of 3 counts as 1.
    const Case cases[] = {
        {"plain", 1.0f, false, -1, -1, false, 1.0f},
        {"source volume", 0.5f, false, -1, -1, false, 0.5f},
        {"group", 1.0f, false, 0.5f, -1, false, 0.5f},
        {"group and parent", 0.8f, false, 0.5f, 0.25f, false, 0.1f},
        {"silent group", 1.0f, false, 0.0f, -1, false, 0.0f},
        {"muted group", 1.0f, false, 1.0f, -1, true, 0.0f},
        {"muted source", 1.0f, true, 1.0f, -1, false, 0.0f},
        {"volume above 1 clamps", 3.0f, false, -1, -1, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsig::ScratchDir dir;
        AudioWorld w;
        auto* s = w.source("Music", clipOf(constant(0.5f, 1.0)), true);
        s->volume = c.volume;
        s->mute = c.mute;
        // The parent is looked at only inside this branch, so a parent without a group has no
        // effect in the table.
        if (c.group >= 0) {
            auto* g = w.add<MixerGroup>("Group");
            g->volume = c.group;
            g->mute = c.groupMute;
            if (c.parent >= 0) {
                auto* p = w.add<MixerGroup>("Parent");
                p->volume = c.parent;
                g->parent = p;
            }
            s->outputGroup = g;
        }
        // Opened before start() so that the recording holds all 3 * 800 = 2400 frames checked
        // below.
        ASSERT_TRUE(w.audio->setAudioOut(dir.file("out.wav")).ok());
        w.start();
        w.frames(3);
        ASSERT_TRUE(w.audio->closeAudioOut().ok());
        auto heard = decodeAudioFile(dir.file("out.wav"));
        ASSERT_TRUE(heard.ok()) << heard.error().message();
        ASSERT_EQ(heard->frames(), 2400u);
        // Past the anti-click ramp at the start, every sample is the scaled clip.
        for (size_t i = 2 * 300; i < heard->samples.size(); ++i)
            ASSERT_NEAR(heard->samples[i], 0.5f * c.heard, 1e-6f) << i;
        // The tap covers the last 512 of the 2400 samples played and must be exactly 0.5 in every
        // row, the muted ones too, as it is taken before any gain.
        std::vector<float> tap(512);
        s->getOutputData(tap, 0);
        for (float v : tap) ASSERT_EQ(v, 0.5f);
    }
}

TEST(AudioSource, GroupVolumeChangesTakeEffectTheNextMixedFrame) {
    testsig::ScratchDir dir;
    AudioWorld w;
    auto* g = w.add<MixerGroup>("Group");
    auto* s = w.source("Music", clipOf(constant(0.5f, 1.0)), true);
    s->outputGroup = g;
    ASSERT_TRUE(w.audio->setAudioOut(dir.file("out.wav")).ok());
    w.start();
    w.frame();
    // A plain field write between two frames; the mixer has to pick it up without being told.
    g->volume = 0.5f;
    w.frame();
    ASSERT_TRUE(w.audio->closeAudioOut().ok());
    auto heard = decodeAudioFile(dir.file("out.wav"));
    ASSERT_TRUE(heard.ok());
    // Samples are interleaved stereo, so 2 * 799 is the left channel of the last sample of frame
    // one, and 2 * 1599 that of frame two. Looking at the ends leaves room for a gain ramp inside
    // the block.
    EXPECT_FLOAT_EQ(heard->samples[2 * 799], 0.5f);
    EXPECT_FLOAT_EQ(heard->samples[2 * 1599], 0.25f);
}

// A sine at a bin centre: the spectrum tap has its amplitude in that bin, whatever the
// source's volume or mute; silence and stopped sources read zero.
TEST(AudioSource, TapsOnKnownSignals) {
    AudioWorld w;
    // 1024 bins are computed from 2048 samples, so bins lie 48000 / 2048 = 23.4375 Hz apart and
    // bin 100 is 2343.75 Hz. A tone between two bins would spread over both and not show its full
    // amplitude.
    const double hz = 100.0 * 48000.0 / 2048.0; // bin 100 of 1024
    auto sine = clipOf(testsig::sine(hz, 2.0, 48000, 2, 0.8f));
    auto* loud = w.source("Loud", sine, true);
    auto* quiet = w.source("Quiet", sine, true);
    quiet->volume = 0.3f;
    auto* muted = w.source("Muted", sine, true);
    muted->mute = true;
    // A source without a clip is allowed to be started and must simply read as silence.
    auto* silent = w.source("Silent", nullptr, true);
    w.start();
    // 5 * 800 = 4000 samples, more than the 2048 the spectrum needs, so no silence from before the
    // start dilutes the amplitude.
    w.frames(5);

    for (AudioSource* s : {loud, quiet, muted}) {
        SCOPED_TRACE(s->name());
        std::vector<float> spec(1024);
        s->getSpectrumData(spec, 0);
        EXPECT_NEAR(spec[100], 0.8f, 1e-3f);
        // Four bins on either side of the tone may hold leakage; everything further out must be
        // near zero.
        for (size_t k = 0; k < spec.size(); ++k)
            if (k < 96 || k > 104) {
                ASSERT_LT(spec[k], 1e-4f) << k;
            }
        // Output tap: the clip's own samples, ending at what has been played.
        std::vector<float> out(256);
        s->getOutputData(out, 1);
        // With 4000 samples played, the 256 tap values are the clip's samples 3744 to 3999.
        int64_t played = s->timeSamples();
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], sine->sample(played - 256 + int64_t(i), 1));
    }
    std::vector<float> spec(512), out(512);
    silent->getSpectrumData(spec, 0);
    silent->getOutputData(out, 0);
    for (size_t i = 0; i < 512; ++i) ASSERT_TRUE(spec[i] == 0.0f && out[i] == 0.0f);

    loud->stop();
    w.frames(3); // 2400 samples of silence cover the 2048 the spectrum reads
    loud->getSpectrumData(spec, 0);
    for (float v : spec) ASSERT_EQ(v, 0.0f);
}

TEST(AudioSource, SpectrumIsComputedOncePerSourceSizeAndFrame) {
    AudioWorld w;
    auto* s = w.source("Music", clipOf(testsig::sine(440, 2.0)), true);
    w.start();
    w.frame();
    AudioEngine& e = w.audio->engine();
    // Only differences from this count are compared, so computations made earlier do not matter.
    uint64_t before = e.spectrumComputations();
    std::vector<float> a(1024), b(1024), c(256);
    // Six requests of size 1024 within one frame share one result; the request of size 256 needs
    // its own.
    for (int i = 0; i < 5; ++i) s->getSpectrumData(a, 0);
    s->getSpectrumData(b, 0);
    s->getSpectrumData(c, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(e.spectrumComputations(), before + 2); // 1024 once, 256 once
    // The next frame makes the kept result stale, so the same size is computed once more, the
    // third in all.
    w.frame();
    s->getSpectrumData(b, 0);
    EXPECT_EQ(e.spectrumComputations(), before + 3);
    EXPECT_NE(a, b); // the sine moved on
}

// A one-shot song (the song shuffle's way): playing until its clip has run out.
TEST(AudioSource, OneShotCountsAsPlayingUntilItsClipEnds) {
    AudioWorld w;
    auto song = clipOf(constant(0.2f, 0.1)); // 4800 samples = 6 frames
    auto* s = w.source("Shuffle", nullptr);
    w.start();
    // The clip field is set as well, but only playOneShot starts the sound.
    s->clip = song;
    s->playOneShot(song, 1.0f);
    // The state is checked before each of the six frames, so the source must still count as
    // playing while its last 800 samples are waiting to be mixed.
    for (int f = 0; f < 6; ++f) {
        EXPECT_TRUE(s->isPlaying()) << f;
        w.frame();
        // A tap of length one reads just the newest sample played; in the last round that is the
        // clip's final sample.
        std::vector<float> tap(1);
        s->getOutputData(tap, 0);
        EXPECT_EQ(tap[0], 0.2f) << f;
    }
    // False straight after the sixth frame, with no extra frame needed to notice the end.
    EXPECT_FALSE(s->isPlaying());
}

TEST(AudioSource, DisablingStopsAndReenablingPlaysAgain) {
    AudioWorld w;
    auto* s = w.source("Music", clipOf(constant(0.2f, 2.0)), true);
    w.start();
    w.frames(4);
    EXPECT_EQ(s->timeSamples(), 3200);
    // Takes effect at once, without a frame in between.
    s->object().setActive(false);
    EXPECT_FALSE(s->isPlaying());
    w.frames(2);
    s->play(); // ignored: inactive
    EXPECT_FALSE(s->isPlaying());
    s->object().setActive(true);
    w.frame();
    // The source was created to play on start, so activating it starts it again from the
    // beginning: 800, not 3200 + 800.
    EXPECT_EQ(s->timeSamples(), 800);
    // The play() on the inactive source is the one call that leaves this message in the log.
    EXPECT_EQ(w.log.count("ignored"), 1);
}

TEST(AudioSource, BadClipFilesGiveOneErrorAndPlaySilence) {
    testsig::ScratchDir dir;
    {
        // The braces close the stream before anything is loaded. missing.ogg is never created,
        // which makes it the third kind of bad file.
        std::ofstream empty(dir.file("empty.wav")); // an existing file of 0 bytes
        std::ofstream(dir.file("junk.flac")) << "not a flac file at all";
    }
    for (const char* name : {"empty.wav", "junk.flac", "missing.ogg"}) {
        SCOPED_TRACE(name);
        AudioWorld w;
        auto clip = Assets::load<AudioClip>(dir.file(name));
        // A failed load still gives a clip object, empty and carrying its error text, so callers
        // need no null check for a bad file.
        ASSERT_TRUE(clip);
        EXPECT_TRUE(clip->empty());
        EXPECT_FALSE(clip->loadError().empty());
        EXPECT_EQ(w.log.count(LogLevel::Error), 1);
        EXPECT_TRUE(w.log.contains(name));
        auto* s = w.source("Music", clip, true);
        w.start();
        w.frames(2);
        EXPECT_FALSE(s->isPlaying());
        std::vector<float> tap(256);
        s->getOutputData(tap, 0);
        for (float v : tap) ASSERT_EQ(v, 0.0f);
        // Starting the source and running frames must not report the same bad file again.
        EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    }
}

// --audio-out writes exactly what was mixed, and the same run writes the same file.
TEST(AudioSource, AudioOutRecordsTheRunDeterministically) {
    testsig::ScratchDir dir;
    // Each run builds its own world, so nothing carries over between the two files. The clips
    // differ in rate and channel count, so the comparison covers mixing unlike inputs. At 50 fps a
    // frame is 960 samples.
    auto run = [&](const std::string& file) {
        AudioWorld w(50.0);
        auto* a = w.source("A", clipOf(testsig::sine(440, 1.0, 44100, 2, 0.5f)), true);
        auto* b = w.source("B", clipOf(testsig::sine(660, 0.3, 48000, 1, 0.25f)));
        a->loop = true;
        EXPECT_TRUE(w.audio->setAudioOut(dir.file(file)).ok());
        w.start();
        w.frames(10);
        // The one-shot lasts 0.3 s, 14400 samples, so it runs from sample 9600 to 24000 and both
        // its start and its end fall inside the recording.
        b->playOneShot(b->clip, 0.5f);
        w.frames(40);
        EXPECT_TRUE(w.audio->closeAudioOut().ok());
    };
    run("one.wav");
    run("two.wav");
    auto one = decodeAudioFile(dir.file("one.wav"));
    auto two = decodeAudioFile(dir.file("two.wav"));
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_EQ(one->frames(), 50u * 960u);
    // Exact equality, not a tolerance: two equal runs must mix the same floats.
    EXPECT_EQ(one->samples, two->samples);
    // The one-shot starts at frame 10, i.e. sample 9600, at 0.25 * 0.5.
    EXPECT_NEAR(one->samples[2 * 9600 + 1] - one->samples[2 * 9599 + 1], 0.0, 0.1);
}

// Audio added to an engine that has already run: the sink starts with the current frame
// instead of catching up on the time before it existed.
TEST(AudioSource, AudioAddedLateStartsWithTheCurrentFrame) {
    // A world without audio, so that the subsystem can be added after time has passed.
    coretest::TestWorld w;
    auto* s = w.add<AudioSource>("Music");
    s->clip = clipOf(constant(0.1f, 5.0));
    w.start();
    w.frames(30);
    w.engine.addSubsystem(std::make_unique<AudioSubsystem>());
    s->play();
    w.frames(2);
    // Two frames of 800. Catching up on the 30 frames before the subsystem existed would add 24000
    // samples and give 25600.
    EXPECT_EQ(s->timeSamples(), 1600);
}
