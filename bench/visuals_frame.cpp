// Frame cost of a busy reactive scene: a sampler on two playing sources, an arc of
// 32 x 12 cells (mirrored), colour and material changers, rotation/position/scale
// waveforms and free-running spinners. The audio-only frame is measured beside it, so
// the reactive components' own cost is the difference of the two counters.
#include <benchmark/benchmark.h>

#include <cmath>

#include "audio/AudioSampler.h"
#include "bench/music_clip.h"
#include "host/Engine.h"
#include "host/audio/AudioClip.h"
#include "host/audio/AudioSubsystem.h"
#include "host/render/Animator.h"
#include "host/render/MeshRenderer.h"
#include "visuals/ArcWaveform.h"
#include "visuals/ColorChange.h"
#include "visuals/MaterialChange.h"
#include "visuals/ObjectPositionWaveform.h"
#include "visuals/ObjectRotationWaveform.h"
#include "visuals/ObjectScale.h"
#include "visuals/ParticleController.h"
#include "visuals/Rotate.h"

namespace {
using benchclip::music;

// Both variants get the same sampler and sources. The early return leaves out the rest, so the two
// benchmarks differ only by what is added after it.
void build(Scene& s, bool reactive) {
    auto clip = music();
    SceneObject* so = s.createObject("Sampler");
    AudioSampler* sampler = so->addComponent<AudioSampler>();
    for (int i = 0; i < 2; ++i) {
        auto* src = s.createObject("Source", &so->transform())->addComponent<AudioSource>();
        src->clip = clip;
        // Looping keeps the sources from running out of audio, however many frames the benchmark
        // library decides to run.
        src->loop = true;
        sampler->audioSources.emplace_back(src);
    }
    if (!reactive) return;
    auto* arc = s.createObject("Arc")->addComponent<ArcWaveform>();
    arc->numColumns = 32;
    arc->numRows = 12;
    arc->frequencyRange = FrequencyRange::Decibal;
    for (int i = 0; i < 8; ++i) {
        SceneObject* o = s.createObject("Glow");
        o->addComponent<MeshRenderer>();
        auto* c = o->addComponent<ColorChange>();
        // The remainder runs through the values 0 to 6 and then starts again, so the eighth object
        // (i = 7) gets value 0, like the first.
        c->frequencyRange = static_cast<FrequencyRange>(i % 7);
        SceneObject* m = s.createObject("Blend");
        m->addComponent<MeshRenderer>();
        m->addComponent<MaterialChange>()->frequencyRange = FrequencyRange::Bass;
        s.createObject("Spin")->addComponent<Rotate>()->speed = 40;
    }
    for (int k = 0; k < 4; ++k) {
        auto* r = s.createObject("Rotator")->addComponent<ObjectRotationWaveform>();
        auto* p = s.createObject("Bars")->addComponent<ObjectPositionWaveform>();
        p->frequencyRange = FrequencyRange::LowMidrange;
        for (int i = 0; i < 32; ++i) {
            SceneObject* o = s.createObject("Piece");
            // The first 16 pieces go into both lists, so the rotator and the bars share them,
            // while pieces 16 to 31 belong to the bars alone. Over the four groups that makes 128
            // pieces, 64 of them shared.
            if (i < 16) r->objects.emplace_back(o);
            p->objects.emplace_back(o);
        }
        SceneObject* d = s.createObject("Dancer");
        d->addComponent<Animator>();
        auto* sc = d->addComponent<ObjectScale>();
        sc->frequencyRange = FrequencyRange::Midrange;
        // The same dancer fills all eight slots, so the list has eight entries with a single
        // object behind them.
        for (int i = 0; i < 8; ++i) sc->objects.emplace_back(d);
    }
    s.createObject("Sparks")->addComponent<ParticleController>();
}

void runFrames(benchmark::State& state, bool reactive) {
    Engine engine;
    engine.addSubsystem(std::make_unique<AudioSubsystem>());
    auto s = std::make_unique<Scene>("Busy");
    // The scene is filled while this function still owns it, because the move into the engine
    // leaves `s` null.
    build(*s, reactive);
    engine.setScene(std::move(s));
    // 120 steps of 1/60 s advance the scene by two simulated seconds before timing begins.
    for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60, 0); // warm: cells built, clips playing
    // The reported time is per frame.
    for (auto _ : state) engine.frame(1.0 / 60, 0);
}
} // namespace

static void BM_BusyReactiveSceneFrame(benchmark::State& state) { runFrames(state, true); }
static void BM_AudioOnlyFrame(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_BusyReactiveSceneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioOnlyFrame)->Unit(benchmark::kMicrosecond);
