/*
 * Feeds one mono AudioStream, wrapped in a clip provided under kClipPath, from a capture device or
 * a decoded file. With a device, onCapture pushes samples as they arrive, while beginFrame watches
 * for failure and calls tryOpen again; with a file, beginFrame itself writes what the clock has
 * made due. Both factories go through the private constructor, so the stream exists before either
 * source writes to it.
 */
#include "host/audio/Microphone.h"

#include <cmath>

#include "host/audio/Audio.h"
#include "host/audio/BackendRegistry.h"
#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/time/Time.h"

namespace {
BackendRegistry<CaptureDevice>& captureBackends() {
    // Built on the first call, so a backend may register from another file's static initialiser
    // whatever the order.
    static BackendRegistry<CaptureDevice> r;
    return r;
}
constexpr int kChannels = 1; // the sampler reads channel 0; a mono feed is all it needs
} // namespace

void CaptureDevices::registerBackend(const std::string& backend, Factory make, Lister list) {
    captureBackends().add(backend, std::move(make), std::move(list));
}

std::unique_ptr<CaptureDevice> CaptureDevices::create(const std::string& backend, const std::string& name) {
    return captureBackends().create(backend, name);
}

std::vector<std::string> CaptureDevices::listDevices(const std::string& backend) { return captureBackends().list(backend); }

bool CaptureDevices::hasBackend(const std::string& backend) { return captureBackends().has(backend); }

Microphone::Microphone() {
    // A second of room: the main thread reads the feed every frame.
    m_stream = std::make_shared<AudioStream>(kChannels, static_cast<size_t>(kOutputSampleRate));
    m_clip = AudioClip::fromStream("Microphone", m_stream);
    Assets::provide<AudioClip>(kClipPath, m_clip);
    s_current = this;
}

Microphone::~Microphone() {
    // The device holds a raw `this` for onCapture, so delivery has to end before the members go.
    if (m_device) m_device->stop();
    // A microphone built later may have taken over s_current; leave that one in place.
    if (s_current == this) s_current = nullptr;
}

std::unique_ptr<Microphone> Microphone::fromDevice(std::string backend, std::string deviceName) {
    auto m = std::unique_ptr<Microphone>(new Microphone());
    m->m_backend = std::move(backend);
    m->m_deviceName = std::move(deviceName);
    // A failed open is not an error here: the object is returned anyway and beginFrame keeps
    // trying.
    m->tryOpen();
    return m;
}

Result<std::unique_ptr<Microphone>> Microphone::fromFile(const std::string& path) {
    auto pcm = decodeAudioFile(path, kOutputSampleRate);
    if (!pcm) return pcm.error();
    // beginFrame wraps with `% m_fileFrames`, which must not be zero.
    if (pcm->frames() == 0) return makeError(path, "the file holds no audio");
    auto m = std::unique_ptr<Microphone>(new Microphone());
    m->m_fileMode = true;
    m->m_fileFrames = static_cast<int64_t>(pcm->frames());
    // Channel 0 only, as the feed is mono.
    m->m_file.resize(static_cast<size_t>(m->m_fileFrames));
    for (int64_t i = 0; i < m->m_fileFrames; ++i)
        m->m_file[static_cast<size_t>(i)] = pcm->samples[static_cast<size_t>(i) * static_cast<size_t>(pcm->channels)];
    m->m_live = true;
    return m;
}

// Touches nothing but the stream, being its only writer in device mode. Frames that do not fit are
// counted by the stream, so the short write is ignored.
void Microphone::onCapture(void* user, const float* data, int frames) {
    auto* self = static_cast<Microphone*>(user);
    self->m_stream->write(data, static_cast<size_t>(frames));
}

void Microphone::tryOpen() {
    // Set before the attempt, so both failure returns below leave the next try kRetrySeconds away.
    m_nextTry = Time::unscaledNow() + kRetrySeconds;
    std::string what = m_deviceName.empty() ? "the default capture device" : "capture device \"" + m_deviceName + "\"";
    auto dev = CaptureDevices::create(m_backend, m_deviceName);
    if (!dev) {
        if (!m_warned) Log::warning("microphone: " + what + " is not there; the microphone is silent");
        m_warned = true;
        return;
    }
    if (auto r = dev->start(kOutputSampleRate, kChannels, &Microphone::onCapture, this); !r) {
        if (!m_warned) Log::warning("microphone: " + what + " refused: " + r.error().what + "; the microphone is silent");
        m_warned = true;
        return;
    }
    // m_warned still set means an outage was logged: repeated failures stayed quiet, and this
    // success reports the return. A first open that works logs nothing.
    if (m_warned) Log::info("microphone: " + dev->name() + " is back");
    m_device = std::move(dev);
    m_warned = false;
    m_live = true;
}

void Microphone::beginFrame() {
    if (m_fileMode) {
        // Exactly the frames of scene time up to the end of this frame, so the mix of this
        // frame finds its samples and the feed never runs ahead of the clock.
        auto due = static_cast<int64_t>(std::llround((Time::now() + Time::delta()) * kOutputSampleRate));
        std::vector<float> block;
        // `due` comes from absolute time, so rounding does not build up from frame to frame. A gap
        // of 10000 frames goes out as 4096, 4096 and 1808.
        while (m_fed < due) {
            int64_t n = std::min<int64_t>(due - m_fed, 4096);
            block.resize(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i)
                block[static_cast<size_t>(i)] = m_file[static_cast<size_t>((m_written + i) % m_fileFrames)];
            m_stream->write(block.data(), static_cast<size_t>(n));
            m_written += n;
            // Advances by n even if the stream took less, so a full buffer loses samples rather
            // than making the feed lag the clock.
            m_fed += n;
        }
        return;
    }
    // Clearing m_device is what lets the check at the end call tryOpen again: lost at 10.0 s, it
    // is retried from 12.0 s.
    if (m_device && m_device->failed()) {
        m_device->stop();
        m_device.reset();
        m_live = false;
        Log::warning("microphone: the capture device was lost; the microphone is silent until it comes back");
        m_warned = true;
        m_nextTry = Time::unscaledNow() + kRetrySeconds;
    }
    if (!m_device && Time::unscaledNow() >= m_nextTry) tryOpen();
}
