/*
 * Builds the audio subsystem completely, recording file and output device included, before handing
 * it to the engine, so a recording that cannot be opened leaves the engine unchanged.
 */
#include "host/audio/AudioSetup.h"

#include "host/core/Log.h"

Result<AudioSubsystem*> installAudio(Engine& engine, const AudioSetup& setup) {
    auto audio = std::make_unique<AudioSubsystem>();
    if (!setup.audioOut.empty()) {
        if (auto r = audio->setAudioOut(setup.audioOut); !r) return makeError("--audio-out", r.error().message());
    }
    if (!setup.headless) {
        auto device = AudioDevices::create(setup.backend, setup.device);
        if (!device)
            Log::warning("no audio backend '" + setup.backend +
                         "' in this build: continuing without sound on the virtual sink");
        else
            audio->useDevice(std::move(device)); // warns once itself if it cannot start
    }
    // Taken before ownership moves to the engine; the caller gets a non-owning pointer.
    AudioSubsystem* raw = audio.get();
    engine.addSubsystem(std::move(audio));
    return raw;
}
