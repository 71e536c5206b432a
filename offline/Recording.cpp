#include "offline/Recording.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "audio/AudioData.h"
#include "audio/FrequencyRange.h"
#include "host/audio/Spectrum.h"
#include "host/core/Compress.h"
#include "host/core/OutputFile.h"

namespace offline {
namespace {
constexpr float kFMax = kRecordingRate * 0.5f;
// Values a piece collects before they are written to its file (128 kB).
constexpr size_t kWriteFloats = size_t(1) << 15;

int binOf(float hz) { return int(std::floor(hz * float(kRecordingBins) / kFMax)); }
} // namespace

int bandHighBin(int band) { return binOf(frequencyBounds(static_cast<FrequencyRange>(band)).y); }
int bandLowBin(int band) { return binOf(frequencyBounds(static_cast<FrequencyRange>(band)).x); }

RecordingBuilder::RecordingBuilder(int64_t expectedSamples, int frames)
    : m_expected(std::max<int64_t>(0, expectedSamples)), m_frames(std::max(2, frames)) {
    for (int b = 0; b < kRecordingBands; ++b)
        // A band frame is indexed by spectrum bin, so it holds bins 0..hi (the sampler
        // skips indices past the end, never shifts them).
        m_len[size_t(b)] = std::min(kRecordingBins, bandHighBin(b) + 1);
    m_len[kRecordingBands] = kRecordingBins;
    m_width = *std::max_element(m_len.begin(), m_len.begin() + kRecordingBands) + kRecordingBins;
    // Bands ascend, so each list's bins are the one below's and more.
    bool files = std::is_sorted(m_len.begin(), m_len.begin() + kRecordingBands);
    for (Piece& p : m_pieces)
        if (files) {
            p.file.reset(std::tmpfile());
            files = p.file != nullptr;
        }
    if (!files)
        for (Piece& p : m_pieces) p.file.reset();
    // The counts come from the file's header, a claim that a cut or hostile file can
    // inflate to billions: reserve for an ordinary song at most and grow past it.
    constexpr int64_t kReserveFrames = 1 << 14, kReserveRms = 1 << 20;
    for (auto& l : m_levels) l.reserve(size_t(std::min<int64_t>(m_frames, kReserveFrames)));
    m_history.assign(2 * kRecordingBins, 0.0f); // before the song: silence
    m_spectrum.resize(kRecordingBins);
    m_rms.reserve(size_t(std::min<int64_t>(m_expected / kRmsStep + 2, kReserveRms)));
    m_rms.push_back(0.0f);
}

void RecordingBuilder::computeFrame(std::span<const float> window) {
    computeSpectrum(window, m_spectrum);
    // Band levels now: the mean |magnitude| over each band's bins.
    for (int b = 0; b < kRecordingBands; ++b) {
        const int lo = bandLowBin(b), hi = bandHighBin(b);
        double sum = 0;
        for (int i = lo; i <= hi && i < kRecordingBins; ++i) sum += std::abs(m_spectrum[size_t(i)]);
        m_levels[size_t(b)].push_back(float(sum / double(hi - lo + 1)));
    }
    const float* raw = window.data() + window.size() - kRecordingBins;
    if (spooled()) {
        bool written = true;
        for (int p = 0; p < kPieces; ++p) {
            Piece& piece = m_pieces[size_t(p)];
            const float* from = p == kRecordingBands ? raw : m_spectrum.data() + pieceFrom(p);
            piece.pending.insert(piece.pending.end(), from, from + pieceWidth(p));
            if (piece.pending.size() >= kWriteFloats) written = writePending(piece) && written;
        }
        // The disk filled up: this frame and those before it go into memory, and the
        // rest follow them there.
        if (!written) moveToMemory(m_next + 1);
        return;
    }
    const float* spectrum = m_spectrum.data();
    m_inMemory.insert(m_inMemory.end(), spectrum, spectrum + (m_width - kRecordingBins));
    m_inMemory.insert(m_inMemory.end(), raw, raw + kRecordingBins);
}

bool RecordingBuilder::writePending(Piece& p) {
    const auto* bytes = reinterpret_cast<const char*>(p.pending.data());
    const size_t total = p.pending.size() * sizeof(float);
    size_t done = 0;
    while (done < total) {
        const ssize_t r = ::write(fileno(p.file.get()), bytes + done, total - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += size_t(r);
    }
    // Whole values only count as written; a value cut short stays pending.
    const size_t values = done / sizeof(float);
    p.inFile += values;
    p.pending.erase(p.pending.begin(), p.pending.begin() + long(values));
    return done == total;
}

void RecordingBuilder::moveToMemory(int frames) {
    // The widest spectrum list (the top band's: the files are only used while the bands
    // ascend) holds every bin kept; the raw block is the other list.
    const size_t spectrum = size_t(m_width - kRecordingBins), w = size_t(m_width), n = size_t(frames);
    std::vector<float> back(n * w), list;
    for (const int b : {kRecordingBands - 1, kRecordingBands}) {
        const size_t len = size_t(m_len[size_t(b)]), at = b == kRecordingBands ? spectrum : 0;
        list.resize(n * len);
        readFrames(b, 0, frames, list);
        for (size_t k = 0; k < n; ++k) std::copy_n(list.begin() + long(k * len), len, back.begin() + long(k * w + at));
    }
    for (Piece& p : m_pieces) p = Piece{};
    m_inMemory = std::move(back);
}

void RecordingBuilder::readFrames(int band, int k0, int count, std::span<float> out) const {
    const size_t len = size_t(m_len[size_t(band)]), rows = size_t(std::max(0, count));
    if (!spooled()) {
        const size_t at = band == kRecordingBands ? size_t(m_width - kRecordingBins) : 0;
        for (size_t k = 0; k < rows; ++k)
            std::copy_n(m_inMemory.begin() + long((size_t(k0) + k) * size_t(m_width) + at), len,
                        out.begin() + long(k * len));
        return;
    }
    // The list's pieces: the raw block alone, or every spectrum piece up to the band's.
    const int first = band == kRecordingBands ? kRecordingBands : 0, last = band;
    std::vector<float> buf;
    for (int p = first; p <= last; ++p) {
        const size_t w = size_t(pieceWidth(p)), col = size_t(pieceFrom(p));
        if (w == 0) continue;
        const Piece& piece = m_pieces[size_t(p)];
        // The piece's rows are one run of values: those in the file, then those pending.
        const size_t from = size_t(k0) * w, to = from + rows * w;
        const bool direct = w == len;
        if (!direct) buf.resize(rows * w);
        float* dst = direct ? out.data() : buf.data();
        const size_t fromFile = from < piece.inFile ? std::min(to, piece.inFile) - from : 0;
        size_t done = 0;
        auto* bytes = reinterpret_cast<char*>(dst);
        while (done < fromFile * sizeof(float)) {
            const ssize_t r = pread(fileno(piece.file.get()), bytes + done, fromFile * sizeof(float) - done,
                                    off_t(from * sizeof(float) + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += size_t(r);
        }
        // A short read (which a working temporary file never gives) reads as silence.
        std::fill(bytes + done, bytes + fromFile * sizeof(float), 0);
        for (size_t i = std::max(from, piece.inFile); i < to; ++i) {
            const size_t at = i - piece.inFile;
            dst[i - from] = at < piece.pending.size() ? piece.pending[at] : 0.0f;
        }
        if (!direct)
            for (size_t k = 0; k < rows; ++k) std::copy_n(buf.begin() + long(k * w), w, out.begin() + long(k * len + col));
    }
}

void RecordingBuilder::push(std::span<const float> ch0) {
    if (ch0.empty()) return;
    const int64_t before = m_total;
    const int64_t hist = int64_t(m_history.size());
    m_work.resize(m_history.size() + ch0.size());
    std::copy(m_history.begin(), m_history.end(), m_work.begin());
    std::copy(ch0.begin(), ch0.end(), m_work.begin() + hist);
    m_total += int64_t(ch0.size());
    const int64_t base = before - hist; // sample index of m_work[0]

    // Frames whose end sample fell inside this chunk.
    while (m_next < m_frames) {
        const int64_t end = std::llround(double(m_next) * double(m_expected) / double(m_frames - 1));
        if (end > m_total) break;
        const int64_t from = end - 2 * kRecordingBins - base;
        computeFrame(std::span<const float>(m_work).subspan(size_t(from), 2 * kRecordingBins));
        ++m_next;
    }
    // Block RMS every millisecond from prefix sums of squares over this chunk (exact
    // per chunk, so rounding cannot creep over a long song).
    m_prefix.resize(m_work.size() + 1);
    m_prefix[0] = 0;
    for (size_t i = 0; i < m_work.size(); ++i) m_prefix[i + 1] = m_prefix[i] + double(m_work[i]) * m_work[i];
    for (int64_t g = int64_t(m_rms.size()) * kRmsStep; g <= m_total; g += kRmsStep) {
        const int64_t hi = g - base, lo = std::max<int64_t>(0, hi - kRecordingBins);
        const double sum = std::max(0.0, m_prefix[size_t(hi)] - m_prefix[size_t(lo)]);
        m_rms.push_back(float(std::sqrt(sum / kRecordingBins)));
    }
    std::copy(m_work.end() - hist, m_work.end(), m_history.begin());
}

void RecordingBuilder::finish() {
    // A song a little shorter than its header said: the remaining frames read the end.
    while (m_next < m_frames) {
        computeFrame(m_history);
        ++m_next;
    }
    m_expected = m_total;
}

std::vector<float> RecordingBuilder::frame(int band, int k) const {
    std::vector<float> f(static_cast<size_t>(m_len[size_t(band)]));
    readFrames(band, k, 1, f);
    return f;
}

std::vector<float> RecordingBuilder::bandLevels(int band) const { return m_levels[size_t(band)]; }

float RecordingBuilder::rmsAt(double seconds) const {
    if (m_rms.empty()) return 0;
    const long i = std::lround(seconds * 1000.0);
    return m_rms[size_t(std::clamp<long>(i, 0, long(m_rms.size()) - 1))];
}

namespace {

} // namespace

// The three-decimal text of a value, exactly as std::to_chars(fixed, 3) writes it (the
// recorded-data writer's form), several times faster: a float times 1000 is exact in a
// double, so rounding that double half-to-even is the correctly rounded decimal.
char* formatFixed3(char* p, float v) {
    if (!std::isfinite(v)) {
        // Characters into the caller's buffer, which is not a C string: no terminator.
        std::memcpy(p, "0.000", 5); // NOLINT(bugprone-not-null-terminated-result)
        return p + 5;
    }
    const double d = double(v) * 1000.0;
    if (!(std::abs(d) < 1e15)) return std::to_chars(p, p + 64, v, std::chars_format::fixed, 3).ptr;
    if (std::signbit(v)) *p++ = '-';
    // Half-to-even rounding without a call: below 2^52, adding and taking away 2^52
    // leaves the double rounded to a whole number (in the default rounding mode).
    constexpr double kRound = 4503599627370496.0; // 2^52
    const uint64_t q = uint64_t((std::abs(d) + kRound) - kRound);
    uint64_t whole = q / 1000;
    const unsigned frac = unsigned(q % 1000);
    if (whole == 0) {
        *p++ = '0'; // most values (spectrum magnitudes, levels) are below 1
    } else {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + whole % 10);
            whole /= 10;
        } while (whole);
        while (n) *p++ = digits[--n];
    }
    // The three decimals from a table of all thousand of them.
    static const std::array<char, 3000> kFractions = [] {
        std::array<char, 3000> t{};
        for (unsigned i = 0; i < 1000; ++i) {
            t[3 * i] = char('0' + i / 100);
            t[3 * i + 1] = char('0' + i / 10 % 10);
            t[3 * i + 2] = char('0' + i % 10);
        }
        return t;
    }();
    *p++ = '.';
    std::memcpy(p, &kFractions[3 * size_t(frac)], 3); // NOLINT(bugprone-not-null-terminated-result)
    return p + 3;
}

namespace {

void appendCompressed(std::string& out, float v) {
    char buf[80];
    buf[0] = '"';
    char* end = formatFixed3(buf + 1, v);
    *end++ = '"';
    out.append(buf, end);
}

template <class Sink> void emit(const RecordingBuilder& rec, std::span<const RecordedBeat> beats, Sink&& flush) {
    std::string out;
    out.reserve((1 << 20) + (1 << 17));
    out += "{\"clipLength\":";
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, float(rec.clipLength()));
    out.append(buf, r.ptr);
    out += ",\"bufferSize\":" + std::to_string(kRecordingBins) + ",\"abs\":false,\"beats\":[";
    for (size_t i = 0; i < beats.size(); ++i) {
        if (i) out += ',';
        out += "{\"time\":0,\"volume\":0,\"formattedTime\":";
        appendCompressed(out, float(beats[i].time));
        out += ",\"formattedVolume\":";
        appendCompressed(out, beats[i].volume);
        out += '}';
    }
    out += ']';
    // Frames are read back in blocks (at most half a megabyte), each list its own values.
    constexpr int kBlock = 128;
    std::vector<float> block(size_t(kBlock) * kRecordingBins);
    // A frame's text is formed here, then appended: room for the longest frame (each
    // value at most ~70 chars) is made once, not zero-filled again for every frame.
    std::vector<char> text(48 + size_t(kRecordingBins) * 72);
    for (int b = 0; b <= kRecordingBands; ++b) {
        out += ",\"";
        out += kAudioDataListNames[b];
        out += "\":[";
        const auto len = size_t(rec.bandLength(b));
        for (int k = 0; k < rec.frameCount(); ++k) {
            if (k % kBlock == 0) rec.readFrames(b, k, std::min(kBlock, rec.frameCount() - k), block);
            const std::span<const float> f(block.data() + size_t(k % kBlock) * len, len);
            char* p = text.data();
            if (k) *p++ = ',';
            static constexpr char kHead[] = "{\"data\":[],\"formattedData\":[";
            std::memcpy(p, kHead, sizeof kHead - 1);
            p += sizeof kHead - 1;
            for (size_t j = 0; j < f.size(); ++j) {
                if (j) *p++ = ',';
                *p++ = '"';
                p = formatFixed3(p, f[j]);
                *p++ = '"';
            }
            *p++ = ']';
            *p++ = '}';
            out.append(text.data(), size_t(p - text.data()));
            if (out.size() > (1u << 20)) {
                if (!flush(out)) return;
                out.clear();
            }
        }
        out += ']';
    }
    out += '}';
    flush(out);
}

} // namespace

std::string recordingText(const RecordingBuilder& rec, std::span<const RecordedBeat> beats) {
    std::string all;
    emit(rec, beats, [&](const std::string& part) {
        all += part;
        return true;
    });
    return all;
}

Result<void> writeRecording(const std::string& path, const RecordingBuilder& rec, std::span<const RecordedBeat> beats) {
    const bool packed = path.size() > 4 && path.compare(path.size() - 4, 4, ".zst") == 0;
    // Durable: on disk before it is renamed into place, so a crash cannot leave a named
    // file cut short, and the song cache keeps it through a power loss.
    auto f = OutputFile::create(path, {.durable = true, .mode = 0644});
    if (!f) return f.error();
    std::optional<CompressWriter> z;
    if (packed) z.emplace(*f);
    emit(rec, beats, [&](const std::string& part) { return z ? z->write(part) : f->write(part); });
    if (z) z->finish();
    return f->commit();
}

} // namespace offline
