/*
 * Drives the mixer from one of two places: a device's thread, or the main thread as the frame
 * clock advances. The virtual sink works out how many frames are due from a base time and base
 * frame, and any handover or ended pause asks for a new base. Sink output goes straight to the
 * recording file, while device output crosses a ring that the main thread drains. Once per frame
 * the tap position is fixed and a generation number raised, which makes cached samples and spectra
 * stale. They are then read again only when a component asks.
 */
#include "host/audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include "host/audio/AudioClip.h"
#include "host/audio/Spectrum.h"
#include "host/core/Log.h"

namespace {
std::atomic<AudioEngine*> g_current{nullptr};
// The device buffer asked for: small, so what is heard stays close to the frame.
constexpr int kDeviceBufferFrames = 1024;
// Latency beyond this is not compensated (the taps ring would not reach back further).
constexpr int64_t kMaxLatency = Mixer::kTapFrames - Mixer::kMaxTapRead - 2 * Mixer::kBlock;
// Longest catch-up the virtual sink mixes in one go; a longer stall restarts its clock.
constexpr double kMaxCatchUpSeconds = 60.0;
} // namespace

// What the device thread mixed, on its way to the recording file: a lock-free ring the
// device thread fills and the main thread drains once per frame.
struct AudioEngine::RecordRing {
    // Must stay a power of two, because positions are wrapped with a bit mask.
    static constexpr size_t kFloats = size_t(1) << 19; // ~5.4 s of stereo at 48 kHz
    std::unique_ptr<float[]> data{new float[kFloats]()};
    // Both count floats since the start and are never wrapped themselves, so head minus tail is
    // the amount waiting.
    std::atomic<size_t> head{0}, tail{0};
    std::atomic<bool> overflow{false};
    // Device thread only. A block that does not fit is dropped whole and flagged, so unread
    // samples are never overwritten and the thread never waits.
    void push(const float* s, size_t n) {
        size_t h = head.load(std::memory_order_relaxed);
        if (kFloats - (h - tail.load(std::memory_order_acquire)) < n) {
            overflow.store(true, std::memory_order_relaxed);
            return;
        }
        for (size_t i = 0; i < n; ++i) data[(h + i) & (kFloats - 1)] = s[i];
        // The release store comes after the copy, so a reader that sees the new head also sees the
        // samples.
        head.store(h + n, std::memory_order_release);
    }
    // Main thread only. Hands over at most two contiguous runs: with 1024 floats waiting at index
    // 524000, the first run is 288 and the second 736 from index 0.
    template <class F> void drain(F&& sink) {
        size_t t = tail.load(std::memory_order_relaxed);
        size_t h = head.load(std::memory_order_acquire);
        while (t < h) {
            size_t idx = t & (kFloats - 1);
            size_t k = std::min(h - t, kFloats - idx);
            sink(data.get() + idx, k);
            t += k;
        }
        tail.store(t, std::memory_order_release);
    }
};

AudioEngine::AudioEngine()
    : m_mixer(std::make_unique<Mixer>()), m_taps(Mixer::kMaxSources), m_block(size_t(Mixer::kBlock) * 8 * 2),
      m_record(std::make_unique<RecordRing>()) {
    static std::atomic<uint64_t> serials{0};
    m_serial = ++serials;
    registerAudioClipLoader();
    g_current.store(this);
}

// The device is stopped first, because its thread uses the mixer and the ring until then. Closing
// the recording afterwards collects the last blocks.
AudioEngine::~AudioEngine() {
    dropDevice();
    (void)closeAudioOut();
    AudioEngine* self = this;
    // Clears the pointer only if it still names this engine, so destroying an older one does not
    // unset a newer one.
    g_current.compare_exchange_strong(self, nullptr);
}

AudioEngine* AudioEngine::current() { return g_current.load(); }

int AudioEngine::createSource() {
    int id = m_mixer->createSource();
    if (id < 0) {
        static LogOnce once;
        if (once.first(this))
            Log::error("too many audio sources (" + std::to_string(Mixer::kMaxSources) +
                       "): further sources stay silent");
        return -1;
    }
    // Ids can be reused, so cached samples and spectra of the previous owner are cleared.
    m_taps[size_t(id)] = SourceTaps{};
    return id;
}

void AudioEngine::destroySource(int id) {
    if (id < 0 || id >= Mixer::kMaxSources) return;
    m_mixer->destroySource(id);
    m_taps[size_t(id)] = SourceTaps{};
}

// ---------------------------------------------------------------- output

void AudioEngine::deviceRender(void* user, float* out, int frames) {
    auto* self = static_cast<AudioEngine*>(user);
    // Runs on the device's thread. Returning before the mixer is called keeps the mixer clock and
    // every source in place, and the silence is not recorded.
    if (self->m_outputPaused.load(std::memory_order_acquire) || self->m_listenerPaused.load(std::memory_order_acquire)) {
        std::fill(out, out + size_t(frames) * 2, 0.0f);
        return;
    }
    self->m_mixer->render(out, frames);
    if (self->m_recordOn.load(std::memory_order_acquire)) self->m_record->push(out, size_t(frames) * 2);
}

// The previous device goes first in every case, so passing null simply returns to the virtual
// sink.
bool AudioEngine::useDevice(std::unique_ptr<AudioDevice> device) {
    dropDevice();
    if (!device) return false;
    // Whatever the sink mixed so far stays in the recording; the device continues it.
    auto r = device->start(kOutputSampleRate, kDeviceBufferFrames, &AudioEngine::deviceRender, this);
    if (!r) {
        Log::warning("audio device '" + device->name() + "' unavailable (" + r.error().message() +
                     "): continuing without sound on the virtual sink");
        switchToSink();
        return false;
    }
    m_device = std::move(device);
    return true;
}

void AudioEngine::dropDevice() {
    if (!m_device) return;
    m_device->stop();
    m_device.reset();
    // Drained after the device has stopped and before the sink writes to the file directly, so the
    // recording keeps its order.
    drainRecording();
    switchToSink();
}

// Only sets a flag; the next clock advance without a device or a pause picks the new base.
void AudioEngine::switchToSink() { m_rebase = true; }

void AudioEngine::setOutputPaused(bool paused) {
    bool before = held();
    m_outputPaused.store(paused, std::memory_order_release);
    // The sink starts again from where the clock is when the pause ends, instead of
    // catching up on the paused stretch.
    if (before && !held()) m_rebase = true;
}

void AudioEngine::setListenerPaused(bool paused) {
    bool before = held();
    m_listenerPaused.store(paused, std::memory_order_release);
    if (before && !held()) m_rebase = true;
}

void AudioEngine::setVolume(float v) {
    // NaN and infinity become full volume. While muted, the value is kept for unmuting but the
    // gain stays 0.
    m_volume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
    m_mixer->setMasterGain(m_muted ? 0.0f : m_volume);
}

void AudioEngine::setMuted(bool muted) {
    m_muted = muted;
    m_mixer->setMasterGain(m_muted ? 0.0f : m_volume);
}

void AudioEngine::advanceClock(double seconds, double frameStart) {
    if (!std::isfinite(seconds)) return;
    // The time is still noted, so that the sink can later take over from this point.
    if (m_device || held()) {
        m_lastSeconds = seconds;
        return;
    }
    if (m_rebase) {
        // The sink takes over at the last time it was told about (or at `seconds` the
        // very first time), so the frame in progress is mixed in full.
        m_sinkBaseFrames = m_mixer->renderedFrames();
        if (m_lastSeconds > 0 && m_lastSeconds <= seconds) m_sinkBaseSeconds = m_lastSeconds;
        else m_sinkBaseSeconds = frameStart >= 0 && frameStart <= seconds ? frameStart : 0.0;
        // After a gap of over 60 s the base jumps to now, and nothing is mixed for the gap.
        if (seconds - m_sinkBaseSeconds > kMaxCatchUpSeconds) m_sinkBaseSeconds = seconds;
        m_rebase = false;
    }
    m_lastSeconds = seconds;
    // Counting from the base instead of adding up rounded steps prevents drift: at 90 frames per
    // second the targets are 533, 1067 and 1600, so the steps are 533, 534 and 533.
    int64_t target = m_sinkBaseFrames + int64_t(std::llround((seconds - m_sinkBaseSeconds) * kOutputSampleRate));
    int64_t todo = target - m_mixer->renderedFrames();
    if (todo > int64_t(kMaxCatchUpSeconds * kOutputSampleRate)) {
        m_sinkBaseFrames = m_mixer->renderedFrames();
        m_sinkBaseSeconds = seconds;
        return;
    }
    // If the clock stood still or went back, the count is zero or negative and nothing is mixed.
    advanceFrames(todo);
}

void AudioEngine::advanceFrames(int64_t frames) {
    if (m_device || frames <= 0) return;
    // The block holds interleaved stereo, so half its size is the most frames one pass can mix.
    const int64_t chunk = int64_t(m_block.size() / 2);
    while (frames > 0) {
        int n = int(std::min(frames, chunk));
        // Frame-locked: the streams hold what this mix needs before it runs.
        m_mixer->prepareStreams(n);
        m_mixer->render(m_block.data(), n);
        if (m_writer) {
            // Only the first failed write is logged; mixing carries on regardless.
            if (auto r = m_writer->write(m_block.data(), size_t(n)); !r && !m_recordFailed) {
                m_recordFailed = true;
                Log::error(r.error().message());
            }
        }
        frames -= n;
    }
    m_mixer->collect();
}

Result<void> AudioEngine::setAudioOut(const std::string& path) {
    (void)closeAudioOut();
    if (path.empty()) return {};
    auto w = AudioFileWriter::open(path, 2, kOutputSampleRate);
    if (!w) return w.error();
    m_writer = std::move(*w);
    m_recordWarned = m_recordFailed = false;
    m_record->overflow.store(false);
    // Switched on last, once the writer is open and the flags are reset.
    m_recordOn.store(true, std::memory_order_release);
    return {};
}

Result<void> AudioEngine::closeAudioOut() {
    if (!m_writer) return {};
    // Recording is switched off before the drain, and the drain needs the writer, so the writer is
    // moved out only afterwards.
    m_recordOn.store(false, std::memory_order_release);
    drainRecording();
    auto w = std::move(m_writer);
    auto r = w->finish();
    // A failed write was one error line already; the failed finish says the same again.
    if (!r && !m_recordFailed) Log::error(r.error().message());
    m_recordFailed = m_recordFailed || !r;
    return r;
}

void AudioEngine::drainRecording() {
    if (!m_writer) return;
    m_record->drain([&](const float* s, size_t n) {
        // The ring counts floats and the writer counts stereo frames, hence the half.
        if (auto r = m_writer->write(s, n / 2); !r && !m_recordFailed) {
            m_recordFailed = true;
            Log::error(r.error().message());
        }
    });
    // The exchange clears the flag on each drain, while the second flag limits the warning to one
    // per recording.
    if (m_record->overflow.exchange(false) && !m_recordWarned) {
        m_recordWarned = true;
        Log::warning("audio recording '" + m_writer->path() + "' fell behind: part of the sound is missing from it");
    }
}

// ---------------------------------------------------------------- per frame

void AudioEngine::update() {
    if (m_device && m_device->failed()) {
        Log::warning("audio device '" + m_device->name() + "' was lost: continuing without sound on the virtual sink");
        dropDevice();
    }
    drainRecording();
    m_mixer->collect();
}

// With 48000 frames mixed and 1024 still buffered in the device, taps end at frame 46976. The
// result is held at 0 or above for the first moments of output.
void AudioEngine::refreshTaps() {
    int64_t end = m_mixer->renderedFrames();
    if (m_device) end -= std::clamp<int64_t>(m_device->latencyFrames(), 0, kMaxLatency);
    m_tapEnd = std::max<int64_t>(end, 0);
    // Starts at 1 while cache entries start at 0, so a fresh entry always counts as stale.
    ++m_tapGen;
}

// ---------------------------------------------------------------- taps

const std::vector<float>& AudioEngine::samplesFor(int id, int channel, size_t n) {
    SourceTaps& t = m_taps[size_t(id)];
    int c = channel & 1;
    std::vector<float>& s = t.samples[c];
    // Returns the cached run if it is from this refresh and long enough. The buffer never shrinks,
    // so once a component has asked for 1024 samples, later refreshes read 1024 at once, even if
    // the first request is for 256.
    if (t.gen[c] != m_tapGen || s.size() < n) {
        size_t want = std::min(std::max(n, s.size()), size_t(Mixer::kMaxTapRead));
        s.resize(want);
        if (!m_mixer->readTap(id, c, m_tapEnd, s)) {
            static LogOnce once;
            if (once.first(this, id))
                Log::warning("audio taps of source " + std::to_string(id) +
                             " were overwritten before they were read (the frame stalled): they read as silence");
        }
        // Marked current even after a failed read, so the same request is not tried again until
        // the next refresh.
        t.gen[c] = m_tapGen;
    }
    return s;
}

void AudioEngine::outputData(int id, std::span<float> out, int channel) {
    if (id < 0 || id >= Mixer::kMaxSources || out.empty()) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    size_t n = std::min(out.size(), size_t(Mixer::kMaxTapRead));
    const std::vector<float>& s = samplesFor(id, channel, n);
    // The newest sample lands in the last element. A request beyond the longest tap read gets
    // zeros at the front.
    std::fill(out.begin(), out.end() - long(n), 0.0f);
    std::copy(s.end() - long(n), s.end(), out.end() - long(n));
}

void AudioEngine::spectrumData(int id, std::span<float> out, int channel) {
    if (id < 0 || id >= Mixer::kMaxSources || !isValidSpectrumSize(out.size())) {
        computeSpectrum({}, out); // zeros, and the size error once
        return;
    }
    // Finds the cache slot for this size: 512 bins are 2 to the power 9, so slot 3.
    int slot = 0;
    while ((size_t(kSpectrumMinBins) << slot) < out.size()) ++slot;
    SpectrumEntry& e = m_taps[size_t(id)].spectrum[channel & 1][size_t(slot)];
    if (e.gen != m_tapGen) {
        const std::vector<float>& s = samplesFor(id, channel, 2 * out.size());
        e.bins.resize(out.size());
        // The shared buffer may be longer than needed, so the transform takes only the newest
        // samples, two per bin.
        computeSpectrum(std::span<const float>(s).last(2 * out.size()), e.bins);
        e.gen = m_tapGen;
        ++m_spectrumCount;
    }
    std::copy(e.bins.begin(), e.bins.end(), out.begin());
}
