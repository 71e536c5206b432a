// The sampler queries a busy scene makes in one frame (time per iteration = one frame),
// on two playing sources through the real taps: 8 band levels, 4 spectra of 64 bins, 2 sample blocks of 1024 and the
// RMS, per source (goal: under 50 us per frame). The recorded variant reads the same
// queries from a decoded recording.
#include <memory>

#include <benchmark/benchmark.h>

#include "audio/AudioSampler.h"
#include "host/Engine.h"
#include "host/audio/AudioClip.h"
#include "host/audio/AudioSubsystem.h"
#include "host/core/Log.h"

namespace {

// Mono noise in [-0.5, 0.5), identical on every call because the generator starts from the same
// seed.
PcmBuffer noiseSong(double seconds) {
    PcmBuffer b;
    b.channels = 1;
    b.sampleRate = 48000;
    b.samples.resize(size_t(seconds * 48000));
    uint32_t s = 1;
    for (float& x : b.samples) {
        s = s * 1664525u + 1013904223u;
        x = (float(s >> 8) / 16777216.0f * 2 - 1) * 0.5f;
    }
    return b;
}

// Builds a recording in memory and passes it through writeAudioData, so the sampler is given text
// just as a recorded file would hold it. For 30 s that is 601 frames in each of the 8 bands, with
// levels stepping from 0 to 0.06 and starting again every 7 frames.
std::shared_ptr<TextAsset> recording(float seconds) {
    AudioData d(nullptr, seconds);
    d.bufferSize = 1024;
    const int frames = int(seconds * 20) + 1;
    for (int k = 0; k < frames; ++k)
        for (int r = 0; r < kFrequencyRangeCount; ++r)
            d.RecordSamples(static_cast<FrequencyRange>(r), std::vector<float>(r == 7 ? 1024 : 854, 0.01f * float(k % 7)));
    auto t = std::make_shared<TextAsset>();
    t->text = writeAudioData(d);
    t->path = "bench.json";
    t->ok = true;
    return t;
}

struct BusyScene {
    Engine engine;
    AudioSampler* sampler = nullptr;
    BusyScene() {
        Log::setStderrEnabled(false);
        engine.addSubsystem(std::make_unique<AudioSubsystem>());
        auto scene = std::make_unique<Scene>("Bench", 1);
        SceneObject* o = scene->createObject("Sampler");
        for (int i = 0; i < 2; ++i) {
            auto* src = scene->createObject("Source" + std::to_string(i), &o->transform())->addComponent<AudioSource>();
            src->clip = AudioClip::fromPcm("noise", noiseSong(30));
            src->playOnCreate = false;
        }
        sampler = o->addComponent<AudioSampler>();
        // Walks the finished object list, so the sampler's own object, which has no AudioSource,
        // is skipped. Two recordings are then set to match the two sources.
        for (SceneObject* child : scene->objects())
            if (auto* src = child->getComponent<AudioSource>()) sampler->audioSources.emplace_back(src);
        sampler->audioFiles = {recording(30), recording(30)};
        // The scene pointer is empty after this move, so all setup through it comes first; the raw
        // sampler pointer stays usable while the engine holds the scene.
        engine.setScene(std::move(scene));
        // Ten frames, a sixth of a second of engine time, run before any query is timed.
        for (int i = 0; i < 10; ++i) engine.frame(1.0 / 60, 0);
    }
};

// Makes 15 queries per source, 30 in all. The spectra use every second band, 0, 2, 4 and 6, and
// the recorded flag alone switches between the live and recorded variants.
void busyFrame(AudioSampler& s, bool recorded, benchmark::State& state) {
    for (int src = 0; src < 2; ++src) {
        for (int r = 0; r < 8; ++r)
            benchmark::DoNotOptimize(s.GetFrequencyVol(src, static_cast<FrequencyRange>(r), recorded, false));
        for (int r = 0; r < 4; ++r)
            benchmark::DoNotOptimize(s.GetFrequencyData(src, static_cast<FrequencyRange>(r * 2), 64, true, recorded));
        benchmark::DoNotOptimize(s.GetAudioSamples(src, 1024, true, recorded));
        benchmark::DoNotOptimize(s.GetAudioSamples(src, recorded));
        benchmark::DoNotOptimize(s.GetRMS(src, recorded, false));
    }
}

void BM_BusyFrameQueriesLive(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count; the scene is built once, outside the loop. The loop does not advance the
    // engine, so it times queries alone.
    static BusyScene scene;
    for (auto _ : state) busyFrame(*scene.sampler, false, state);
}
BENCHMARK(BM_BusyFrameQueriesLive)->Unit(benchmark::kMicrosecond);

void BM_BusyFrameQueriesRecorded(benchmark::State& state) {
    static BusyScene scene;
    for (auto _ : state) busyFrame(*scene.sampler, true, state);
}
BENCHMARK(BM_BusyFrameQueriesRecorded)->Unit(benchmark::kMicrosecond);

} // namespace
