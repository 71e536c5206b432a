// A sound output for tests: reports whatever latency the test sets, fails on demand, and
// is pulled by the test itself (or by a thread the test starts), so device behaviour is
// checked without sound hardware.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "host/audio/AudioDevice.h"

class TestAudioDevice : public AudioDevice {
public:
    struct Shared {
        std::atomic<int64_t> latency{0};
        std::atomic<bool> failed{false};
        std::atomic<bool> failStart{false};
        std::atomic<bool> running{false};
        std::atomic<int> starts{0}, stops{0};
        int bufferFrames = 0;
        RenderFn render = nullptr;
        void* user = nullptr;
    };
    explicit TestAudioDevice(Shared& s) : m_s(s) {}
    std::string name() const override { return "test device"; }
    Result<void> start(int sampleRate, int maxBufferFrames, RenderFn render, void* user) override {
        if (m_s.failStart) return makeError("test device", "no such device");
        m_s.bufferFrames = maxBufferFrames;
        m_s.render = render;
        m_s.user = user;
        m_s.running = true;
        ++m_s.starts;
        return {};
    }
    void stop() override {
        m_s.running = false;
        ++m_s.stops;
    }
    int64_t latencyFrames() const override { return m_s.latency; }
    bool failed() const override { return m_s.failed; }

    // The device thread's part: asks the engine for `frames` frames of stereo output.
    static std::vector<float> pull(Shared& s, int frames) {
        std::vector<float> out(size_t(frames) * 2);
        if (s.running) s.render(s.user, out.data(), frames);
        return out;
    }

private:
    Shared& m_s;
};
