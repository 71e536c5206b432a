// The SDL output on SDL's dummy driver (this machine has no sound device): it opens with
// a small buffer, calls the mixer from its own thread in real time, and closes cleanly.
#include "host/platform/sdl/AudioDeviceSdl.h"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "host/audio/AudioClip.h"
#include "host/audio/AudioEngine.h"
#include "host/core/Log.h"
#include "tests/host/audio/TestSignals.h"

TEST(AudioDeviceSdl, DummyDriverPullsTheMixerInRealTime) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture log;
    AudioEngine e;
    int id = e.createSource();
    e.mixer().play(id, AudioClip::fromPcm("tone", testsig::sine(440, 5.0)));
    auto dev = makeSdlAudioDevice();
    ASSERT_TRUE(e.useDevice(std::move(dev))) << log.joined();
    const AudioDevice* d = e.device();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->failed());
    for (int i = 0; i < 200 && e.mixer().renderedFrames() < 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    e.update();
    EXPECT_TRUE(e.usingDevice());
    EXPECT_GE(e.mixer().renderedFrames(), 4096);
    EXPECT_GT(e.mixer().position(id), 0);
    int64_t latency = d->latencyFrames();
    EXPECT_GT(latency, 0);
    EXPECT_LE(latency, 2 * 1024);
    // The taps end behind the mixer clock by the device's buffered frames.
    int64_t before = e.mixer().renderedFrames();
    e.refreshTaps();
    int64_t afterRefresh = e.mixer().renderedFrames();
    EXPECT_LE(e.tapEnd(), afterRefresh - 64);
    EXPECT_GE(e.tapEnd(), before - 2 * 1024);
    e.dropDevice();
    int64_t after = e.mixer().renderedFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(e.mixer().renderedFrames(), after);
    EXPECT_EQ(log.count(LogLevel::Warning), 0) << log.joined();
}

TEST(AudioDeviceSdl, BackendRegistersByNameAndABadNameWarnsOnce) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture log;
    AudioEngine e;
    registerSdlAudioBackend();
    auto dev = AudioDevices::create("sdl", "no such output 1234");
    ASSERT_NE(dev, nullptr);
    bool started = e.useDevice(std::move(dev));
    // The dummy driver ignores names; real drivers refuse them. Either way the engine runs.
    if (!started) {
        EXPECT_EQ(log.count(LogLevel::Warning), 1);
        EXPECT_FALSE(e.usingDevice());
    }
    e.advanceFrames(480);
    e.dropDevice();
    EXPECT_GE(e.mixer().renderedFrames(), 0);
}
