#include "host/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/audio/AudioClip.h"
#include "host/core/Log.h"

namespace {
constexpr uint32_t kMainActive = 1, kShotActive = 2, kPaused = 4;
constexpr int kRampFrames = 256; // ~5 ms: no click when a gain or mute changes
constexpr int64_t kTapMask = Mixer::kTapFrames - 1;

// k frames of `src` (mono or stereo, interleaved) scaled by g onto the stereo block d:
// written over it or added to it.
inline void mixScaled(float* d, const float* src, int k, int ch, float g, bool write) {
    if (ch == 2) {
        if (write)
            for (int j = 0; j < 2 * k; ++j) d[j] = g * src[j];
        else
            for (int j = 0; j < 2 * k; ++j) d[j] += g * src[j];
    } else {
        if (write)
            for (int j = 0; j < k; ++j) d[2 * j] = d[2 * j + 1] = g * src[j];
        else
            for (int j = 0; j < k; ++j) {
                float x = g * src[j];
                d[2 * j] += x;
                d[2 * j + 1] += x;
            }
    }
}
} // namespace

Mixer::Mixer()
    : m_model(kMaxSources), m_live(kMaxSources), m_scratch(new float[size_t(kBlock) * 4]()),
      m_pub(new Published[kMaxSources]) {
    m_backlog.reserve(256);
    m_releaseBacklog.reserve(kMaxSources * (kMaxOneShots + 1));
    m_fileBacklog.reserve(kMaxSources * (kMaxOneShots + 1) + kMaxSources);
}

Mixer::~Mixer() = default;

// ---------------------------------------------------------------- main thread

void Mixer::send(Command c) {
    c.seq = ++m_seq;
    if (c.slot >= 0 && c.slot < kMaxSources) m_model[size_t(c.slot)].lastSeq = c.seq;
    // Order matters: once anything waits in the backlog, everything after it waits too.
    if (!m_backlog.empty() || !m_commands.push(c)) m_backlog.push_back(c);
}

void Mixer::retain(const std::shared_ptr<const AudioClip>& clip) {
    auto& e = m_retained[clip.get()];
    if (!e.first) e.first = clip;
    ++e.second;
}

ClipStream* Mixer::openStream(const AudioClip& clip, int64_t frame) {
    if (!clip.streamed() || clip.empty()) return nullptr;
    auto s = ClipStream::open(clip, frame);
    if (!s) {
        clip.markUnplayable(s.error().message());
        return nullptr;
    }
    ClipStream* raw = s->get();
    m_files.emplace(raw, *s);
    m_worker.add(*s);
    return raw;
}

void Mixer::prepareStreams(int frames) {
    for (auto& [raw, s] : m_files) s->ensure(frames);
}

void Mixer::collect() {
    const AudioClip* c = nullptr;
    while (m_released.pop(c)) {
        auto it = m_retained.find(c);
        if (it != m_retained.end() && --it->second.second <= 0) m_retained.erase(it);
    }
    // What the streams' voices ran into, then the streams they are done with.
    for (auto& [raw, s] : m_files)
        for (auto& text : s->takeWarnings())
            if (m_told.insert(text).second) Log::warning(text);
    ClipStream* f = nullptr;
    while (m_releasedFiles.pop(f)) {
        auto it = m_files.find(f);
        if (it == m_files.end()) continue;
        for (auto& text : it->second->takeWarnings())
            if (m_told.insert(text).second) Log::warning(text);
        m_worker.remove(f);
        m_files.erase(it);
    }
    size_t sent = 0;
    while (sent < m_backlog.size() && m_commands.push(m_backlog[sent])) ++sent;
    m_backlog.erase(m_backlog.begin(), m_backlog.begin() + long(sent));
    uint64_t applied = m_appliedSeq.load(std::memory_order_acquire);
    std::erase_if(m_tapGraveyard, [&](const auto& e) { return e.first <= applied; });
}

Mixer::Model& Mixer::snapshot(int id) {
    Model& m = m_model[size_t(id)];
    if (!pendingFor(id)) {
        uint32_t f = m_pub[id].flags.load(std::memory_order_acquire);
        m.mainActive = (f & kMainActive) != 0;
        m.shots = (f & kShotActive) != 0;
        m.paused = (f & kPaused) != 0;
        m.pos = m_pub[id].pos.load(std::memory_order_acquire);
    }
    return m;
}

int Mixer::createSource() {
    for (int i = 0; i < kMaxSources; ++i) {
        Model& m = m_model[size_t(i)];
        if (m.used) continue;
        m = Model{};
        m.used = true;
        m.tap.reset(new float[size_t(kTapFrames) * 2]());
        Command c;
        c.op = Op::Attach;
        c.slot = i;
        c.tap = m.tap.get();
        send(c);
        return i;
    }
    return -1;
}

void Mixer::destroySource(int id) {
    if (!valid(id)) return;
    Model& m = m_model[size_t(id)];
    send(Command{Op::Detach, id});
    m_tapGraveyard.emplace_back(m_seq, std::move(m.tap));
    m.mainClip.reset();
    m.used = false;
}

void Mixer::play(int id, const std::shared_ptr<const AudioClip>& clip, int64_t startFrame, int64_t delayFrames) {
    if (!valid(id)) return;
    Model& m = snapshot(id);
    Command c{Op::Play, id};
    c.a = std::max<int64_t>(startFrame, 0);
    c.b = std::max<int64_t>(delayFrames, 0);
    if (clip) {
        c.file = openStream(*clip, c.a);
        retain(clip);
        c.clip = clip.get();
    }
    // Kept for seeks, which open a new stream of it (holds no samples, so it may be kept).
    m.mainClip = clip && clip->streamed() ? clip : nullptr;
    m.mainActive = clip && !clip->empty();
    m.paused = false;
    m.pos = c.a;
    send(c);
}

void Mixer::pause(int id) {
    if (!valid(id)) return;
    snapshot(id).paused = true;
    send(Command{Op::Pause, id});
}

void Mixer::unpause(int id) {
    if (!valid(id)) return;
    snapshot(id).paused = false;
    send(Command{Op::Unpause, id});
}

void Mixer::stop(int id) {
    if (!valid(id)) return;
    Model& m = snapshot(id);
    m.mainActive = m.shots = m.paused = false;
    m.pos = 0;
    m.mainClip.reset();
    send(Command{Op::Stop, id});
}

void Mixer::seek(int id, int64_t frame) {
    if (!valid(id)) return;
    Model& m = snapshot(id);
    m.pos = std::max<int64_t>(frame, 0);
    Command c{Op::Seek, id};
    c.a = m.pos;
    // A streamed clip seeks by a stream that starts there (opened here, so the mixer
    // thread only swaps it in).
    if (m.mainClip && m.mainClip->streamed()) {
        int64_t len = m.mainClip->samples();
        if (len > 0 && c.a >= len) c.a = len; // the end: the voice ends, or wraps when looping
        c.file = openStream(*m.mainClip, c.a);
        if (!c.file) return;
    }
    send(c);
}

void Mixer::playOneShot(int id, const std::shared_ptr<const AudioClip>& clip, float scale) {
    if (!valid(id) || !clip) return;
    Model& m = snapshot(id);
    Command c{Op::OneShot, id};
    c.file = openStream(*clip, 0);
    if (!clip->empty()) m.shots = true;
    retain(clip);
    c.clip = clip.get();
    c.f = std::isfinite(scale) ? scale : 0.0f;
    send(c);
}

void Mixer::setGain(int id, float gain) {
    if (!valid(id)) return;
    Command c{Op::Gain, id};
    c.f = std::isfinite(gain) ? std::max(gain, 0.0f) : 0.0f;
    // Gain and loop do not change what the state queries answer: keep lastSeq, so a
    // per-frame update does not make every query fall back to the model.
    uint64_t keep = m_model[size_t(id)].lastSeq;
    send(c);
    m_model[size_t(id)].lastSeq = keep;
}

void Mixer::setLoop(int id, bool loop) {
    if (!valid(id)) return;
    Command c{Op::Loop, id};
    c.a = loop ? 1 : 0;
    uint64_t keep = m_model[size_t(id)].lastSeq;
    send(c);
    m_model[size_t(id)].lastSeq = keep;
}

bool Mixer::pendingFor(int id) const {
    return m_model[size_t(id)].lastSeq > m_pub[id].applied.load(std::memory_order_acquire);
}

bool Mixer::isPlaying(int id) const {
    if (!valid(id)) return false;
    if (pendingFor(id)) {
        const Model& m = m_model[size_t(id)];
        return (m.mainActive || m.shots) && !m.paused;
    }
    uint32_t f = m_pub[id].flags.load(std::memory_order_acquire);
    return (f & (kMainActive | kShotActive)) != 0 && !(f & kPaused);
}

bool Mixer::isPaused(int id) const {
    if (!valid(id)) return false;
    if (pendingFor(id)) return m_model[size_t(id)].paused;
    return (m_pub[id].flags.load(std::memory_order_acquire) & kPaused) != 0;
}

bool Mixer::mainVoiceActive(int id) const {
    if (!valid(id)) return false;
    if (pendingFor(id)) return m_model[size_t(id)].mainActive;
    return (m_pub[id].flags.load(std::memory_order_acquire) & kMainActive) != 0;
}

int64_t Mixer::position(int id) const {
    if (!valid(id)) return 0;
    if (pendingFor(id)) return m_model[size_t(id)].pos;
    return m_pub[id].pos.load(std::memory_order_acquire);
}

bool Mixer::readTap(int id, int channel, int64_t end, std::span<float> out) const {
    std::fill(out.begin(), out.end(), 0.0f);
    if (!valid(id) || out.empty()) return true;
    const int64_t n = int64_t(std::min<size_t>(out.size(), size_t(kMaxTapRead)));
    const int64_t rendered = renderedFrames();
    end = std::min(end, rendered);
    const int64_t attach = m_pub[id].attachFrame.load(std::memory_order_acquire);
    const float* ring = m_model[size_t(id)].tap.get() + size_t(channel & 1) * size_t(kTapFrames);
    const int64_t first = std::max(end - n, attach);
    float* dst = out.data() + (out.size() - size_t(n));
    for (int64_t f = first; f < end;) {
        int64_t idx = f & kTapMask;
        int64_t k = std::min(end - f, kTapFrames - idx);
        std::memcpy(dst + (f - (end - n)), ring + idx, size_t(k) * sizeof(float));
        f += k;
    }
    // Tell the mixer thread how far the reads have come (orders its later writes after
    // these reads), then check that it did not lap the window while it was copied.
    m_readMark.store(end, std::memory_order_release);
    if (renderedFrames() - first > kTapFrames - kBlock) {
        std::fill(out.begin(), out.end(), 0.0f);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- mixer thread

void Mixer::release(const AudioClip* clip) {
    if (!clip) return;
    if (!m_releaseBacklog.empty() || !m_released.push(clip)) {
        // Capacity is reserved up front for every voice, so this never allocates.
        if (m_releaseBacklog.size() < m_releaseBacklog.capacity()) m_releaseBacklog.push_back(clip);
    }
}

void Mixer::releaseFile(ClipStream* file) {
    if (!file) return;
    if (!m_fileBacklog.empty() || !m_releasedFiles.push(file)) {
        if (m_fileBacklog.size() < m_fileBacklog.capacity()) m_fileBacklog.push_back(file);
    }
}

void Mixer::release(Voice& v) {
    release(v.clip);
    releaseFile(v.file);
    v = Voice{};
}

void Mixer::apply(const Command& c) {
    Live& s = m_live[size_t(c.slot)];
    switch (c.op) {
    case Op::Attach:
        s = Live{};
        s.attached = true;
        s.applied = c.seq;
        s.tap = c.tap;
        s.silentRun = kTapFrames; // the ring starts zeroed
        m_pub[c.slot].attachFrame.store(m_rendered.load(std::memory_order_relaxed), std::memory_order_release);
        break;
    case Op::Detach:
        release(s.main);
        for (auto& v : s.shots) release(v);
        s = Live{};
        break;
    case Op::Play:
        release(s.main);
        s.main = Voice{c.clip, c.a, c.b, 1.0f, c.clip != nullptr, c.file};
        if (c.file) {
            // Streamed: the stream starts where asked and knows the clip's end.
        } else if (c.clip && c.clip->stream()) {
            s.main.pos = 0; // a feed plays what has arrived; its writer decides what that is
        } else if (c.clip && c.a >= c.clip->samples()) {
            // Starting at or past the end: a looping clip wraps, any other plays nothing.
            if (s.loop && c.clip->samples() > 0) {
                s.main.pos = c.a % c.clip->samples();
            } else {
                release(c.clip);
                s.main = Voice{};
            }
        }
        s.paused = false;
        break;
    case Op::Pause: s.paused = true; break;
    case Op::Unpause: s.paused = false; break;
    case Op::Stop:
        release(s.main);
        for (auto& v : s.shots) release(v);
        s.paused = false;
        break;
    case Op::Seek:
        if (c.file) {
            // A stream that starts at the new place replaces the voice's; a voice that
            // ended in the meantime has nothing to seek.
            if (s.main.active && s.main.file) {
                releaseFile(s.main.file);
                s.main.file = c.file;
                s.main.pos = c.a;
            } else {
                releaseFile(c.file);
            }
            break;
        }
        if (s.main.file) break; // a streamed voice seeks by a new stream only
        if (s.main.clip && s.main.clip->stream()) break; // a live feed has no position to seek
        s.main.pos = c.a;
        if (s.main.clip) {
            int64_t len = s.main.clip->samples();
            if (s.main.pos >= len) s.main.pos = s.loop && len > 0 ? s.main.pos % len : len;
        }
        break;
    case Op::OneShot: {
        int pick = 0;
        for (int i = 0; i < kMaxOneShots; ++i) {
            if (!s.shots[i].active) {
                pick = i;
                break;
            }
            if (s.oneShotOrder[i] < s.oneShotOrder[pick]) pick = i;
        }
        release(s.shots[pick]);
        s.shots[pick] = Voice{c.clip, 0, 0, c.f, true, c.file};
        s.oneShotOrder[pick] = ++m_oneShotCounter;
        break;
    }
    case Op::Gain: s.gain = c.f; break;
    case Op::Loop: s.loop = c.a != 0; break;
    }
}

// Writes (first voice of a slot) or adds the voice's next `frames` stereo frames into
// dst; what the voice does not cover is zeroed when writing. False once it has ended.
bool Mixer::renderVoice(Voice& v, bool loop, float* dst, int frames, bool write) {
    int i = 0;
    auto silence = [&](int from, int to) {
        if (write && to > from) std::memset(dst + size_t(from) * 2, 0, size_t(to - from) * 2 * sizeof(float));
    };
    if (!v.active || !v.clip) {
        silence(0, frames);
        return false;
    }
    if (v.delay > 0) {
        int64_t skip = std::min<int64_t>(v.delay, frames);
        v.delay -= skip;
        i = int(skip);
        silence(0, i);
    }
    if (v.file) return renderFileVoice(v, loop, dst, i, frames, write);
    const int ch = v.clip->channels();
    const float g = v.scale;
    if (AudioStream* stream = v.clip->stream()) {
        // A live feed: whatever has arrived, silence for the rest; it never ends.
        float* d = dst + size_t(i) * 2;
        int want = frames - i;
        float tmp[2 * kBlock];
        int got = int(stream->read(tmp, size_t(want)));
        for (int j = 0; j < got; ++j) {
            float l = g * tmp[size_t(j) * size_t(ch)], r = g * tmp[size_t(j) * size_t(ch) + size_t(ch - 1)];
            if (write) {
                d[2 * j] = l;
                d[2 * j + 1] = r;
            } else {
                d[2 * j] += l;
                d[2 * j + 1] += r;
            }
        }
        silence(i + got, frames);
        v.pos += want;
        return true;
    }
    const int64_t len = v.clip->samples();
    const float* data = v.clip->data().data();
    while (i < frames) {
        int64_t avail = len - v.pos;
        if (avail <= 0) {
            if (loop && len > 0) {
                v.pos = 0;
                continue;
            }
            silence(i, frames);
            v.active = false;
            v.pos = 0;
            return false;
        }
        int k = int(std::min<int64_t>(avail, frames - i));
        float* d = dst + size_t(i) * 2;
        const float* src = data + size_t(v.pos) * size_t(ch);
        mixScaled(d, src, k, ch, g, write);
        v.pos += k;
        i += k;
    }
    if (v.pos >= len && !loop) {
        v.active = false;
        v.pos = 0;
        return false;
    }
    return true;
}

// The part of renderVoice for a streamed clip: frames [i, frames) of dst from its ring.
bool Mixer::renderFileVoice(Voice& v, bool loop, float* dst, int i, int frames, bool write) {
    ClipStream& file = *v.file;
    const int ch = file.channels();
    const float g = v.scale;
    float tmp[2 * kBlock];
    float* d = dst + size_t(i) * 2;
    const ClipStream::Played p = file.play(tmp, frames - i, loop);
    if (p.length >= 0) v.clip->noteLength(p.length);
    const int k = p.frames;
    mixScaled(d, tmp, k, ch, g, write);
    if (write && i + k < frames) std::memset(dst + size_t(i + k) * 2, 0, size_t(frames - i - k) * 2 * sizeof(float));
    if (p.ended) {
        v.active = false;
        v.pos = 0;
        return false;
    }
    v.pos = file.position();
    return true;
}

void Mixer::renderSlot(Live& s, float* out, float* scratch, int frames, int64_t frame0) {
    bool sounding = !s.paused && (s.main.active || [&] {
        for (auto& v : s.shots)
            if (v.active) return true;
        return false;
    }());
    if (!sounding) {
        // Silence goes into the tap too, so a stopped source reads zeros; once the whole
        // ring is zero there is nothing left to write.
        if (s.silentRun < kTapFrames) {
            for (int c = 0; c < 2; ++c) {
                float* ring = s.tap + size_t(c) * kTapFrames;
                for (int64_t f = frame0; f < frame0 + frames;) {
                    int64_t idx = f & kTapMask;
                    int64_t k = std::min<int64_t>(frame0 + frames - f, kTapFrames - idx);
                    std::memset(ring + idx, 0, size_t(k) * sizeof(float));
                    f += k;
                }
            }
        }
        s.silentRun += frames;
        s.curGain = s.gain;
        return;
    }
    s.silentRun = 0;
    // A live feed that is not monitored (a microphone, or a file standing in for one)
    // reaches the taps but not the output: its voices are mixed into a second buffer that
    // only the taps add in, whether the feed plays as the main voice or as a one-shot.
    auto unheard = [](const Voice& v) { return v.clip && v.clip->stream() && !v.clip->stream()->monitored(); };
    float* tapOnly = scratch + size_t(kBlock) * 2;
    bool written = false, tapWritten = false;
    auto render = [&](Voice& v, bool loop) {
        const bool hidden = unheard(v);
        bool& w = hidden ? tapWritten : written;
        bool alive = renderVoice(v, loop, hidden ? tapOnly : scratch, frames, !w);
        w = true;
        return alive;
    };
    if (s.main.active) {
        const AudioClip* before = s.main.clip;
        if (!render(s.main, s.loop)) {
            release(before);
            releaseFile(s.main.file);
            s.main.clip = nullptr;
            s.main.file = nullptr;
        }
    }
    for (auto& v : s.shots) {
        if (!v.active) continue;
        if (!render(v, false)) release(v);
    }
    if (!written) std::memset(scratch, 0, size_t(frames) * 2 * sizeof(float));
    // One pass: the tap gets what the source played (before its gain, one ring per
    // channel) and the output gets the heard part times the gain, ramped for a few
    // milliseconds after a change so it does not click.
    const float slotGain = s.gain;
    const bool ramping = s.curGain != slotGain;
    const float g0 = s.curGain, target = slotGain;
    const float step = (target - g0) / float(kRampFrames);
    float* ringL = s.tap;
    float* ringR = s.tap + kTapFrames;
    for (int64_t f = frame0; f < frame0 + frames;) {
        const int64_t idx = f & kTapMask;
        const int off = int(f - frame0);
        const int k = int(std::min<int64_t>(frame0 + frames - f, kTapFrames - idx));
        const float* src = scratch + size_t(off) * 2;
        const float* hid = tapWritten ? tapOnly + size_t(off) * 2 : nullptr;
        float* o = out + size_t(off) * 2;
        float* l = ringL + idx;
        float* r = ringR + idx;
        if (hid)
            for (int i = 0; i < k; ++i) {
                l[i] = src[2 * i] + hid[2 * i];
                r[i] = src[2 * i + 1] + hid[2 * i + 1];
            }
        else
            for (int i = 0; i < k; ++i) {
                l[i] = src[2 * i];
                r[i] = src[2 * i + 1];
            }
        int j = 0;
        if (ramping)
            for (; j < k && off + j < kRampFrames; ++j) {
                float g = g0 + step * float(off + j + 1);
                o[2 * j] += src[2 * j] * g;
                o[2 * j + 1] += src[2 * j + 1] * g;
            }
        for (; j < k; ++j) {
            o[2 * j] += src[2 * j] * target;
            o[2 * j + 1] += src[2 * j + 1] * target;
        }
        f += k;
    }
    if (ramping) s.curGain = frames >= kRampFrames ? target : g0 + step * float(frames);
}

void Mixer::render(float* out, int frames) {
    // The reader's progress mark: acquiring it orders this block's ring writes after
    // every tap read the main thread has finished.
    (void)m_readMark.load(std::memory_order_acquire);
    for (size_t i = 0; i < m_releaseBacklog.size();) {
        if (!m_released.push(m_releaseBacklog[i])) break;
        m_releaseBacklog.erase(m_releaseBacklog.begin() + long(i));
    }
    while (!m_fileBacklog.empty() && m_releasedFiles.push(m_fileBacklog.front()))
        m_fileBacklog.erase(m_fileBacklog.begin());
    Command c;
    uint64_t lastSeq = 0;
    while (m_commands.pop(c)) {
        apply(c);
        lastSeq = c.seq;
        m_live[size_t(c.slot)].applied = c.seq;
        if (c.op == Op::Detach) m_pub[c.slot].applied.store(c.seq, std::memory_order_release);
    }

    std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
    int64_t frame0 = m_rendered.load(std::memory_order_relaxed);
    for (int done = 0; done < frames;) {
        int n = std::min(kBlock, frames - done);
        for (auto& s : m_live)
            if (s.attached) renderSlot(s, out + size_t(done) * 2, m_scratch.get(), n, frame0 + done);
        done += n;
    }

    // The listener's volume: at 1 the samples are untouched; a change ramps over
    // kRampFrames, so no click.
    const float master = m_masterTarget.load(std::memory_order_relaxed);
    if (master != 1.0f || m_masterGain != 1.0f) {
        const float g0 = m_masterGain, step = (master - g0) / float(kRampFrames);
        for (int f = 0; f < frames; ++f) {
            float g = f < kRampFrames ? g0 + step * float(f + 1) : master;
            out[2 * f] *= g;
            out[2 * f + 1] *= g;
        }
        m_masterGain = frames >= kRampFrames ? master : g0 + step * float(frames);
    }

    for (int i = 0; i < kMaxSources; ++i) {
        const Live& s = m_live[size_t(i)];
        if (!s.attached) continue;
        bool shot = false;
        for (auto& v : s.shots) shot |= v.active;
        uint32_t flags = (s.main.active ? kMainActive : 0) | (shot ? kShotActive : 0) | (s.paused ? kPaused : 0);
        m_pub[i].pos.store(s.main.pos, std::memory_order_relaxed);
        m_pub[i].flags.store(flags, std::memory_order_relaxed);
        // Released after the state, so a reader that sees the sequence sees the state.
        m_pub[i].applied.store(s.applied, std::memory_order_release);
    }
    // Publishing the clock releases the ring samples written above.
    m_rendered.store(frame0 + frames, std::memory_order_release);
    if (lastSeq) m_appliedSeq.store(lastSeq, std::memory_order_release);
}
