// The engine-core test world with the audio subsystem on the virtual sink: a scene with
// audio sources built in a few lines and stepped frame by frame.
#pragma once

#include <memory>

#include "TestSignals.h"
#include "host/audio/AudioSource.h"
#include "host/audio/AudioSubsystem.h"
#include "tests/host/TestWorld.h"

namespace audiotest {

class AudioWorld : public coretest::TestWorld {
public:
    explicit AudioWorld(double fps = 60.0) : TestWorld(fps) {
        auto a = std::make_unique<AudioSubsystem>();
        audio = a.get();
        engine.addSubsystem(std::move(a));
    }
    AudioSource* source(const std::string& name, std::shared_ptr<AudioClip> clip, bool playOnCreate = false) {
        auto* s = add<AudioSource>(name);
        s->clip = std::move(clip);
        s->playOnCreate = playOnCreate;
        return s;
    }
    AudioSubsystem* audio = nullptr;
};

inline std::shared_ptr<AudioClip> clipOf(PcmBuffer pcm, const char* name = "clip") {
    return AudioClip::fromPcm(name, std::move(pcm));
}

inline PcmBuffer constant(float v, double seconds, int channels = 1) {
    PcmBuffer b;
    b.channels = channels;
    b.sampleRate = 48000;
    b.samples.assign(size_t(std::llround(seconds * 48000)) * size_t(channels), v);
    return b;
}

} // namespace audiotest
