// The audio engine's place in the frame loop. After the scene's onAfterFrame hooks it
// hands the sources' field changes to the mixer, advances the output (the virtual sink
// mixes exactly the frame's share of samples; a device mixes on its own thread), checks
// the device, and refreshes the taps the next frame reads.
//
//   engine.addSubsystem(std::make_unique<AudioSubsystem>());          // virtual sink
//   audio->useDevice(AudioDevices::create("sdl"));                    // desktop
//   audio->setAudioOut("heard.wav");                                  // --audio-out
#pragma once

#include <memory>
#include <string>

#include "host/Engine.h"
#include "host/audio/AudioEngine.h"

class AudioSubsystem : public Subsystem {
public:
    AudioSubsystem();
    ~AudioSubsystem() override;

    const char* name() const override { return "audio"; }
    void afterFrame() override;

    AudioEngine& engine() { return m_engine; }
    // See AudioEngine::useDevice / setAudioOut.
    bool useDevice(std::unique_ptr<AudioDevice> device) { return m_engine.useDevice(std::move(device)); }
    Result<void> setAudioOut(const std::string& path) { return m_engine.setAudioOut(path); }
    Result<void> closeAudioOut() { return m_engine.closeAudioOut(); }

private:
    AudioEngine m_engine;
};
