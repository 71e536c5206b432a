// Decoding a recorded analysis text of a 5-minute song, beside the raw JSON parse of the
// same text in the same run (goal: decode within 2x of the raw parse).
//
// The recording has the shape the analyzer writes for a song: 10 frames a second per
// range, 64 values a frame in each of the eight lists, and a beat every half second,
// all compressed (about 11 MB of text).
#include <string>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "audio/AudioData.h"
#include "host/core/Json.h"
#include "host/core/Random.h"

namespace {

const std::string& recordingText() {
    static const std::string text = [] {
        const float seconds = 300;
        const int framesPerSecond = 10, values = 64;
        AudioData d(nullptr, seconds);
        d.bufferSize = values;
        uint32_t state = 12345;
        auto next = [&state] { // small LCG: the values only need to look like audio
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / 16777216.0f;
        };
        for (float t = 0.25f; t < seconds; t += 0.5f) d.RecordBeat(t, next() * 0.5f);
        const int frames = static_cast<int>(seconds * framesPerSecond) + 1;
        for (int r = 0; r < kFrequencyRangeCount; ++r)
            for (int k = 0; k < frames; ++k) {
                std::vector<float> f(values);
                for (float& v : f) v = r == 7 ? next() * 2 - 1 : next() * 0.2f;
                d.RecordSamples(static_cast<FrequencyRange>(r), std::move(f));
            }
        return writeAudioData(d);
    }();
    return text;
}

void BM_RawJsonParse(benchmark::State& state) {
    const std::string& text = recordingText();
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
BENCHMARK(BM_RawJsonParse)->Unit(benchmark::kMillisecond);

// The host's general tree parser, for reference (what a reader built on it would pay).
void BM_HostJsonTreeParse(benchmark::State& state) {
    const std::string& text = recordingText();
    for (auto _ : state) {
        auto v = json::parse(text, "song.json");
        if (!v) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_HostJsonTreeParse)->Unit(benchmark::kMillisecond);

void BM_DecodeRecording(benchmark::State& state) {
    const std::string& text = recordingText();
    for (auto _ : state) {
        auto d = readAudioData(text, "song.json");
        if (!d) state.SkipWithError(d.error().message().c_str());
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeRecording)->Unit(benchmark::kMillisecond);

void BM_WriteRecording(benchmark::State& state) {
    auto d = readAudioData(recordingText(), "song.json");
    for (auto _ : state) benchmark::DoNotOptimize(writeAudioData(*d));
}
BENCHMARK(BM_WriteRecording)->Unit(benchmark::kMillisecond);

} // namespace
