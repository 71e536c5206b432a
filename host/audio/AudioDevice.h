// What the audio engine needs of a sound output: something that calls the mixer from its
// own thread for the next block, says how much it has buffered, and says when it is gone.
// Backends live in host/platform/<backend>/ (the desktop one on SDL2); tests use a device
// of their own that reports a chosen latency and fails on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Result.h"

class AudioDevice {
public:
    // Fills `frames` interleaved stereo float frames. Called on the device's thread; it
    // never blocks, allocates or locks.
    using RenderFn = void (*)(void* user, float* out, int frames);

    virtual ~AudioDevice() = default;
    virtual std::string name() const = 0;
    // Opens the output at `sampleRate`, stereo float, with a buffer of at most
    // `maxBufferFrames` frames, and starts calling `render`.
    virtual Result<void> start(int sampleRate, int maxBufferFrames, RenderFn render, void* user) = 0;
    // Stops calling `render`; when this returns, no call is running or will start.
    virtual void stop() = 0;
    // Frames already mixed but not yet heard, now: what the listener hears is the mixer
    // clock minus this.
    virtual int64_t latencyFrames() const = 0;
    // The device went away (unplugged, sound server gone) or its thread stopped.
    virtual bool failed() const = 0;
};

// Backends register a factory under a name ("sdl"); the player picks one by name.
class AudioDevices {
public:
    using Factory = std::function<std::unique_ptr<AudioDevice>(const std::string& deviceName)>;
    using Lister = std::function<std::vector<std::string>()>;
    static void registerBackend(const std::string& backend, Factory make, Lister list = {});
    // nullptr when no backend of that name is registered.
    static std::unique_ptr<AudioDevice> create(const std::string& backend, const std::string& deviceName = "");
    static std::vector<std::string> listDevices(const std::string& backend);
    static std::vector<std::string> backends();
};
