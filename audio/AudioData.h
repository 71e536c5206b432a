// Recorded analysis data: a song's beats and, per frequency band, analysis frames spread
// evenly over the song, as shipped next to the scene in a JSON text.
//
// Values are stored as decimal strings with exactly three digits after the point
// ("compressed" records, to keep the texts small); `Decompress` turns the strings back
// into numbers. Compressed text is always written and read with '.' as the separator,
// whatever the process locale, so a file written on one machine reads the same on any.
//
// The tool side (beatscape-analyze) builds records with RecordBeat / RecordSamples and
// writes them with writeAudioData; the sampler reads them with readAudioData.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/FrequencyRange.h"
#include "host/core/Json.h"
#include "host/core/Result.h"

class AudioRecorder;

// Largest frame length a recording may declare. The sampler reads 1024-value frames; the
// cap keeps a corrupt `bufferSize` from making every past-the-end query allocate.
constexpr int32_t kMaxRecordedBufferSize = 1 << 16;

// The compressed text of a value: fixed-point with three decimals ("0.500", "-1.250").
// Non-finite values have no such text and are written as "0.000".
std::string compressValue(float value);
// Reads a compressed text back. Accepts any plain decimal number ("1", "-0.5", "2.000",
// "1e-3"); one too small for a float ("1e-50") reads as 0. Rejects empty text, trailing
// characters, ',' separators, non-finite values and numbers beyond the float range.
std::optional<float> readCompressedValue(std::string_view text);
// Why readCompressedValue refused a text, for error messages: "is not a number" or "is
// outside the range of a float".
const char* compressedValueFault(std::string_view text);

struct Beat {
    float time = 0;   // seconds on the playback clock
    float volume = 0; // RMS loudness at the beat
    std::string formattedTime;   // set only in compressed records
    std::string formattedVolume; // set only in compressed records

    Beat() = default;
    // compress == false: sets time and volume. compress == true: sets only the two texts.
    Beat(float beatTime, float beatVolume, bool compress);

    // time/volume from their texts. A text that is empty leaves its value as it is (an
    // uncompressed record, or one decoded already); one that is not a number reads as 0
    // and makes the call return false.
    bool Decompress();
};

// How a beat shows in the event trace: {"time": ..., "volume": ...}.
json::Value traceValue(const Beat& b);

// One analysis frame.
struct Array {
    std::vector<float> data;                // empty in a compressed record until decoded
    std::vector<std::string> formattedData; // cleared by Decompress

    Array() = default;
    // compress == false: takes `input` as the frame (moved, not copied).
    // compress == true: stores the compressed text of each value; data stays empty.
    Array(std::vector<float> input, bool compress);

    // data = the values read from formattedData, then formattedData is cleared. A frame
    // with no texts is left as it is, so decoding twice keeps the numbers. Texts that are
    // not numbers read as 0 and make the call return false.
    bool Decompress();
};

class AudioData {
public:
    float clipLength = 0; // seconds
    int32_t bufferSize = 0;
    bool abs = false; // stored with the data; nothing reads it
    std::vector<Beat> beats;
    std::vector<Array> subBassSamples;
    std::vector<Array> bassSamples;
    std::vector<Array> lowMidSamples;
    std::vector<Array> midSamples;
    std::vector<Array> upperMidSamples;
    std::vector<Array> highSamples;
    std::vector<Array> veryHighSamples;
    std::vector<Array> decibalSamples; // raw output samples of the source

    AudioData() = default;
    // The recorder is not used; a recording made in code starts empty.
    AudioData(const AudioRecorder* recorder, float clipLength);

    void RecordBeat(float time, float volume);
    void RecordSamples(FrequencyRange freqRange, std::vector<float> data);

    // Decodes every beat, then every frame of the eight lists in table order. False if
    // any text was not a number (those values read as 0).
    bool Decompress();

    // The list of a range: 0..6 the band lists, anything else decibalSamples.
    std::vector<Array>& GetSampleArray(FrequencyRange freqRange);
    const std::vector<Array>& GetSampleArray(FrequencyRange freqRange) const;

    // The frame that belongs to a playback time: the last frame at or before it on the
    // even grid k * clipLength / (n - 1); a time within a microsecond short of a grid
    // point reads that point's frame (a clock summed from frame steps lands a hair off
    // the grid). Past clipLength: a frame of bufferSize zeros.
    // No frames for the range: logs an error and returns nothing. A recording with no
    // usable clipLength (0, negative, NaN) reads as silence: an empty frame.
    // The frames are the stored ones, handed out read-only.
    std::optional<std::span<const float>> GetSamples(FrequencyRange freqRange, double time) const;

    // Whether clipLength and bufferSize are usable (positive finite length, frame size
    // within 0..kMaxRecordedBufferSize).
    bool hasValidTiming() const;

private:
    void DecompressArrayList(std::vector<Array>& list, bool& ok);
    static std::string ArrayToString(std::span<const float> data);
};

// Member names of the eight frame lists, in table order (index = FrequencyRange value).
extern const char* const kAudioDataListNames[kFrequencyRangeCount];

// The stored text of a record: one JSON object, compact. Beats and frames are written in
// their compressed form (texts; the numeric members left at 0 and empty), compressing
// decoded values on the way, so a decoded record writes the same text as the compressed
// record it came from.
std::string writeAudioData(const AudioData& data);

// Reads a stored text and decodes it, ready for queries (values in time/volume/data,
// the texts cleared). `where` names the source in errors, which read
// "where:line:column: what". Fails on text that is not JSON, a member of the wrong type,
// a value text that is not a number, a clipLength that is not positive, or a bufferSize
// outside 0..kMaxRecordedBufferSize. Members with other names are ignored; absent ones
// read as their empty value.
Result<AudioData> readAudioData(std::string_view text, const std::string& where);

// The same checks, but the record is returned as stored (compressed, texts kept):
// for tools that rewrite recordings, and for calling Decompress in code.
Result<AudioData> readCompressedAudioData(std::string_view text, const std::string& where);
