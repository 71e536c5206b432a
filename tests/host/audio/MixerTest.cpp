// The voice mixer on its own: positions, loops, delays, one-shots, gains and taps, read
// back from the samples themselves (the ramp clip's value names its frame).
#include "host/audio/Mixer.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "TestSignals.h"
#include "host/audio/AudioClip.h"

namespace {

constexpr float kStep = 1.0f / 65536.0f;

std::shared_ptr<AudioClip> rampClip(size_t frames, int channels = 2) {
    return AudioClip::fromPcm("ramp", testsig::ramp(frames, channels, kStep));
}

std::vector<float> render(Mixer& m, int frames) {
    std::vector<float> out(size_t(frames) * 2, -9.0f);
    m.render(out.data(), frames);
    m.collect();
    return out;
}

// The clip frame a ramp sample came from (-1 for silence).
int64_t frameOf(float v) { return v == 0.0f ? -1 : int64_t(std::lround(v / kStep)) - 1; }

} // namespace

TEST(Mixer, PositionsFollowPlayPauseSeekStopAndLoop) {
    Mixer m;
    auto clip = rampClip(48000);
    int id = m.createSource();
    ASSERT_GE(id, 0);
    struct Step {
        const char* what;
        std::function<void()> act;
        int advance;
        int64_t pos;
        bool playing;
        int64_t lastFrameHeard; // clip frame of the last output sample, -1 silent
    };
    const Step steps[] = {
        {"play", [&] { m.play(id, clip); }, 800, 800, true, 799},
        {"pause", [&] { m.pause(id); }, 800, 800, false, -1},
        {"unpause", [&] { m.unpause(id); }, 400, 1200, true, 1199},
        {"seek ahead", [&] { m.seek(id, 10000); }, 0, 10000, true, -1},
        {"after seek", [] {}, 800, 10800, true, 10799},
        {"stop", [&] { m.stop(id); }, 0, 0, false, -1},
        {"stopped stays", [] {}, 800, 0, false, -1},
        {"play near the end", [&] { m.play(id, clip, 47000); }, 800, 47800, true, 47799},
        {"runs out", [] {}, 800, 0, false, -1},
        {"loop on", [&] { m.setLoop(id, true); m.play(id, clip, 47500); }, 800, 300, true, 299},
        {"loop again", [] {}, 48000, 300, true, 299},
        {"delayed", [&] { m.play(id, clip, 0, 500); }, 400, 0, true, -1},
        {"delay over", [] {}, 400, 300, true, 299},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        if (s.advance == 0) {
            // Commands not yet taken up by the mixer already answer.
            EXPECT_EQ(m.position(id), s.pos);
            EXPECT_EQ(m.isPlaying(id), s.playing);
            continue;
        }
        auto out = render(m, s.advance);
        EXPECT_EQ(m.position(id), s.pos);
        EXPECT_EQ(m.isPlaying(id), s.playing);
        EXPECT_EQ(frameOf(out[out.size() - 2]), s.lastFrameHeard);
        EXPECT_EQ(out[out.size() - 1], -out[out.size() - 2]);
    }
}

TEST(Mixer, OutputIsTheClipSampleForSampleAcrossLoopsAndBlocks) {
    Mixer m;
    auto clip = rampClip(1000, 1);
    int id = m.createSource();
    m.setLoop(id, true);
    m.play(id, clip, 0, 37);
    auto out = render(m, 3000); // several mixer blocks and clip loops
    for (int i = 0; i < 3000; ++i) {
        float expect = i < 37 ? 0.0f : float((i - 37) % 1000 + 1) * kStep;
        ASSERT_EQ(out[size_t(i) * 2], expect) << i;
        ASSERT_EQ(out[size_t(i) * 2 + 1], expect) << i; // mono goes to both sides
    }
}

TEST(Mixer, GainScalesTheOutputButNotTheTap) {
    Mixer m;
    auto clip = AudioClip::fromPcm("dc", [] {
        PcmBuffer b;
        b.channels = 1;
        b.sampleRate = 48000;
        b.samples.assign(48000, 0.5f);
        return b;
    }());
    int id = m.createSource();
    m.play(id, clip);
    struct Case { float gain; float out; };
    for (const Case& c : {Case{1.0f, 0.5f}, Case{0.25f, 0.125f}, Case{0.0f, 0.0f}, Case{0.8f, 0.4f}}) {
        m.setGain(id, c.gain);
        auto out = render(m, 1000);
        // After the short anti-click ramp the gain holds exactly.
        EXPECT_FLOAT_EQ(out[2 * 999], c.out) << c.gain;
        EXPECT_FLOAT_EQ(out[2 * 300 + 1], c.out) << c.gain;
        std::vector<float> tap(256);
        m.readTap(id, 0, m.renderedFrames(), tap);
        for (float v : tap) ASSERT_EQ(v, 0.5f);
    }
}

TEST(Mixer, TapHoldsTheMostRecentSamplesAndSilenceBeforeTheSourceExisted) {
    Mixer m;
    render(m, 5000); // the mixer clock runs before the source exists
    int id = m.createSource();
    auto clip = rampClip(48000);
    m.play(id, clip);
    render(m, 3000);
    std::vector<float> tap(4000);
    ASSERT_TRUE(m.readTap(id, 1, m.renderedFrames(), tap));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(tap[size_t(i)], 0.0f);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(tap[size_t(1000 + i)], -float(i + 1) * kStep);
    // Ending earlier (latency compensation) shifts the window back.
    std::vector<float> early(10);
    m.readTap(id, 0, m.renderedFrames() - 480, early);
    EXPECT_EQ(frameOf(early.back()), 3000 - 480 - 1);
    // A stopped source taps silence from then on.
    m.stop(id);
    render(m, 2048);
    std::vector<float> after(2048);
    m.readTap(id, 0, m.renderedFrames(), after);
    for (float v : after) ASSERT_EQ(v, 0.0f);
}

TEST(Mixer, OneShotsPlayOverTheClipAndCountAsPlaying) {
    Mixer m;
    int id = m.createSource();
    auto shot = AudioClip::fromPcm("shot", testsig::ramp(100, 1, kStep));
    m.playOneShot(id, shot, 2.0f);
    EXPECT_TRUE(m.isPlaying(id));
    auto out = render(m, 50);
    EXPECT_EQ(out[2 * 49], 2.0f * 50 * kStep);
    EXPECT_TRUE(m.isPlaying(id));
    EXPECT_EQ(m.position(id), 0); // one-shots have no position of their own
    render(m, 60);
    EXPECT_FALSE(m.isPlaying(id));

    // Beyond the per-source limit the oldest one-shot gives way; nothing breaks.
    for (int i = 0; i < Mixer::kMaxOneShots + 3; ++i) m.playOneShot(id, shot, 1.0f);
    out = render(m, 10);
    EXPECT_FLOAT_EQ(out[2 * 9], float(Mixer::kMaxOneShots) * 10 * kStep);
    m.stop(id);
    EXPECT_FALSE(m.isPlaying(id));
    out = render(m, 10);
    EXPECT_EQ(out[2 * 9], 0.0f);
}

TEST(Mixer, ClipsAreReleasedOnceTheMixerIsDoneWithThem) {
    Mixer m;
    int id = m.createSource();
    std::weak_ptr<AudioClip> weakMain, weakShot;
    {
        auto a = rampClip(100);
        auto b = rampClip(50);
        weakMain = a;
        weakShot = b;
        m.play(id, a);
        m.playOneShot(id, b, 1.0f);
    }
    render(m, 10);
    EXPECT_FALSE(weakMain.expired());
    EXPECT_FALSE(weakShot.expired());
    render(m, 60); // the one-shot ends
    render(m, 1);
    EXPECT_TRUE(weakShot.expired());
    m.destroySource(id);
    render(m, 1);
    render(m, 1);
    EXPECT_TRUE(weakMain.expired());
}

TEST(Mixer, SlotsRunOutCleanlyAndAreReused) {
    Mixer m;
    std::vector<int> ids;
    for (int i = 0; i < Mixer::kMaxSources; ++i) ids.push_back(m.createSource());
    EXPECT_EQ(m.createSource(), -1);
    m.destroySource(ids[7]);
    render(m, 1);
    int again = m.createSource();
    EXPECT_EQ(again, ids[7]);
    EXPECT_FALSE(m.isPlaying(again));
    // A slot whose commands overflow the queue still gets them all, in order.
    auto clip = rampClip(1000);
    for (int i = 0; i < 20000; ++i) m.seek(again, i % 500);
    m.play(again, clip, 123);
    render(m, 1);
    render(m, 1);
    // Still queued behind the seeks: the answers come from what was asked.
    EXPECT_TRUE(m.isPlaying(again));
    EXPECT_EQ(m.position(again), 123);
    render(m, 10); // the rest arrives, the play last
    EXPECT_EQ(m.position(again), 133);
}

// The mixer on another thread while the main thread plays, stops and reads taps: the
// device case. Run under the tsan preset this checks the hand-over is race-free.
TEST(Mixer, ConcurrentRenderAndControl) {
    Mixer m;
    auto clip = rampClip(4800);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::vector<float> out(512 * 2);
        while (!stop.load()) m.render(out.data(), 512);
    });
    std::vector<int> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(m.createSource());
    std::vector<float> tap(2048);
    for (int round = 0; round < 300; ++round) {
        int id = ids[size_t(round) % ids.size()];
        switch (round % 5) {
        case 0: m.play(id, clip); break;
        case 1: m.playOneShot(id, clip, 0.5f); break;
        case 2: m.pause(id); break;
        case 3: m.seek(id, round); break;
        case 4: m.stop(id); break;
        }
        m.setGain(id, float(round % 7) / 7.0f);
        m.readTap(id, round & 1, m.renderedFrames(), tap);
        for (float v : tap) ASSERT_LE(std::abs(v), 4800.0f * kStep * 1.6f);
        if (round % 50 == 49) {
            m.destroySource(ids[0]);
            ids[0] = m.createSource();
        }
        m.collect();
        std::this_thread::yield();
    }
    stop = true;
    device.join();
}

// A live feed (microphone): endless, silent where nothing arrived, tapped but not heard
// unless monitored.
TEST(Mixer, StreamedClipsAreTappedAndHeardOnlyWhenMonitored) {
    Mixer m;
    auto stream = std::make_shared<AudioStream>(1, 4096);
    auto clip = AudioClip::fromStream("mic", stream);
    EXPECT_FALSE(clip->empty());
    EXPECT_EQ(clip->samples(), 0);
    int id = m.createSource();
    m.play(id, clip);
    auto feed = testsig::ramp(600, 1, kStep);
    EXPECT_EQ(stream->write(feed.samples.data(), 600), 600u);
    auto out = render(m, 800);
    for (float v : out) ASSERT_EQ(v, 0.0f); // not monitored: nothing to the output
    std::vector<float> tap(800);
    m.readTap(id, 0, m.renderedFrames(), tap);
    for (int i = 0; i < 800; ++i) ASSERT_EQ(tap[size_t(i)], i < 600 ? float(i + 1) * kStep : 0.0f) << i;
    EXPECT_TRUE(m.isPlaying(id)); // ran dry, still playing

    stream->setMonitored(true);
    stream->write(feed.samples.data(), 600);
    out = render(m, 600);
    EXPECT_FLOAT_EQ(out[2 * 599], 600 * kStep); // heard once the ramp-in is over
    m.seek(id, 12345);                          // no position to seek: ignored
    render(m, 1);
    EXPECT_TRUE(m.isPlaying(id));
    m.stop(id);
    render(m, 1);
    EXPECT_FALSE(m.isPlaying(id));
    // A full buffer drops what does not fit and counts it.
    std::vector<float> lots(5000, 0.1f);
    EXPECT_EQ(stream->write(lots.data(), 5000), 4096u);
    EXPECT_EQ(stream->dropped(), 5000u - 4096u);
}

// The song shuffler plays its clip as a one-shot: an unmonitored feed played that way is
// tapped but not heard either, while a file clip on the same source still is; a monitored
// feed is heard as a one-shot as well.
TEST(Mixer, UnmonitoredFeedAsOneShotIsTappedNotHeardBesideAHeardClip) {
    Mixer m;
    auto stream = std::make_shared<AudioStream>(1, 4096);
    auto mic = AudioClip::fromStream("mic", stream);
    auto song = rampClip(2000, 2);
    int id = m.createSource();
    m.playOneShot(id, mic, 1.0f);
    m.playOneShot(id, song, 1.0f);
    // The feed: a negative ramp, so heard and tapped parts tell apart.
    std::vector<float> feed(600);
    for (size_t i = 0; i < feed.size(); ++i) feed[i] = -float(i + 1) * kStep * 8;
    ASSERT_EQ(stream->write(feed.data(), feed.size()), feed.size());
    auto out = render(m, 600);
    std::vector<float> tap(600);
    m.readTap(id, 0, m.renderedFrames(), tap);
    for (int i = 300; i < 600; ++i) { // past the gain's ramp-in
        const float songL = float(i + 1) * kStep;
        ASSERT_FLOAT_EQ(out[size_t(2 * i)], songL) << i;     // the song alone is heard
        ASSERT_FLOAT_EQ(tap[size_t(i)], songL + feed[size_t(i)]) << i; // the tap has both
    }
    stream->setMonitored(true);
    stream->write(feed.data(), feed.size());
    out = render(m, 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_FLOAT_EQ(out[size_t(2 * i)], float(600 + i + 1) * kStep + feed[size_t(i)]) << i;
}
