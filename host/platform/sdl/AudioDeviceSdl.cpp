#include "host/platform/sdl/AudioDeviceSdl.h"

#include <SDL.h>

#include "host/core/Log.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <chrono>

namespace {
// The handler's shape in the sound library (it takes printf arguments).
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
void alsaToLog(const char*, int, const char* function, int, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Log::info(std::string("audio system: ") + (function ? std::string(function) + ": " : "") + text);
}
} // namespace

void routeSystemAudioMessagesToLog() {
    static bool done = false;
    if (done) return;
    done = true;
    // Loaded the way SDL loads it, so both use the one instance; absent is fine.
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(&alsaToLog);
}

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Callbacks that stop arriving for this long mean the device is gone even if SDL has
// not said so (some drivers just stall when their device disappears).
constexpr int64_t kStallNs = 2'000'000'000;

class SdlAudioDevice final : public AudioDevice {
public:
    explicit SdlAudioDevice(std::string deviceName) : m_deviceName(std::move(deviceName)) {}
    ~SdlAudioDevice() override { stop(); }

    std::string name() const override {
        return m_deviceName.empty() ? std::string("default audio output") : m_deviceName;
    }

    Result<void> start(int sampleRate, int maxBufferFrames, RenderFn render, void* user) override {
        stop();
        routeSystemAudioMessagesToLog();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return makeError("SDL audio", std::string("cannot initialise: ") + SDL_GetError());
        m_sdlInit = true;
        m_render = render;
        m_user = user;
        m_rate = sampleRate;
        SDL_AudioSpec want{}, have{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // SDL wants a power of two; ask for the largest one within the limit.
        int samples = 1;
        while (samples * 2 <= maxBufferFrames) samples *= 2;
        want.samples = Uint16(std::clamp(samples, 64, 4096));
        want.callback = &SdlAudioDevice::callback;
        want.userdata = this;
        // Rate, format and channels are fixed: SDL converts if the hardware differs, so
        // the mixer always runs at the engine's one output rate.
        m_dev = SDL_OpenAudioDevice(m_deviceName.empty() ? nullptr : m_deviceName.c_str(), 0, &want, &have,
                                    SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (m_dev == 0) {
            std::string why = SDL_GetError();
            stop();
            return makeError("SDL audio", "cannot open " + name() + ": " + why);
        }
        m_buffer = have.samples > 0 ? have.samples : want.samples;
        m_startNs = nowNs();
        m_lastCallbackNs.store(m_startNs, std::memory_order_relaxed);
        SDL_PauseAudioDevice(m_dev, 0);
        return {};
    }

    void stop() override {
        if (m_dev) {
            // Returns once the callback has finished and will not run again.
            SDL_CloseAudioDevice(m_dev);
            m_dev = 0;
        }
        if (m_sdlInit) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_sdlInit = false;
        }
    }

    // Right after a callback the block it mixed waits behind the one playing (two
    // buffers); by the next callback one of them has been heard. SDL does not report
    // the sound server's own buffering, so this is the part we can account for.
    int64_t latencyFrames() const override {
        if (!m_dev) return 0;
        int64_t elapsed = nowNs() - m_lastCallbackNs.load(std::memory_order_acquire);
        int64_t elapsedFrames = elapsed * m_rate / 1'000'000'000;
        return std::clamp<int64_t>(2 * m_buffer - elapsedFrames, m_buffer, 2 * m_buffer);
    }

    bool failed() const override {
        if (!m_dev) return true;
        if (SDL_GetAudioDeviceStatus(m_dev) == SDL_AUDIO_STOPPED) return true;
        int64_t now = nowNs();
        return now - m_startNs > kStallNs && now - m_lastCallbackNs.load(std::memory_order_acquire) > kStallNs;
    }

private:
    static void callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        int frames = len / int(2 * sizeof(float));
        self->m_render(self->m_user, reinterpret_cast<float*>(stream), frames);
        self->m_lastCallbackNs.store(nowNs(), std::memory_order_release);
    }

    std::string m_deviceName;
    SDL_AudioDeviceID m_dev = 0;
    bool m_sdlInit = false;
    RenderFn m_render = nullptr;
    void* m_user = nullptr;
    int64_t m_buffer = 1024;
    int64_t m_rate = 48000;
    int64_t m_startNs = 0;
    std::atomic<int64_t> m_lastCallbackNs{0};
};

} // namespace

std::unique_ptr<AudioDevice> makeSdlAudioDevice(const std::string& deviceName) {
    return std::make_unique<SdlAudioDevice>(deviceName);
}

std::vector<std::string> listSdlAudioDevices() {
    std::vector<std::string> out;
    routeSystemAudioMessagesToLog();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return out;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) out.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return out;
}

void registerSdlAudioBackend() {
    AudioDevices::registerBackend("sdl", [](const std::string& name) { return makeSdlAudioDevice(name); },
                                  [] { return listSdlAudioDevices(); });
}
