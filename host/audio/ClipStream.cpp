#include "host/audio/ClipStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/audio/Audio.h"
#include "host/audio/AudioClip.h"
#include "host/core/Log.h"

namespace {
constexpr int64_t kRingMask = ClipStream::kRingFrames - 1;
constexpr int64_t kSilencePiece = 4096; // frames of silence made at a time after a failure
// Reads open() makes for the first frames at most: one reaches them after a seek the
// decoder can make; a decoder that reads from the top is left to the producer.
constexpr int kFirstPieceTries = 2;
} // namespace

Result<std::shared_ptr<ClipStream>> ClipStream::open(const AudioClip& clip, int64_t startFrame) {
    auto reader = AudioFileReader::open(clip.path(), kOutputSampleRate, std::max<int64_t>(startFrame, 0));
    if (!reader) return reader.error();
    std::shared_ptr<ClipStream> s(new ClipStream);
    s->m_path = clip.path();
    s->m_name = clip.name();
    s->m_channels = std::clamp(clip.channels(), 1, 2);
    s->m_nominal = clip.samples();
    s->m_ring.reset(new float[size_t(kRingFrames) * size_t(s->m_channels)]);
    s->m_reader = std::move(*reader);
    s->m_prodPos = s->m_pos = std::max<int64_t>(startFrame, 0);
    s->m_passExact = s->m_prodPos == 0;
    {
        std::lock_guard lock(s->m_produce);
        for (int i = 0; i < kFirstPieceTries && s->m_written == 0; ++i)
            if (!s->step()) break;
    }
    return s;
}

ClipStream::~ClipStream() = default;

// ---------------------------------------------------------------- producer

int64_t ClipStream::room() const { return kRingFrames - int64_t(m_written - m_tail.load(std::memory_order_acquire)); }

int64_t ClipStream::buffered() const {
    return int64_t(m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire));
}

void ClipStream::pushReady() {
    const size_t ch = size_t(m_channels);
    size_t left = (m_ready.size() - m_readyAt) / ch;
    size_t n = std::min<size_t>(left, size_t(std::max<int64_t>(room(), 0)));
    const float* src = m_ready.data() + m_readyAt;
    for (size_t done = 0; done < n;) {
        size_t idx = size_t(int64_t(m_written + done) & kRingMask);
        size_t k = std::min(n - done, size_t(kRingFrames) - idx);
        std::memcpy(m_ring.get() + idx * ch, src + done * ch, k * ch * sizeof(float));
        done += k;
    }
    m_readyAt += n * ch;
    m_written += n;
    // Publishing the count releases the frames just copied.
    m_head.store(m_written, std::memory_order_release);
}

void ClipStream::warn(Kind kind, std::string text) {
    // Written once, before its marker: the main thread reads it after the consumer has
    // passed the marker.
    m_texts[kind] = std::move(text);
    Marker m;
    m.seq = m_written + (m_ready.size() - m_readyAt) / size_t(m_channels);
    m.kind = kind;
    (void)m_markers.push(m);
}

void ClipStream::fail(const std::string& why) {
    if (!m_failWarned) {
        m_failWarned = true;
        warn(kFailed, why + " (the rest of the song plays as silence)");
    }
    m_reader.reset();
    m_silence = std::max<int64_t>(m_nominal - m_prodPos, 0);
    m_passDone = true;
    m_passExact = false;
}

bool ClipStream::step() {
    // What was decoded before goes in first, in order.
    if (m_readyAt < m_ready.size()) {
        pushReady();
        if (m_readyAt < m_ready.size()) return false;
    }
    if (room() <= 0) return false;
    m_ready.clear();
    m_readyAt = 0;
    if (m_silence > 0) {
        int64_t n = std::min(m_silence, kSilencePiece);
        m_ready.assign(size_t(n) * size_t(m_channels), 0.0f);
        m_silence -= n;
        m_prodPos += n;
        pushReady();
        return true;
    }
    if (m_passDone) {
        // The end of the clip, then the clip again from its first frame.
        Marker end;
        end.seq = m_written;
        end.kind = kEnd;
        end.length = m_prodPos;
        end.exact = m_passExact;
        if (!m_markers.push(end)) return false;
        m_passDone = false;
        m_prodPos = 0;
        m_passExact = true;
        auto reader = AudioFileReader::open(m_path, kOutputSampleRate, 0);
        if (!reader) {
            fail(reader.error().message());
            return true;
        }
        m_reader = std::move(*reader);
        return true;
    }
    if (!m_reader) {
        fail(m_path + ": cannot read the audio file");
        return true;
    }
    m_decoded.clear();
    auto more = m_reader->read(m_decoded);
    const int fileCh = m_reader->info().channels;
    const size_t frames = m_decoded.size() / size_t(fileCh);
    if (fileCh > 2) {
        m_ready.resize(frames * 2);
        foldToStereo(m_decoded.data(), frames, fileCh, m_ready.data());
    } else {
        m_ready.swap(m_decoded);
    }
    m_prodPos += int64_t(frames);
    if (!more) {
        fail(more.error().message());
    } else if (!*more) {
        m_passDone = true;
        if (!m_cleanWarned) {
            m_cleanWarned = true;
            if (auto text = m_reader->cleanedReport(); !text.empty()) warn(kCleaned, std::move(text));
        }
        m_reader.reset();
    }
    pushReady();
    return true;
}

bool ClipStream::fillSome() {
    std::unique_lock lock(m_produce, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    return step();
}

void ClipStream::ensure(int64_t frames) {
    // One frame more than asked: the decoder has then passed any end of the clip among
    // them, so the consumer sees its marker in this mix and not, by chance, the next.
    frames = std::min(frames + 1, kRingFrames);
    std::lock_guard lock(m_produce);
    while (buffered() < frames)
        if (!step()) break;
}

// ---------------------------------------------------------------- consumer

int ClipStream::transfer(float* dst, int frames, bool loop, Played& out) {
    const size_t ch = size_t(m_channels);
    int done = 0;
    while (done < frames) {
        // The count first, then the markers: every marker below the count is visible.
        const uint64_t head = m_head.load(std::memory_order_acquire);
        if (!m_haveMarker) m_haveMarker = m_markers.pop(m_marker);
        if (m_haveMarker && m_marker.seq == m_read) {
            m_haveMarker = false;
            if (m_marker.kind != kEnd) {
                m_reached.fetch_or(1u << m_marker.kind, std::memory_order_release);
                continue;
            }
            if (m_marker.exact) out.length = m_marker.length;
            if (!loop) {
                out.ended = true;
                break;
            }
            m_pos = 0;
            continue;
        }
        uint64_t avail = head - m_read;
        if (m_haveMarker) avail = std::min<uint64_t>(avail, m_marker.seq - m_read);
        if (avail == 0) break;
        const int k = int(std::min<uint64_t>(avail, uint64_t(frames - done)));
        if (dst) {
            for (int j = 0; j < k;) {
                size_t idx = size_t(int64_t(m_read + uint64_t(j)) & kRingMask);
                size_t n = std::min(size_t(k - j), size_t(kRingFrames) - idx);
                std::memcpy(dst + size_t(done + j) * ch, m_ring.get() + idx * ch, n * ch * sizeof(float));
                j += int(n);
            }
        }
        m_read += uint64_t(k);
        m_pos += k;
        done += k;
        // Frees the frames for the producer (after they were copied).
        m_tail.store(m_read, std::memory_order_release);
    }
    // A clip that does not loop ends with its last frame, not at the next read; a
    // looping one wraps at the next read (its position reads as the end until then), as
    // a clip held whole does.
    // (A marker at the last frame read is certain to be visible once a frame after it
    // is, which ensure() provides on a frame-locked output.)
    while (!out.ended) {
        if (!m_haveMarker) m_haveMarker = m_markers.pop(m_marker);
        if (!m_haveMarker || m_marker.seq != m_read) break;
        if (m_marker.kind == kEnd) {
            if (loop) break;
            m_haveMarker = false;
            if (m_marker.exact) out.length = m_marker.length;
            out.ended = true;
            break;
        }
        m_haveMarker = false;
        m_reached.fetch_or(1u << m_marker.kind, std::memory_order_release);
    }
    return done;
}

ClipStream::Played ClipStream::play(float* dst, int frames, bool loop) {
    Played out;
    if (m_owed > 0) {
        // Skip what was played as silence while the decoder was late.
        int64_t skip = std::min<int64_t>(m_owed, int64_t(1) << 30);
        int got = transfer(nullptr, int(skip), loop, out);
        m_owed -= got;
        if (out.ended) {
            m_owed = 0;
            return out;
        }
    }
    if (m_owed == 0) out.frames = transfer(dst, frames, loop, out);
    if (!out.ended && out.frames < frames) {
        int64_t late = frames - out.frames;
        m_owed += late;
        m_skipped.fetch_add(late, std::memory_order_relaxed);
    }
    return out;
}

// ---------------------------------------------------------------- main thread

std::vector<std::string> ClipStream::takeWarnings() {
    std::vector<std::string> out;
    const uint32_t reached = m_reached.load(std::memory_order_acquire);
    for (Kind k : {kFailed, kCleaned}) {
        const uint32_t bit = 1u << k;
        if ((reached & bit) && !(m_told & bit)) {
            m_told |= bit;
            out.push_back(m_texts[k]);
        }
    }
    if (!m_toldLate && m_skipped.load(std::memory_order_relaxed) > 0) {
        m_toldLate = true;
        out.push_back("audio clip '" + m_name +
                      "': the decoder fell behind the output; a moment of the song was skipped");
    }
    return out;
}

// ---------------------------------------------------------------- worker

ClipStreamWorker::~ClipStreamWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ClipStreamWorker::add(const std::shared_ptr<ClipStream>& stream) {
    {
        std::lock_guard lock(m_mutex);
        m_streams.push_back(stream);
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void ClipStreamWorker::remove(const ClipStream* stream) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_streams, [&](const auto& s) { return s.get() == stream; });
}

void ClipStreamWorker::run() {
    std::vector<std::shared_ptr<ClipStream>> streams;
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // Nothing streams: sleep until a stream comes (or the mixer goes).
        m_wake.wait(lock, [&] { return m_quit || !m_streams.empty(); });
        if (m_quit) break;
        streams = m_streams;
        lock.unlock();
        bool busy = false;
        for (auto& s : streams) busy |= s->fillSome();
        // The last reference may be this one: the stream closes here, off the main thread.
        streams.clear();
        lock.lock();
        // A full ring drains at the output rate: looking again every few milliseconds
        // keeps it nearly full.
        if (!busy) m_wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}
