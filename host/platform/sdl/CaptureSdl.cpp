/*
 * Records from a microphone through SDL2. The registered factory first makes sure SDL audio is up
 * and an input device exists, then hands out a device object. Its start opens the stream, after
 * which SDL's own thread calls back with float samples that go straight to the engine's function
 * until stop.
 */
#include "host/platform/sdl/CaptureSdl.h"
#include "host/platform/sdl/AudioDeviceSdl.h"

#include <SDL.h>

#include "host/audio/Microphone.h"

namespace {
bool audioUp() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    routeSystemAudioMessagesToLog();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

class SdlCapture final : public CaptureDevice {
public:
    explicit SdlCapture(std::string name) : m_name(std::move(name)) {}
    ~SdlCapture() override { stop(); }
    std::string name() const override { return m_name.empty() ? "the default capture device" : m_name; }

    Result<void> start(int rate, int channels, CaptureFn fn, void* user) override {
        // Set before the device opens, because the callback reads these three fields on SDL's
        // audio thread.
        m_fn = fn;
        m_user = user;
        m_channels = channels;
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 512;
        want.callback = &SdlCapture::callback;
        want.userdata = this;
        SDL_AudioSpec have;
        // No changes allowed: SDL converts to the rate and format the engine uses.
        m_dev = SDL_OpenAudioDevice(m_name.empty() ? nullptr : m_name.c_str(), 1, &want, &have, 0);
        if (m_dev == 0) return makeError(name(), SDL_GetError());
        // SDL opens devices paused; no samples arrive until this call.
        SDL_PauseAudioDevice(m_dev, 0);
        return {};
    }
    void stop() override {
        // Closing waits for a running callback, so the engine's function is not called after stop
        // returns.
        if (m_dev) SDL_CloseAudioDevice(m_dev);
        m_dev = 0;
    }
    bool failed() const override { return m_dev != 0 && SDL_GetAudioDeviceStatus(m_dev) == SDL_AUDIO_STOPPED; }

private:
    static void callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlCapture*>(user);
        // Bytes to frames: 4096 bytes of stereo are 1024 floats, so 512 frames.
        int frames = len / static_cast<int>(sizeof(float)) / self->m_channels;
        self->m_fn(self->m_user, reinterpret_cast<const float*>(stream), frames);
    }
    std::string m_name;
    SDL_AudioDeviceID m_dev = 0;
    CaptureFn m_fn = nullptr;
    void* m_user = nullptr;
    int m_channels = 1;
};
} // namespace

std::vector<std::string> listSdlCaptureDevices() {
    std::vector<std::string> out;
    if (!audioUp()) return out;
    // SDL may answer -1 when it cannot tell; the loop then adds nothing and the list stays empty.
    int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) out.emplace_back(name);
    return out;
}

void registerSdlCaptureBackend() {
    CaptureDevices::registerBackend(
        "sdl",
        [](const std::string& name) -> std::unique_ptr<CaptureDevice> {
            if (!audioUp()) return nullptr;
            if (SDL_GetNumAudioDevices(1) <= 0) return nullptr; // no microphone at all
            return std::make_unique<SdlCapture>(name);
        },
        [] { return listSdlCaptureDevices(); });
}
