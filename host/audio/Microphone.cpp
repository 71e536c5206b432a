#include "host/audio/Microphone.h"

#include <algorithm>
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
    auto reader = AudioFileReader::open(path, kOutputSampleRate, 0);
    if (!reader) return reader.error();
    auto m = std::unique_ptr<Microphone>(new Microphone());
    m->m_fileMode = true;
    m->m_filePath = path;
    m->m_fileChannels = (*reader)->info().channels;
    m->m_reader = std::move(*reader);
    // The first piece now: a file that fails here is the caller's one error.
    while (m->m_piece.empty()) {
        auto more = m->m_reader->read(m->m_piece);
        if (!more) return more.error();
        if (!*more) break;
    }
    if (m->m_piece.empty()) return makeError(path, "the file holds no audio");
    if (m->m_reader->finished()) m->m_reader.reset();
    m->m_live = true;
    return m;
}

// The next decoded piece of the file into m_piece (from its top again after its end).
// False when none can be had: the file broke at its very start, or has no frames.
bool Microphone::nextPiece() {
    m_piece.clear();
    m_pieceAt = 0;
    // A pass that gives nothing at all (read from the top) means nothing ever will.
    bool fromTop = false;
    for (int tries = 0; tries < 1 << 16; ++tries) {
        if (!m_reader) {
            if (fromTop) return false;
            auto r = AudioFileReader::open(m_filePath, kOutputSampleRate, 0);
            if (!r) {
                if (!m_fileWarned) Log::warning("microphone file: " + r.error().message() + "; the microphone is silent");
                m_fileWarned = true;
                return false;
            }
            m_reader = std::move(*r);
            fromTop = true;
        }
        auto more = m_reader->read(m_piece);
        if (!more) {
            if (!m_fileWarned)
                Log::warning("microphone file: " + more.error().message() + "; it starts over from the top");
            m_fileWarned = true;
            m_reader.reset();
        } else if (!*more) {
            m_reader.reset();
        }
        if (!m_piece.empty()) return true;
    }
    return false;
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
        const size_t ch = static_cast<size_t>(m_fileChannels);
        while (m_fed < due) {
            if (m_pieceAt * ch >= m_piece.size() && !m_fileDead && !nextPiece()) m_fileDead = true;
            const size_t left = m_fileDead ? SIZE_MAX : m_piece.size() / ch - m_pieceAt;
            const size_t n = std::min<size_t>({static_cast<size_t>(due - m_fed), left, 4096});
            // Channel 0 only, as the feed is mono; silence once the file cannot be read.
            block.assign(n, 0.0f);
            if (!m_fileDead)
                for (size_t i = 0; i < n; ++i) block[i] = m_piece[(m_pieceAt + i) * ch];
            m_stream->write(block.data(), n);
            if (!m_fileDead) m_pieceAt += n;
            m_fed += static_cast<int64_t>(n);
        }
        return;
    }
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
