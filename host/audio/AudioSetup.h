// How a program puts sound into its engine, in one call:
//
//   registerSdlAudioBackend();                       // desktop builds (bs_host_audio_sdl)
//   auto audio = installAudio(engine, {.headless = opts.headless, .audioOut = opts.audioOut});
//   if (!audio) { report audio.error(); exit non-zero; }
//
// Headless runs get the virtual sink (frame-locked, deterministic). Otherwise the named
// device backend is tried; no backend, no device or a device that fails to start give
// one warning and the virtual sink, paced by the real frame clock.
#pragma once

#include <string>

#include "host/Engine.h"
#include "host/audio/AudioSubsystem.h"
#include "host/core/Result.h"

struct AudioSetup {
    bool headless = true;
    std::string backend = "sdl"; // a name registered with AudioDevices
    std::string device;          // "" = the system default output
    std::string audioOut;        // --audio-out: WAV (or FLAC) of what is heard; "" = none
};

// Adds the audio subsystem to `engine`. Fails only when the recording file cannot be
// opened (the error names it); the engine then has no audio subsystem.
Result<AudioSubsystem*> installAudio(Engine& engine, const AudioSetup& setup);
