// Decoding a recorded analysis text of a 5-minute song, beside the raw JSON parse of the
// same text in the same run (goal: decode within 2x of the raw parse).
//
// Two shapes (the benchmark argument), all values compressed:
//   0: compact: 10 frames a second, 64 values a frame in each list (~13 MB of text);
//   1: what beatscape-analyze writes: 20 frames a second, band frames holding bins
//      0..hi of their band (3 to 854 values), 1024 raw samples a frame (~110 MB).
#include <string>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "audio/AudioData.h"
#include "host/core/Json.h"

namespace {

std::string makeRecording(bool analyzerShape) {
    const float seconds = 300;
    const int framesPerSecond = analyzerShape ? 20 : 10;
    // Band lengths bins 0..hi at 48 kHz: 3, 11, 22, 86, 171, 257, 854; raw blocks 1024.
    const int analyzerLengths[kFrequencyRangeCount] = {3, 11, 22, 86, 171, 257, 854, 1024};
    AudioData d(nullptr, seconds);
    d.bufferSize = analyzerShape ? 1024 : 64;
    uint32_t state = 12345;
    auto next = [&state] { // small LCG: the values only need to look like audio
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (float t = 0.25f; t < seconds; t += 0.5f) d.RecordBeat(t, next() * 0.5f);
    const int frames = static_cast<int>(seconds * framesPerSecond) + 1;
    for (int r = 0; r < kFrequencyRangeCount; ++r)
        for (int k = 0; k < frames; ++k) {
            std::vector<float> f(size_t(analyzerShape ? analyzerLengths[r] : 64));
            for (float& v : f) v = r == 7 ? next() * 2 - 1 : next() * 0.2f;
            d.RecordSamples(static_cast<FrequencyRange>(r), std::move(f));
        }
    return writeAudioData(d);
}

const std::string& recordingText(int shape) {
    static const std::string compact = makeRecording(false);
    if (shape == 0) return compact;
    static const std::string analyzer = makeRecording(true);
    return analyzer;
}

void BM_RawJsonParse(benchmark::State& state) {
    const std::string& text = recordingText(int(state.range(0)));
    for (auto _ : state) {
        simdjson::padded_string padded(text);
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RawJsonParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The host's general tree parser, for reference (what a reader built on it would pay).
void BM_HostJsonTreeParse(benchmark::State& state) {
    const std::string& text = recordingText(int(state.range(0)));
    for (auto _ : state) {
        auto v = json::parse(text, "song.json");
        if (!v) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_HostJsonTreeParse)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DecodeRecording(benchmark::State& state) {
    const std::string& text = recordingText(int(state.range(0)));
    for (auto _ : state) {
        auto d = readAudioData(text, "song.json");
        if (!d) state.SkipWithError(d.error().message().c_str());
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteRecording(benchmark::State& state) {
    auto d = readAudioData(recordingText(int(state.range(0))), "song.json");
    for (auto _ : state) benchmark::DoNotOptimize(writeAudioData(*d));
}
BENCHMARK(BM_WriteRecording)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
