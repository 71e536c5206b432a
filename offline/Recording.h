// The recording builder: the analysis frames a live source tap would have shown at
// evenly spaced times of a song (band spectra through the engine's own spectrum
// function, and the raw channel-0 output block), plus the beats with their RMS level,
// written in the recorded-data text format the sampler reads back.
//
// Songs are fed in chunks as they decode. The frames go to anonymous temporary files
// as they are computed (the beats, which the text holds first, are known only at the
// end), so memory stays flat however long the song: per frame, the spectrum bins some
// band list holds and the raw block on disk, the seven band levels in memory. Each band
// list is a prefix of the spectrum, so the bins are kept in one file per stretch between
// two bands' top bins: a list reads back just its own bins, band by band, rather than
// every frame whole once per list. The text is streamed to a
// temporary file that replaces the target when complete, so a failed write leaves
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/core/Result.h"

namespace offline {

// Values per frame and the output rate the frames are computed at: the sampler's
// `samplesToTake` and the engine's output rate, so recorded bin i is live bin i.
constexpr int kRecordingBins = 1024;
constexpr int kRecordingRate = 48000;
constexpr int kRecordingBands = 7; // SubBase .. VeryHigh; the eighth list is the raw block

// Highest spectrum bin of a band (the sampler's rule: f * bins / fMax in single
// precision, rounded down), and the lowest.
int bandHighBin(int band);
int bandLowBin(int band);

class RecordingBuilder {
public:
    // frames: how many frames to spread over a song of `expectedSamples` samples (at
    // kRecordingRate), first at 0 s, last at the end.
    RecordingBuilder(int64_t expectedSamples, int frames);
    RecordingBuilder(RecordingBuilder&&) noexcept = default;
    RecordingBuilder& operator=(RecordingBuilder&&) noexcept = default;

    // Channel-0 samples at kRecordingRate, in order.
    void push(std::span<const float> channel0);
    // Call after the last push(); computes frames still due (the song may have been a
    // little shorter than expected) and fixes the length.
    void finish();

    int frameCount() const { return m_frames; }
    double clipLength() const { return double(m_total) / kRecordingRate; }
    // Frame k of band b (b < 7: bins 0..bandHighBin(b); b == 7: the raw block).
    std::vector<float> frame(int band, int k) const;
    // Frames k0..k0+count-1 of band b, bandLength(b) values each, one after another.
    void readFrames(int band, int k0, int count, std::span<float> out) const;
    int bandLength(int band) const { return m_len[size_t(band)]; }
    // Mean |magnitude| over the band's bins (what GetFrequencyVol reads), per frame.
    std::vector<float> bandLevels(int band) const;
    // RMS of the kRecordingBins channel-0 samples before `seconds` (GetRMS of the block).
    float rmsAt(double seconds) const;

private:
    void computeFrame(std::span<const float> window2N);

    int64_t m_expected;
    int m_frames;
    int64_t m_total = 0;
    int m_next = 0; // next frame to compute
    // The frames: in anonymous temporary files, piece p holding values m_len[p - 1] ..
    // m_len[p] - 1 of each frame (piece 0 from 0; the last piece is the raw block), or
    // (when they cannot be made or written) in memory, m_width values a frame. Each
    // file is written through a buffer of our own, so that when a write fails (a full
    // disk) every value is still in the file or the buffer, and nothing is lost on the
    // way into memory.
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct Piece {
        std::unique_ptr<std::FILE, FileCloser> file;
        std::vector<float> pending; // values not in the file yet
        size_t inFile = 0;          // values in the file
    };
    static constexpr int kPieces = kRecordingBands + 1;
    int pieceFrom(int piece) const { return piece == 0 || piece == kRecordingBands ? 0 : m_len[size_t(piece - 1)]; }
    int pieceWidth(int piece) const { return m_len[size_t(piece)] - pieceFrom(piece); }
    static bool writePending(Piece& p);
    void moveToMemory(int frames);
    std::array<Piece, kPieces> m_pieces;
    // The frames are in the files (every piece has one) rather than in memory.
    bool spooled() const { return m_pieces[0].file != nullptr; }
    int m_width = 0; // values a frame in memory: the spectrum bins kept, then the raw block
    std::vector<float> m_inMemory;
    std::array<std::vector<float>, kRecordingBands> m_levels;
    std::array<int, kRecordingBands + 1> m_len{};
    std::vector<float> m_history;     // the last 2N channel-0 samples
    std::vector<float> m_work;        // history + current chunk
    std::vector<float> m_spectrum;
    // RMS of the block ending at every millisecond: beats are placed after the pass.
    static constexpr int kRmsStep = kRecordingRate / 1000;
    std::vector<float> m_rms;
    std::vector<double> m_prefix;
};

struct RecordedBeat {
    double time = 0;
    float volume = 0;
};

// Writes the recording (compact JSON, three-decimal value texts) to `path` through a
// temporary file of its own, synced to disk and renamed over it at the end. A path ending
// in ".zst" gets the text compressed (zstd) (text assets read such files transparently).
Result<void> writeRecording(const std::string& path, const RecordingBuilder& rec, std::span<const RecordedBeat> beats);
// The same text, in memory (tests, small recordings).
std::string recordingText(const RecordingBuilder& rec, std::span<const RecordedBeat> beats);

// Writes the three-decimal text of `v` at p (no terminator, up to 64 chars) and
// returns its end: the same characters as std::to_chars(fixed, 3).
char* formatFixed3(char* p, float v);

} // namespace offline
