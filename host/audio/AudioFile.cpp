// Decoding through libsndfile (Ogg Opus through OggOpus.cpp), resampling through
// libsamplerate, writing through libsndfile. These libraries stay behind this file and
// its helpers in host/audio: nothing else in the tree sees them.
#include "host/audio/AudioFile.h"

#include "host/audio/OggOpus.h"
#include "host/audio/Resampler.h"
#include "host/core/Log.h"
#include "host/core/OutputFile.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

namespace {

// Ratios the polyphase filter cannot take (huge prime factors) go through libsamplerate's
// sinc converter; MEDIUM keeps the passband flat to about 20 kHz with 120 dB rejection.
constexpr int kResamplerQuality = SRC_SINC_MEDIUM_QUALITY;
constexpr sf_count_t kReadFrames = 16384;

struct SndFileCloser {
    void operator()(SNDFILE* f) const {
        if (f) sf_close(f);
    }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

struct MemoryFile {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t pos = 0;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
    sf_count_t p = base + offset;
    if (p < 0 || p > m->size) return -1;
    m->pos = p;
    return p;
}
sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t n = std::clamp<sf_count_t>(m->size - m->pos, 0, count);
    if (n > 0) std::memcpy(ptr, m->data + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

std::string formatName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: case SF_FORMAT_RF64: return "wav";
    case SF_FORMAT_AIFF: return "aiff";
    case SF_FORMAT_FLAC: return "flac";
    case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "opus" : "ogg";
    case SF_FORMAT_MPEG: return "mp3";
    default: return "other";
    }
}

// Lossless containers state their frame count exactly, so a shortfall means the file was
// cut. Compressed streams only estimate it from their last page or frame headers.
bool frameCountIsExact(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_OGG: case SF_FORMAT_MPEG: return false;
    default: return true;
    }
}

std::string openErrorText(int code) {
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT: return "unsupported or unrecognised audio format";
    case SF_ERR_MALFORMED_FILE: return "malformed or truncated audio header";
    case SF_ERR_UNSUPPORTED_ENCODING: return "unsupported audio encoding";
    default: return std::string("unsupported or unreadable audio file (") + sf_error_number(code) + ")";
    }
}

// Leading bytes of the containers the decoder reads. Anything else is refused before the
// decoder sees it: handed unknown bytes, libsndfile falls back to hunting for MPEG frames,
// and that decoder prints its own complaints to stderr.
bool looksLikeAudio(const unsigned char* h, size_t n) {
    auto is = [&](const char* tag) { return n >= 4 && std::memcmp(h, tag, 4) == 0; };
    if (is("RIFF") || is("RIFX") || is("RF64") || is("FORM") || is("fLaC") || is("OggS") || is("caff") ||
        is(".snd") || is("riff") || is("NIST"))
        return true;
    if (n >= 3 && std::memcmp(h, "ID3", 3) == 0) return true;
    if (n >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0) return true; // MPEG audio frame sync
    return false;
}

bool fileLooksLikeAudio(const std::string& path) {
    unsigned char h[4] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true; // let the decoder report why it cannot read it
    size_t n = std::fread(h, 1, 4, f);
    std::fclose(f);
    return looksLikeAudio(h, n);
}

// Checks the path before handing it to the decoder, so "missing", "a folder" and
// "empty" get their own words instead of the decoder's generic failure.
Result<void> checkReadable(const std::string& path) {
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st))
        return makeError(path, "cannot read audio file: no such file");
    if (std::filesystem::is_directory(st)) return makeError(path, "cannot read audio file: it is a folder");
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return makeError(path, "cannot read audio file: " + ec.message());
    if (size == 0) return makeError(path, "zero-length audio file");
    return {};
}

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// libsndfile quietly shortens a RIFF/WAVE file whose data chunk runs past the end of the
// file (a cut download, a copy that stopped), so the cut is found here by walking the
// chunk headers: true when the data chunk declares more bytes than the file holds.
// `readAt(offset, buf, n)` returns the bytes read.
template <class ReadAt> bool riffDataChunkIsCut(ReadAt readAt, uint64_t fileSize) {
    unsigned char h[12];
    if (readAt(0, h, 12) != 12) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
    uint64_t pos = 12;
    for (int guard = 0; guard < 4096 && pos + 8 <= fileSize; ++guard) {
        unsigned char c[8];
        if (readAt(pos, c, 8) != 8) return false;
        uint32_t size = le32(c + 4);
        if (std::memcmp(c, "data", 4) == 0) {
            // 0 and 0xFFFFFFFF mark streamed files whose writer never came back to fill
            // in the size: those cannot be judged.
            if (size == 0 || size == 0xFFFFFFFFu) return false;
            return pos + 8 + uint64_t(size) > fileSize;
        }
        pos += 8 + uint64_t(size) + (size & 1u);
    }
    return false;
}

bool riffFileIsCut(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    bool cut = size > 0 && riffDataChunkIsCut(
                               [&](uint64_t off, unsigned char* buf, size_t n) -> size_t {
                                   if (std::fseek(f, long(off), SEEK_SET) != 0) return 0;
                                   return std::fread(buf, 1, n, f);
                               },
                               uint64_t(size));
    std::fclose(f);
    return cut;
}

bool riffMemoryIsCut(const unsigned char* data, size_t size) {
    return riffDataChunkIsCut(
        [&](uint64_t off, unsigned char* buf, size_t n) -> size_t {
            if (off >= size) return 0;
            size_t k = std::min<size_t>(n, size - size_t(off));
            std::memcpy(buf, data + off, k);
            return k;
        },
        uint64_t(size));
}

constexpr const char* kCutWavText = "truncated audio file: the data chunk runs past the end of the file";

// Where an Ogg Opus stream's bytes come from: the open file or the caller's memory.
struct OpusInput {
    struct Closer {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };
    std::unique_ptr<std::FILE, Closer> file;
    MemoryFile mem{nullptr, 0};
    oggopus::ByteReader reader() {
        if (file)
            return {[this](void* buf, size_t n) { return std::fread(buf, 1, n, file.get()); },
                    [this] { return std::fseek(file.get(), 0, SEEK_SET) == 0; }};
        return {[this](void* buf, size_t n) { return size_t(memRead(buf, sf_count_t(n), &mem)); },
                [this] {
                    mem.pos = 0;
                    return true;
                }};
    }
};

class Source {
public:
    static Result<Source> openPath(const std::string& path) {
        if (auto r = checkReadable(path); !r) return r.error();
        if (!fileLooksLikeAudio(path)) return makeError(path, openErrorText(SF_ERR_UNRECOGNISED_FORMAT));
        Source s;
        s.m_name = path;
        if (fileIsOggOpus(path)) {
            s.m_opusIn = std::make_unique<OpusInput>();
            s.m_opusIn->file.reset(std::fopen(path.c_str(), "rb"));
            if (!s.m_opusIn->file) return makeError(path, std::string("cannot read audio file: ") + std::strerror(errno));
            return s.openOpus();
        }
        s.m_file.reset(sf_open(path.c_str(), SFM_READ, &s.m_info));
        if (!s.m_file) {
            int code = sf_error(nullptr);
            if (code == SF_ERR_SYSTEM) return makeError(path, std::string("cannot read audio file: ") + sf_strerror(nullptr));
            return makeError(path, openErrorText(code));
        }
        if ((s.m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && riffFileIsCut(path))
            return makeError(path, kCutWavText);
        return s.checkInfo();
    }
    static Result<Source> openMemory(const void* data, size_t size, const std::string& name) {
        if (size == 0) return makeError(name, "zero-length audio file");
        if (!looksLikeAudio(static_cast<const unsigned char*>(data), size))
            return makeError(name, openErrorText(SF_ERR_UNRECOGNISED_FORMAT));
        Source s;
        s.m_name = name;
        if (oggopus::isOggOpus(static_cast<const unsigned char*>(data), size)) {
            s.m_opusIn = std::make_unique<OpusInput>();
            s.m_opusIn->mem = MemoryFile{static_cast<const unsigned char*>(data), sf_count_t(size)};
            return s.openOpus();
        }
        s.m_mem = std::make_unique<MemoryFile>(MemoryFile{static_cast<const unsigned char*>(data), sf_count_t(size)});
        static SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
        s.m_file.reset(sf_open_virtual(&io, SFM_READ, &s.m_info, s.m_mem.get()));
        if (!s.m_file) return makeError(name, openErrorText(sf_error(nullptr)));
        if ((s.m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
            riffMemoryIsCut(static_cast<const unsigned char*>(data), size))
            return makeError(name, kCutWavText);
        return s.checkInfo();
    }

    const SF_INFO& info() const { return m_info; }
    const std::string& name() const { return m_name; }

    // Up to `frames` interleaved frames; 0 at the end or on an error (readError() then
    // says what).
    sf_count_t read(float* out, sf_count_t frames) {
        if (m_opus) return sf_count_t(m_opus->read(out, frames));
        const sf_count_t got = sf_readf_float(m_file.get(), out, frames);
        return got < 0 ? 0 : got;
    }
    std::string readError() const {
        if (m_opus) return m_opus->error();
        const int err = sf_error(m_file.get());
        return err == SF_ERR_NO_ERROR ? std::string() : sf_error_number(err);
    }
    // Whether the data ended where it should, once a read gave nothing after `framesRead`
    // frames in all: a decoder error, fewer frames than a header that counts them exactly
    // promised, or none at all are errors naming the file.
    Result<void> checkEnd(int64_t framesRead) const {
        if (std::string err = readError(); !err.empty())
            return makeError(m_name, "truncated or corrupt audio data: " + err);
        if (framesRead < m_info.frames && frameCountIsExact(m_info.format))
            return makeError(m_name, "truncated audio file: the header promises " + std::to_string(m_info.frames) +
                                         " frames, the data holds " + std::to_string(framesRead));
        if (framesRead == 0) return makeError(m_name, "no audio frames in the file");
        return {};
    }
    // Moves to file frame `frame`; false when the decoder cannot (then read on from the
    // start). The Opus decoder reads straight through only.
    bool seek(int64_t frame) {
        if (m_opus || !m_file) return false;
        return sf_seek(m_file.get(), sf_count_t(frame), SEEK_SET) == sf_count_t(frame);
    }

private:
    static bool fileIsOggOpus(const std::string& path) {
        unsigned char h[oggopus::kSniffBytes] = {};
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        const size_t n = std::fread(h, 1, sizeof h, f);
        std::fclose(f);
        return oggopus::isOggOpus(h, n);
    }

    // Ogg Opus goes to its own decoder (see OggOpus.h); 48 kHz is the only rate it has.
    Result<Source> openOpus() {
        std::string error;
        m_opus = oggopus::Decoder::open(m_opusIn->reader(), m_name, error);
        if (!m_opus) return makeError(m_name, error);
        m_info.channels = m_opus->info().channels;
        m_info.samplerate = 48000;
        m_info.frames = m_opus->info().frames;
        m_info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
        return checkInfo();
    }

    Result<Source> checkInfo() {
        if (m_info.channels <= 0 || m_info.channels > 64)
            return makeError(m_name, "unsupported channel count " + std::to_string(m_info.channels));
        if (m_info.samplerate < 1000 || m_info.samplerate > 768000)
            return makeError(m_name, "unsupported sample rate " + std::to_string(m_info.samplerate));
        if (m_info.frames <= 0) return makeError(m_name, "no audio frames in the file");
        // Decoders hand out floats in [-1, 1] whatever the stored sample type.
        if (m_file) sf_command(m_file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        return std::move(*this);
    }

    std::string m_name;
    SF_INFO m_info{};
    std::unique_ptr<MemoryFile> m_mem;
    SndFilePtr m_file;
    std::unique_ptr<OpusInput> m_opusIn;
    std::unique_ptr<oggopus::Decoder> m_opus;
};

struct SrcDeleter {
    void operator()(SRC_STATE* s) const {
        if (s) src_delete(s);
    }
};

// Feeds input blocks through libsamplerate and trims or pads the end so the output has
// exactly round(inFrames * ratio) frames. libsamplerate compensates its own filter
// delay, so output frame k lines up with input time k / ratio.
class StreamResampler {
public:
    StreamResampler(int channels, int fromRate, int toRate) : m_channels(channels) {
        m_ratio = double(toRate) / double(fromRate);
        if (toRate != fromRate) m_poly = PolyphaseResampler::make(channels, fromRate, toRate);
        if (toRate != fromRate && !m_poly) {
            int err = 0;
            m_state.reset(src_new(kResamplerQuality, channels, &err));
            m_error = err;
        }
    }
    bool failed() const { return m_error != 0; }
    const char* errorText() const { return src_strerror(m_error); }
    // Whether the polyphase filter does the work: its output depends on the input
    // window alone, so a decode started at a multiple of the ratio's denominator
    // continues the same floats.
    bool polyphase() const { return m_poly != nullptr; }

    // Appends the converted frames of `in` (interleaved) to `out`.
    bool process(const float* in, long frames, bool last, std::vector<float>& out) {
        m_inFrames += frames;
        if (m_poly) {
            size_t before = out.size();
            m_poly->process(in, frames, last, out);
            m_outFrames += int64_t((out.size() - before) / size_t(m_channels));
            return true;
        }
        if (!m_state) {
            out.insert(out.end(), in, in + frames * m_channels);
            m_outFrames += frames;
            return true;
        }
        SRC_DATA d{};
        d.src_ratio = m_ratio;
        d.end_of_input = last ? 1 : 0;
        long remaining = frames;
        const float* p = in;
        for (;;) {
            long cap = long(double(remaining) * m_ratio) + 1024;
            size_t base = out.size();
            out.resize(base + size_t(cap) * m_channels);
            d.data_in = p;
            d.input_frames = remaining;
            d.data_out = out.data() + base;
            d.output_frames = cap;
            int err = src_process(m_state.get(), &d);
            if (err) {
                m_error = err;
                out.resize(base);
                return false;
            }
            out.resize(base + size_t(d.output_frames_gen) * m_channels);
            m_outFrames += d.output_frames_gen;
            p += d.input_frames_used * m_channels;
            remaining -= d.input_frames_used;
            if (remaining == 0 && (!last || d.output_frames_gen == 0)) break;
            if (!last && d.input_frames_used == 0 && d.output_frames_gen == 0) break;
        }
        if (last) {
            int64_t want = int64_t(std::llround(double(m_inFrames) * m_ratio));
            if (m_outFrames > want) {
                int64_t cut = std::min<int64_t>(m_outFrames - want, int64_t(out.size() / m_channels));
                out.resize(out.size() - size_t(cut) * m_channels);
                m_outFrames -= cut;
            }
            if (m_outFrames < want) {
                out.resize(out.size() + size_t(want - m_outFrames) * m_channels, 0.0f);
                m_outFrames = want;
            }
        }
        return true;
    }

private:
    int m_channels;
    double m_ratio = 1;
    int m_error = 0;
    int64_t m_inFrames = 0;
    int64_t m_outFrames = 0;
    std::unique_ptr<SRC_STATE, SrcDeleter> m_state;
    std::unique_ptr<PolyphaseResampler> m_poly;
};

// What the decoder hands on is finite and within full scale, whatever the file holds: a
// float file may carry NaN, infinities or values of 1e30, which would poison the
// resampler's filter, every spectrum after them and the player's output. Non-finite
// samples become 0, the rest are clamped to [-1, 1]; a file that needed either says so
// in one warning.
struct SampleGuard {
    std::atomic<int64_t> nonFinite{0}, beyond{0};
    std::atomic<float> peak{0};
    void clean(float* p, size_t n) {
        // Nearly every block is all finite and in range: one branch-free pass tells (NaN
        // fails both comparisons).
        bool fine = true;
        for (size_t i = 0; i < n; ++i) fine &= (p[i] >= -1.0f) & (p[i] <= 1.0f);
        if (fine) return;
        int64_t bad = 0, over = 0;
        float top = 0;
        for (size_t i = 0; i < n; ++i) {
            const float v = p[i];
            if (!std::isfinite(v)) {
                p[i] = 0.0f;
                ++bad;
            } else if (v > 1.0f || v < -1.0f) {
                // Slight overs are ordinary in lossy decodes: only far ones are reported.
                if (std::abs(v) > kReportAbove) ++over, top = std::max(top, std::abs(v));
                p[i] = v > 0 ? 1.0f : -1.0f;
            }
        }
        if (bad) nonFinite += bad;
        if (over) {
            beyond += over;
            if (top > peak.load()) peak.store(top);
        }
    }
    void report(const std::string& name) const {
        if (auto text = describe(name); !text.empty()) Log::warning(text);
    }
    std::string describe(const std::string& name) const {
        if (nonFinite == 0 && beyond == 0) return {};
        std::string what;
        if (nonFinite) what = std::to_string(nonFinite.load()) + " samples that are not numbers (set to 0)";
        if (beyond) {
            if (!what.empty()) what += " and ";
            what += std::to_string(beyond.load()) + " samples far beyond full scale (up to " + Log::num(peak.load()) +
                    "; clamped to 1)";
        }
        return name + ": the audio holds " + what;
    }
    static constexpr float kReportAbove = 2.0f;
};

// Streams through onChunk, or (with `whole`) appends everything to *whole directly.
Result<void> decodeFrom(Source& src, int targetRate, const PcmChunkFn& onChunk, size_t chunkFrames,
                        std::vector<float>* whole = nullptr) {
    const SF_INFO& info = src.info();
    const int ch = info.channels;
    if (targetRate <= 0) targetRate = info.samplerate;
    if (targetRate < 1000 || targetRate > 768000)
        return makeError(src.name(), "unsupported target sample rate " + std::to_string(targetRate));
    chunkFrames = std::max<size_t>(chunkFrames, 1);

    StreamResampler rs(ch, info.samplerate, targetRate);
    if (rs.failed()) return makeError(src.name(), std::string("resampler: ") + rs.errorText());

    std::vector<float> in(size_t(kReadFrames) * ch);
    SampleGuard guard;
    struct Report {
        const SampleGuard& g;
        const std::string& name;
        ~Report() { g.report(name); }
    } report{guard, src.name()};
    PcmBuffer chunk;
    chunk.channels = ch;
    chunk.sampleRate = targetRate;
    int64_t readTotal = 0;
    bool stopped = false;
    auto emit = [&](bool flush) {
        const size_t per = chunkFrames * ch;
        while (!stopped && (chunk.samples.size() >= per || (flush && !chunk.samples.empty()))) {
            if (chunk.samples.size() <= per) {
                stopped = !onChunk(chunk);
                chunk.samples.clear();
            } else {
                PcmBuffer part;
                part.channels = ch;
                part.sampleRate = targetRate;
                part.samples.assign(chunk.samples.begin(), chunk.samples.begin() + per);
                chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + per);
                stopped = !onChunk(part);
            }
        }
    };

    // Reads one block; `end` once the data is exhausted; an error if it stopped early.
    auto readBlock = [&](std::vector<float>& buf, sf_count_t& got, bool& end) -> Result<void> {
        buf.resize(size_t(kReadFrames) * size_t(ch));
        got = src.read(buf.data(), kReadFrames);
        guard.clean(buf.data(), size_t(got) * size_t(ch));
        readTotal += got;
        end = got == 0;
        if (end) return src.checkEnd(readTotal);
        return {};
    };
    auto consume = [&](const std::vector<float>& buf, sf_count_t got, bool end) -> Result<void> {
        if (!rs.process(buf.data(), long(got), end, whole ? *whole : chunk.samples))
            return makeError(src.name(), std::string("resampler: ") + rs.errorText());
        if (!whole) emit(end);
        return {};
    };

    // With one core to run on, a reader thread would only take turns with this one.
    static const bool oneCore = [] {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) <= 1;
    }();
    if (targetRate == info.samplerate || oneCore) {
        for (;;) {
            sf_count_t got = 0;
            bool end = false;
            if (auto r = readBlock(in, got, end); !r) return r;
            if (auto r = consume(in, got, end); !r) return r;
            if (end || stopped) return {};
        }
    }

    // Decoding and resampling take about as long as each other: a reader thread decodes
    // the next blocks while this one resamples, through a short queue.
    struct Block {
        std::vector<float> data;
        sf_count_t got = 0;
        bool end = false;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Block> queue;
    std::optional<Error> readError;
    bool quit = false;
    std::thread reader([&] {
        for (;;) {
            Block b;
            auto r = readBlock(b.data, b.got, b.end);
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return queue.size() < 4 || quit; });
            if (quit) return;
            if (!r) {
                readError = r.error();
                cv.notify_all();
                return;
            }
            bool end = b.end;
            queue.push_back(std::move(b));
            cv.notify_all();
            if (end) return;
        }
    });
    Result<void> result;
    for (;;) {
        Block b;
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return !queue.empty() || readError; });
            if (queue.empty()) {
                result = *readError;
                break;
            }
            b = std::move(queue.front());
            queue.pop_front();
            cv.notify_all();
        }
        // Out of memory (a song too long to hold whole) must not leave the reader thread
        // running: it is stopped first, then the failure goes on to the caller.
        std::exception_ptr failure;
        try {
            if (auto r = consume(b.data, b.got, b.end); !r) result = r;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            {
                std::lock_guard lock(m);
                quit = true;
            }
            cv.notify_all();
            reader.join();
            std::rethrow_exception(failure);
        }
        if (!result || b.end || stopped) break;
    }
    {
        std::lock_guard lock(m);
        quit = true;
    }
    cv.notify_all();
    reader.join();
    return result;
}

Result<PcmBuffer> decodeWhole(Source& src, int targetRate) {
    PcmBuffer out;
    out.channels = src.info().channels;
    out.sampleRate = targetRate > 0 ? targetRate : src.info().samplerate;
    double ratio = double(out.sampleRate) / src.info().samplerate;
    // The header's frame count is a claim, not a fact: a broken or hostile file may
    // promise more than memory holds. Reserve for an ordinary song at most (ten minutes
    // of stereo) and let the buffer grow with what is really decoded.
    constexpr double kMaxReserveFloats = double(size_t(1) << 26); // 256 MB
    double want = (double(src.info().frames) * ratio + 16) * double(out.channels);
    try {
        out.samples.reserve(size_t(std::min(want, kMaxReserveFloats)));
        auto r = decodeFrom(src, targetRate, {}, 0, &out.samples);
        if (!r) return r.error();
    } catch (const std::bad_alloc&) {
        // A song longer than memory holds whole is an error of that song, not the end of
        // the program (long songs are for the streaming decode).
        return makeError(src.name(), "too long to decode whole: " +
                                         std::to_string(int64_t(double(src.info().frames) / src.info().samplerate / 60)) +
                                         " minutes do not fit in memory");
    }
    return out;
}

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

Result<AudioFileInfo> probeAudioFile(const std::string& path) {
    auto src = Source::openPath(path);
    if (!src) return src.error();
    AudioFileInfo info;
    info.channels = src->info().channels;
    info.sampleRate = src->info().samplerate;
    info.frames = src->info().frames;
    info.format = formatName(src->info().format);
    return info;
}

Result<PcmBuffer> decodeAudioFile(const std::string& path, int targetRate) {
    auto src = Source::openPath(path);
    if (!src) return src.error();
    return decodeWhole(*src, targetRate);
}

Result<PcmBuffer> decodeAudioMemory(const void* data, size_t size, const std::string& name, int targetRate) {
    auto src = Source::openMemory(data, size, name);
    if (!src) return src.error();
    return decodeWhole(*src, targetRate);
}

Result<void> decodeAudioFileStreaming(const std::string& path, int targetRate, const PcmChunkFn& onChunk,
                                      size_t chunkFrames) {
    auto src = Source::openPath(path);
    if (!src) return src.error();
    return decodeFrom(*src, targetRate, onChunk, chunkFrames);
}

// ---------------------------------------------------------------- piecewise reader

struct AudioFileReader::Impl {
    Impl(Source s, int rate) : src(std::move(s)), rs(src.info().channels, src.info().samplerate, rate) {}
    Source src;
    StreamResampler rs;
    SampleGuard guard;
    AudioFileInfo info;
    std::vector<float> block;   // one decoder block, file rate
    std::vector<float> pending; // resampler output of the block
    int64_t seekFrame = 0;      // file frame the decode started at
    int64_t readTotal = 0;      // file frames read since then
    int64_t outPos = 0;         // output frame of the next frame the resampler gives
    int64_t start = 0;          // first output frame handed on
    bool ended = false;
};

namespace {
// File frames decoded ahead of a seek target and thrown away, so the resampler's window
// is full of real input by the time it reaches the target (its widest filter spans
// 1024 file frames).
constexpr int64_t kSeekLeadFrames = 4096;

// The furthest file frame a seek goes to. The Ogg Vorbis decoder lands 88 frames off
// when asked for a frame on the last page, so in compressed streams (whose end is only
// estimated anyway) the last two seconds are reached by decoding on from before them.
int64_t seekLimit(const SF_INFO& sf) {
    if (frameCountIsExact(sf.format)) return sf.frames;
    return std::max<int64_t>(sf.frames - 2 * int64_t(sf.samplerate), 0);
}
} // namespace

Result<std::unique_ptr<AudioFileReader>> AudioFileReader::open(const std::string& path, int targetRate,
                                                               int64_t startFrame) {
    for (bool seekable = true;; seekable = false) {
        auto src = Source::openPath(path);
        if (!src) return src.error();
        const SF_INFO sf = src->info();
        if (targetRate <= 0) targetRate = sf.samplerate;
        if (targetRate < 1000 || targetRate > 768000)
            return makeError(path, "unsupported target sample rate " + std::to_string(targetRate));
        std::unique_ptr<AudioFileReader> r(new AudioFileReader);
        r->m_impl = std::make_unique<Impl>(std::move(*src), targetRate);
        Impl& m = *r->m_impl;
        if (m.rs.failed()) return makeError(path, std::string("resampler: ") + m.rs.errorText());
        m.info.channels = sf.channels;
        m.info.sampleRate = sf.samplerate;
        m.info.frames = sf.frames;
        m.info.format = formatName(sf.format);
        m.start = std::max<int64_t>(startFrame, 0);
        if (m.start == 0 || !seekable) return r;
        // Where to start decoding so that output frame `start` comes out as it would from
        // frame 0: the same frame at the file's own rate; with the polyphase filter a
        // file frame that is a multiple of the ratio's denominator, far enough ahead.
        int64_t seekTo = 0, outAt = 0;
        if (targetRate == sf.samplerate) {
            seekTo = outAt = std::max<int64_t>(std::min<int64_t>(m.start, seekLimit(sf)), 0);
        } else {
            const int64_t g = std::gcd(int64_t(sf.samplerate), int64_t(targetRate));
            const int64_t up = targetRate / g, down = sf.samplerate / g;
            int64_t in = int64_t(double(m.start) * double(sf.samplerate) / double(targetRate)) - kSeekLeadFrames;
            in = std::min<int64_t>(in, seekLimit(sf));
            if (in > 0 && m.rs.polyphase()) {
                seekTo = in / down * down;
                outAt = seekTo / down * up;
            } else if (in > 0) {
                seekTo = in;
                outAt = int64_t(std::llround(double(in) * double(targetRate) / double(sf.samplerate)));
            }
        }
        if (seekTo == 0) return r;
        if (m.src.seek(seekTo)) {
            m.seekFrame = seekTo;
            m.outPos = outAt;
            return r;
        }
        // A file the decoder cannot seek in is read from its start (and the frames before
        // the start thrown away): slower, the same samples.
    }
}

AudioFileReader::~AudioFileReader() = default;

const AudioFileInfo& AudioFileReader::info() const { return m_impl->info; }
int64_t AudioFileReader::position() const { return std::max(m_impl->outPos, m_impl->start); }
bool AudioFileReader::finished() const { return m_impl->ended; }
std::string AudioFileReader::cleanedReport() const { return m_impl->guard.describe(m_impl->src.name()); }

Result<bool> AudioFileReader::read(std::vector<float>& out) {
    Impl& m = *m_impl;
    if (m.ended) return false;
    const int ch = m.info.channels;
    m.block.resize(size_t(kReadFrames) * size_t(ch));
    const sf_count_t got = m.src.read(m.block.data(), kReadFrames);
    m.guard.clean(m.block.data(), size_t(got) * size_t(ch));
    m.readTotal += got;
    const bool end = got == 0;
    if (end) {
        m.ended = true;
        if (auto checked = m.src.checkEnd(m.seekFrame + m.readTotal); !checked) return checked.error();
    }
    m.pending.clear();
    if (!m.rs.process(m.block.data(), long(got), end, m.pending)) {
        m.ended = true;
        return makeError(m.src.name(), std::string("resampler: ") + m.rs.errorText());
    }
    const int64_t frames = int64_t(m.pending.size()) / ch;
    const int64_t drop = std::clamp<int64_t>(m.start - m.outPos, 0, frames);
    out.insert(out.end(), m.pending.begin() + long(drop * ch), m.pending.end());
    m.outPos += frames;
    return !end;
}

Result<PcmBuffer> resample(const PcmBuffer& in, int targetRate) {
    if (in.channels <= 0 || in.sampleRate <= 0) return makeError("resample", "input has no channels or no sample rate");
    if (targetRate < 1000 || targetRate > 768000)
        return makeError("resample", "unsupported target sample rate " + std::to_string(targetRate));
    PcmBuffer out;
    out.channels = in.channels;
    out.sampleRate = targetRate;
    if (in.empty()) return out;
    StreamResampler rs(in.channels, in.sampleRate, targetRate);
    if (rs.failed()) return makeError("resample", rs.errorText());
    out.samples.reserve(size_t(double(in.frames()) * targetRate / in.sampleRate + 16) * size_t(in.channels));
    if (!rs.process(in.samples.data(), long(in.frames()), true, out.samples))
        return makeError("resample", rs.errorText());
    return out;
}

namespace {

Result<int> writeFormatFor(const std::string& path) {
    std::string ext = lowerExtension(path);
    if (ext == ".wav") return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (ext == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    return makeError(path, "cannot write audio: unknown extension '" + ext + "' (use .wav or .flac)");
}

// libsndfile writes through these, so every byte it writes (the header rewritten at
// the end included) lands in the OutputFile, whose first failure is kept.
sf_count_t outLength(void* user) { return static_cast<OutputFile*>(user)->size(); }
sf_count_t outSeek(sf_count_t offset, int whence, void* user) { return static_cast<OutputFile*>(user)->seek(offset, whence); }
sf_count_t outRead(void* ptr, sf_count_t count, void* user) {
    return static_cast<OutputFile*>(user)->read(ptr, size_t(std::max<sf_count_t>(count, 0)));
}
sf_count_t outWrite(const void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<OutputFile*>(user);
    return f->write(ptr, size_t(std::max<sf_count_t>(count, 0))) ? count : 0;
}
sf_count_t outTell(void* user) { return static_cast<OutputFile*>(user)->tell(); }

} // namespace

Result<std::unique_ptr<AudioFileWriter>> AudioFileWriter::open(const std::string& path, int channels, int sampleRate) {
    auto format = writeFormatFor(path);
    if (!format) return format.error();
    if (channels <= 0 || channels > 8)
        return makeError(path, "cannot write audio: unsupported channel count " + std::to_string(channels));
    if (sampleRate <= 0) return makeError(path, "cannot write audio: no sample rate");
    SF_INFO info{};
    info.format = *format;
    info.channels = channels;
    info.samplerate = sampleRate;
    if (!sf_format_check(&info)) return makeError(path, "cannot write audio: format not supported for these settings");
    auto out = OutputFile::create(path);
    if (!out) return out.error();
    std::unique_ptr<AudioFileWriter> w(new AudioFileWriter);
    w->m_path = path;
    w->m_out = std::make_unique<OutputFile>(std::move(*out));
    w->m_channels = channels;
    static SF_VIRTUAL_IO io{outLength, outSeek, outRead, outWrite, outTell};
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, w->m_out.get());
    if (!f) {
        if (!w->m_out->ok()) return makeError(path, w->m_out->failure());
        return makeError(path, std::string("cannot write audio: ") + sf_strerror(nullptr));
    }
    // Out-of-range floats are clipped rather than wrapped when stored as integers.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No PEAK chunk in float WAVs: it carries the wall-clock second it was written, so
    // the same sound recorded twice (a headless run repeated) would differ in its bytes.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    w->m_file = f;
    return w;
}

AudioFileWriter::~AudioFileWriter() {
    if (m_file) sf_close(static_cast<SNDFILE*>(m_file));
    // m_out, never committed, removes its temporary.
}

Result<void> AudioFileWriter::write(const float* samples, size_t frames) {
    if (!m_file) return makeError(m_path, "cannot write audio: the file is already closed");
    if (!m_out->ok()) return makeError(m_path, m_out->failure());
    if (frames == 0) return {};
    auto* f = static_cast<SNDFILE*>(m_file);
    // Nothing but finite samples reaches the file: a NaN in a float WAV breaks whoever
    // reads it next.
    const size_t n = frames * size_t(m_channels);
    const float* data = samples;
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(samples[i])) {
            m_clean.assign(samples, samples + n);
            for (float& v : m_clean)
                if (!std::isfinite(v)) v = 0.0f;
            data = m_clean.data();
            break;
        }
    sf_count_t wrote = sf_writef_float(f, data, sf_count_t(frames));
    m_frames += wrote > 0 ? wrote : 0;
    if (!m_out->ok()) return makeError(m_path, m_out->failure());
    if (wrote != sf_count_t(frames)) return makeError(m_path, std::string("cannot write audio: ") + sf_strerror(f));
    return {};
}

Result<void> AudioFileWriter::finish() {
    if (!m_file) return makeError(m_path, "cannot write audio: the file is already closed");
    auto* f = static_cast<SNDFILE*>(m_file);
    sf_write_sync(f);
    int err = sf_close(f);
    m_file = nullptr;
    if (!m_out->ok()) {
        m_out->abandon();
        return makeError(m_path, m_out->failure());
    }
    if (err != 0) {
        m_out->abandon();
        return makeError(m_path, std::string("cannot write audio: ") + sf_error_number(err));
    }
    if (auto r = m_out->commit(); !r) return makeError(m_path, m_out->failure());
    return {};
}

Result<void> writeAudioFile(const std::string& path, const PcmBuffer& pcm) {
    if (pcm.channels > 0 && pcm.samples.size() % size_t(pcm.channels) != 0)
        return makeError(path, "cannot write audio: sample count is not a multiple of the channel count");
    auto w = AudioFileWriter::open(path, pcm.channels, pcm.sampleRate);
    if (!w) return w.error();
    if (auto r = (*w)->write(pcm.samples.data(), pcm.frames()); !r) return r;
    return (*w)->finish();
}

std::string readTitleTag(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    auto text = [&](int which) {
        const char* v = sf_get_string(f, which);
        std::string t = v ? v : "";
        while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
        return t;
    };
    std::string title = text(SF_STR_TITLE), artist = text(SF_STR_ARTIST);
    sf_close(f);
    if (title.empty()) return {};
    return artist.empty() ? title : artist + " - " + title;
}

// The MP3 decoder under the audio file library prints notes of its own on stderr ("Note:
// Illegal Audio-MPEG-Header ... Trying to resync..."); the library reports what matters
// through its return codes, which become our one error line. So every decoder handle is
// made quiet just before it opens a file: this definition stands in for the decoder's own
// (the executable's symbols come first) and forwards to it.
extern "C" int mpg123_open_handle(void* handle, void* io) {
    using Open = int (*)(void*, void*);
    using Param = int (*)(void*, int, long, double);
    static Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "mpg123_open_handle"));
    static Param param = reinterpret_cast<Param>(dlsym(RTLD_NEXT, "mpg123_param2"));
    constexpr int kAddFlags = 2;    // MPG123_ADD_FLAGS
    constexpr long kQuiet = 0x20;   // MPG123_QUIET
    if (param && handle) param(handle, kAddFlags, kQuiet, 0.0);
    return realOpen ? realOpen(handle, io) : -1;
}
