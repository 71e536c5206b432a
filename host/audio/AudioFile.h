// Audio files in and out: decode (WAV, FLAC, Ogg/Vorbis, Opus, MP3) to interleaved
// float PCM at the engine's output rate, a high-quality resampler, and a WAV/FLAC
// writer. The player's clips and the offline tools use these same functions, so a song
// decodes to the same samples live and recorded.
//
// All functions are safe to call from worker threads (scene loads decode off the main
// thread; the analyzer decodes several songs at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Result.h"

class OutputFile;

struct PcmBuffer {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples; // interleaved, channels * frames() values
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    bool empty() const { return samples.empty(); }
};

// What a file holds, read from its header without decoding it.
struct AudioFileInfo {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
    std::string format; // "wav", "flac", "ogg", "mp3", ...
};

// Reads the header. Errors name the file and the reason (unreadable, zero-length,
// unsupported format, no audio frames).
Result<AudioFileInfo> probeAudioFile(const std::string& path);

// Decodes the whole file and resamples it to `targetRate` (0 keeps the file's rate).
// Channels are kept as they are. Errors name the file and the reason: unreadable,
// zero-length, unsupported, truncated (the header promised more frames than the file
// holds, or the data stops with a read error).
Result<PcmBuffer> decodeAudioFile(const std::string& path, int targetRate = 48000);

// Decodes `data` (a whole file held in memory); `name` is used in error texts.
Result<PcmBuffer> decodeAudioMemory(const void* data, size_t size, const std::string& name,
                                    int targetRate = 48000);

// Streams the file through `onChunk` in pieces of about `chunkFrames` frames at
// `targetRate`, so a long song never has to be held whole. Each chunk is interleaved
// with the file's channel count. Returning false from `onChunk` stops early (not an
// error). The concatenated chunks equal decodeAudioFile's samples.
using PcmChunkFn = std::function<bool(const PcmBuffer& chunk)>;
Result<void> decodeAudioFileStreaming(const std::string& path, int targetRate,
                                      const PcmChunkFn& onChunk, size_t chunkFrames = 65536);

// Decodes a file piece by piece from any output frame on, for playing a long song
// without holding it whole. Each read() decodes one block of the file (16384 frames at
// its own rate) and appends what it gives at `targetRate`, interleaved with the file's
// channel count (a read that is still on its way to the start frame may append
// nothing). From frame 0 the pieces concatenate to decodeAudioFile's samples; from a
// later frame they are the same samples wherever the decoder seeks exactly and the
// ratio is rational (lossless files at any common rate), the nearest the decoder's own
// seek gives otherwise.
class AudioFileReader {
public:
    static Result<std::unique_ptr<AudioFileReader>> open(const std::string& path, int targetRate = 48000,
                                                         int64_t startFrame = 0);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFileInfo& info() const;
    // True while more may follow; false once the end is reached (what this read appended
    // is the last). An error (the data stops with a read error, or sooner than the header
    // promised) also ends the reader.
    Result<bool> read(std::vector<float>& out);
    bool finished() const;
    // Output frame of the next frame read() appends.
    int64_t position() const;
    // The warning for samples that had to be cleaned so far (not numbers, far beyond
    // full scale), as decodeAudioFile logs it; "" when none were.
    std::string cleanedReport() const;

private:
    AudioFileReader() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Sample-rate conversion with a band-limited sinc resampler; keeps the channel count.
// The output has round(frames * targetRate / sampleRate) frames and no added delay.
Result<PcmBuffer> resample(const PcmBuffer& in, int targetRate);

// Writes 32-bit float WAV (".wav") or 24-bit FLAC (".flac"), chosen by extension. The
// data goes to a temporary file beside `path` that is renamed over it at the end, so an
// existing file is never left half-written.
Result<void> writeAudioFile(const std::string& path, const PcmBuffer& pcm);

// Writes a WAV (32-bit float) or FLAC (24-bit) file piece by piece, for recordings of
// unknown length (`--audio-out`). The data goes to a temporary file beside `path` and is
// renamed over it by finish(); a writer dropped without finish() removes its temporary.
// Once a write fails (a full disk), every later write and finish() fail too and nothing
// is put in place: a cut recording never looks like a whole one. Non-finite samples are
// written as 0.
class AudioFileWriter {
public:
    static Result<std::unique_ptr<AudioFileWriter>> open(const std::string& path, int channels, int sampleRate);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Interleaved frames, channels() values each.
    Result<void> write(const float* samples, size_t frames);
    Result<void> finish();
    int channels() const { return m_channels; }
    int64_t framesWritten() const { return m_frames; }
    const std::string& path() const { return m_path; }

private:
    AudioFileWriter() = default;
    void* m_file = nullptr; // SNDFILE*, kept out of this header
    std::unique_ptr<OutputFile> m_out;
    std::vector<float> m_clean; // a block with its non-finite samples zeroed
    std::string m_path;
    int m_channels = 0;
    int64_t m_frames = 0;
};

// "Artist - Title" (or the title alone) from the file's tags; "" when it has none or
// cannot be read.
std::string readTitleTag(const std::string& path);
