// Device behaviour through a test device: taps compensate the device's latency, a lost
// or missing device falls back to the virtual sink with one warning, and recording
// follows the device's output.
#include "host/audio/AudioDevice.h"

#include "host/audio/AudioSetup.h"

#include <gtest/gtest.h>

#include "AudioWorld.h"
#include "TestAudioDevice.h"

using audiotest::AudioWorld;
using audiotest::clipOf;

namespace {
// A power of two keeps every ramp value exact in a float, and 48000 steps reach only about 0.73,
// so the ramp stays below full scale.
constexpr float kStep = 1.0f / 65536.0f;
// Turns a ramp sample back into its frame number: frame 0 holds 1/65536, so 0.0 is free to mean
// silence and gives -1.
int64_t frameOf(float v) { return v == 0.0f ? -1 : int64_t(std::lround(v / kStep)) - 1; }
} // namespace

TEST(AudioDevice, TapsEndAtWhatTheListenerHearsNow) {
    for (int64_t latency : {int64_t(0), int64_t(480), int64_t(1024), int64_t(3000)}) {
        SCOPED_TRACE(latency);
        AudioWorld w;
        TestAudioDevice::Shared dev;
        dev.latency = latency;
        // The device object moves into the subsystem; the test keeps steering and watching it
        // through dev.
        ASSERT_TRUE(w.audio->useDevice(std::make_unique<TestAudioDevice>(dev)));
        EXPECT_LE(dev.bufferFrames, 1024); // a small buffer is asked for
        auto* s = w.source("Music", clipOf(testsig::ramp(48000, 2, kStep)), true);
        w.start();
        int64_t pulled = 0;
        for (int f = 0; f < 10; ++f) {
            // The device thread's share between two frames (not locked to the frame).
            for (int k = 0; k < 3; ++k) TestAudioDevice::pull(dev, 256 + 17 * k);
            // The three pulls are 256, 273 and 290 frames, 819 in all, deliberately not the 800 of
            // an engine frame.
            pulled += 256 * 3 + 17 * 3;
            w.frame();
            std::vector<float> tap(64);
            s->getOutputData(tap, 0);
            int64_t heard = pulled - latency;
            // With latency 480 the first round gives 819 - 480 = 339 frames heard, so the tap ends
            // at frame 338. With latency 3000 the first three rounds are still silence (2457
            // pulled), and the fourth ends at 3276 - 3000 - 1 = 275.
            EXPECT_EQ(frameOf(tap.back()), heard > 0 ? heard - 1 : -1) << "frame " << f;
            // The position is the mixer's, ahead of the listener by the latency.
            EXPECT_EQ(s->timeSamples(), pulled);
        }
    }
}

TEST(AudioDevice, LostDeviceFallsBackToTheVirtualSinkWithOneWarning) {
    AudioWorld w;
    TestAudioDevice::Shared dev;
    ASSERT_TRUE(w.audio->useDevice(std::make_unique<TestAudioDevice>(dev)));
    auto* s = w.source("Music", clipOf(audiotest::constant(0.1f, 5.0)), true);
    w.start();
    TestAudioDevice::pull(dev, 1000);
    w.frame();
    // Only the pull moved the source: while a device is in use, w.frame() mixes nothing itself, or
    // this would read 1800.
    EXPECT_EQ(s->timeSamples(), 1000);
    EXPECT_EQ(w.log.count(LogLevel::Warning), 0);

    dev.failed = true;
    w.frame(); // noticed: the sink mixes this frame in full
    EXPECT_FALSE(w.audio->engine().usingDevice());
    EXPECT_EQ(dev.stops, 1);
    EXPECT_EQ(w.log.count(LogLevel::Warning), 1);
    EXPECT_TRUE(w.log.contains("test device"));
    // 1000 from the device plus one 60 fps frame of 48000 / 60 = 800 from the sink, so the switch
    // neither skips nor repeats samples.
    EXPECT_EQ(s->timeSamples(), 1800);
    w.frames(5);
    EXPECT_EQ(s->timeSamples(), 1800 + 5 * 800);
    EXPECT_TRUE(s->isPlaying());
    // The failed flag is still set, yet five more frames add no second warning.
    EXPECT_EQ(w.log.count(LogLevel::Warning), 1);
    TestAudioDevice::pull(dev, 500); // a stopped device is not called again
    EXPECT_EQ(s->timeSamples(), 1800 + 5 * 800);
}

TEST(AudioDevice, NoDeviceMeansOneWarningAndTheVirtualSink) {
    AudioWorld w;
    TestAudioDevice::Shared dev;
    dev.failStart = true;
    // A device that fails to start is reported by the return value and a warning; the world stays
    // usable, as the frames below show.
    EXPECT_FALSE(w.audio->useDevice(std::make_unique<TestAudioDevice>(dev)));
    EXPECT_EQ(w.log.count(LogLevel::Warning), 1);
    EXPECT_TRUE(w.log.contains("no such device"));
    EXPECT_FALSE(w.audio->useDevice(nullptr)); // no backend at all: nothing to warn twice about
    auto* s = w.source("Music", clipOf(audiotest::constant(0.1f, 5.0)), true);
    w.start();
    w.frames(3);
    EXPECT_EQ(s->timeSamples(), 2400);
    // An unknown backend name gives a null pointer, which useDevice accepts and answers with
    // false.
    EXPECT_EQ(AudioDevices::create("no-such-backend"), nullptr);
}

TEST(AudioDevice, RecordingFollowsTheDeviceOutput) {
    testsig::ScratchDir dir;
    AudioWorld w;
    TestAudioDevice::Shared dev;
    ASSERT_TRUE(w.audio->useDevice(std::make_unique<TestAudioDevice>(dev)));
    auto* s = w.source("Music", clipOf(testsig::ramp(48000, 2, kStep)), true);
    (void)s;
    // Set before the first pull, so the file starts at the same sample as expected.
    ASSERT_TRUE(w.audio->setAudioOut(dir.file("heard.flac")).ok());
    w.start();
    std::vector<float> expected;
    for (int f = 0; f < 6; ++f) {
        // 700 differs from the 800 samples of an engine frame on purpose: a recording tied to the
        // frame clock would hold 4800 frames instead of 4200 and fail the size check.
        auto block = TestAudioDevice::pull(dev, 700);
        expected.insert(expected.end(), block.begin(), block.end());
        w.frame();
    }
    // The file has to be closed before it is decoded, and closing is also where a late write error
    // would show.
    ASSERT_TRUE(w.audio->closeAudioOut().ok());
    auto heard = decodeAudioFile(dir.file("heard.flac"));
    ASSERT_TRUE(heard.ok());
    ASSERT_EQ(heard->samples.size(), expected.size());
    // FLAC stores 24-bit integers here, so a sample may differ by one step of 1 / 2^23.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(heard->samples[i], expected[i], 1.0 / (1 << 23)) << i;
}

TEST(AudioDevice, InstallAudioPicksTheSinkOrTheBackendAndReportsABadRecordingPath) {
    testsig::ScratchDir dir;
    TestAudioDevice::Shared dev;
    AudioDevices::registerBackend("test", [&](const std::string&) { return std::make_unique<TestAudioDevice>(dev); });
    struct Case {
        bool headless;
        const char* backend;
        bool usesDevice;
        int warnings;
    };
    // Headless wins even when a working backend is named, and does so without a warning. A backend
    // that gives no device costs one warning, but the install still succeeds on the virtual sink.
    for (const Case& c : {Case{true, "test", false, 0}, Case{false, "test", true, 0}, Case{false, "none", false, 1}}) {
        SCOPED_TRACE(c.backend);
        coretest::TestWorld w;
        AudioSetup setup;
        setup.headless = c.headless;
        setup.backend = c.backend;
        setup.audioOut = dir.file("a.wav");
        auto audio = installAudio(w.engine, setup);
        ASSERT_TRUE(audio.ok());
        // The result carries a plain pointer to the subsystem that the engine holds.
        EXPECT_EQ(w.engine.subsystem<AudioSubsystem>(), *audio);
        EXPECT_EQ((*audio)->engine().usingDevice(), c.usesDevice);
        EXPECT_EQ(w.log.count(LogLevel::Warning), c.warnings);
    }
    coretest::TestWorld w;
    AudioSetup badSetup;
    badSetup.audioOut = dir.file("no/such/folder/a.wav");
    // Unlike a missing device, a recording path that cannot be opened fails the whole install, and
    // no subsystem stays registered in the engine.
    auto bad = installAudio(w.engine, badSetup);
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message().find("--audio-out"), std::string::npos);
    EXPECT_NE(bad.error().message().find("a.wav"), std::string::npos);
    EXPECT_EQ(w.engine.subsystem<AudioSubsystem>(), nullptr);
}

TEST(AudioDevice, PausedOutputHoldsEverySourceWhereItIs) {
    // The headset runtime took the app's focus: nothing is heard, nothing moves on, and
    // the song still counts as playing (a song shuffler must not think it ended).
    {
        SCOPED_TRACE("virtual sink");
        AudioWorld w;
        auto* s = w.source("Music", clipOf(audiotest::constant(0.1f, 5.0)), true);
        w.start();
        w.frames(2);
        int64_t before = s->timeSamples();
        ASSERT_GT(before, 0);
        w.audio->engine().setOutputPaused(true);
        w.frames(5);
        // The engine clock ran on by 5 * 800 = 4000 samples, but the source stays at 1600.
        EXPECT_EQ(s->timeSamples(), before);
        EXPECT_TRUE(s->isPlaying());
        // Back on: one frame's share, the paused stretch is not caught up on.
        w.audio->engine().setOutputPaused(false);
        w.frame();
        // 1600 + 800 = 2400; catching up on the pause would give 6400.
        EXPECT_EQ(s->timeSamples(), before + 800);
    }
    {
        SCOPED_TRACE("device");
        AudioWorld w;
        TestAudioDevice::Shared dev;
        ASSERT_TRUE(w.audio->useDevice(std::make_unique<TestAudioDevice>(dev)));
        auto* s = w.source("Music", clipOf(audiotest::constant(0.1f, 5.0)), true);
        w.start();
        TestAudioDevice::pull(dev, 1000);
        w.frame();
        EXPECT_EQ(s->timeSamples(), 1000);
        w.audio->engine().setOutputPaused(true);
        // The device keeps asking for blocks during a pause and must be given zeros, without the
        // mixer moving any source.
        std::vector<float> quiet = TestAudioDevice::pull(dev, 500);
        w.frame();
        for (float v : quiet) ASSERT_EQ(v, 0.0f);
        EXPECT_EQ(s->timeSamples(), 1000);
        EXPECT_TRUE(s->isPlaying());
        w.audio->engine().setOutputPaused(false);
        std::vector<float> heard = TestAudioDevice::pull(dev, 300);
        w.frame();
        // The 500 frames pulled during the pause do not count: 1000 + 300.
        EXPECT_EQ(s->timeSamples(), 1300);
        // The clip is back at its full level within the first few samples after the pause.
        EXPECT_NEAR(heard[10], 0.1f, 1e-6f);
    }
}
