// The waveform displays at the sizes a scene author may ask for: a pad of 32 rings x 128
// points (Wave, every physics step), a sphere of 512 objects and a 32 x 16 UI panel, all
// on one sampler playing music. Measured:
//   - BM_WaveformsFrame - BM_WaveformsAudioOnlyFrame: the components' own cost per frame
//     (60 fps, so about one physics step per frame);
//   - BM_WaveformsSubmit: our CPU side of drawing them: collecting the scene into a draw
//     list, the renderer's strip and batch building and GL submission (the GPU's work is
//     kept out with glFinish outside the timed part), plus the UI draw list of the panel;
//     draw calls are reported as a counter.
//
//   build/<dir>/bench/bench_visuals_waveforms
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cmath>

#include "audio/AudioSampler.h"
#include "bench/egl_context.h"
#include "bench/music_clip.h"
#include "host/Engine.h"
#include "host/audio/AudioClip.h"
#include "host/audio/AudioSubsystem.h"
#include "host/core/Log.h"
#include "host/render/Camera.h"
#include "host/render/MeshRenderer.h"
#include "host/render/RenderCollector.h"
#include "host/render/RenderSubsystem.h"
#include "host/render/UiPass.h"
#include "host/ui/Canvas.h"
#include "host/ui/UiSubsystem.h"
#include "visuals/PadWaveform.h"
#include "visuals/PanelWaveform.h"
#include "visuals/SphereWaveform.h"

namespace {
using benchclip::music;

// `displays`: bit 0 the pad, bit 1 the sphere, bit 2 the panel.
void build(Scene& s, int displays) {
    SceneObject* camObj =
        s.createObject("Main Camera", {0, 6, -16}, math::lookRotation(Vec3{0, -6, 16}));
    camObj->setTag("MainCamera");
    camObj->addComponent<Camera>();
    SceneObject* so = s.createObject("Sampler");
    AudioSampler* sampler = so->addComponent<AudioSampler>();
    auto* src = s.createObject("Source", &so->transform())->addComponent<AudioSource>();
    src->clip = music();
    src->loop = true;
    sampler->audioSources.emplace_back(src);
    if (displays & 1) {
        auto* pad = s.createObject("Pad")->addComponent<PadWaveform>();
        pad->numLines = 32;
        pad->lineAttributes.lineSegments = 128;
        pad->padType = PadType::Wave;
    }
    if (displays & 2) {

        SceneObject* ball = s.createObject("Sphere", {0, 4, 6}, {});
        auto* sphere = ball->addComponent<SphereWaveform>();
        sphere->rotationType = RotationType::Rand;
        sphere->radius = 3;
        auto mat = Material::create(Shader::find("Emissive"));
        for (int i = 0; i < 512; ++i) {
            SceneObject* o = s.createObject("Dot", &ball->transform());
            o->transform().setLocalScale({0.1f, 0.1f, 0.1f});
            auto* mr = o->addComponent<MeshRenderer>();
            mr->primitive = PrimitiveKind::Cube;
            mr->setSharedMaterial(mat);
            sphere->objects.emplace_back(o);
        }
    }
    if (displays & 4) {

        SceneObject* canvasObj = s.createObject("Canvas", {0, 2, 4}, {});
        canvasObj->transform().setLocalScale({0.01f, 0.01f, 0.01f});
        auto* canvas = canvasObj->addComponent<Canvas>();
        canvas->renderMode = CanvasRenderMode::WorldSpace;
        canvas->worldSize = {800, 300};
        SceneObject* p = s.createObject("Panel", &canvasObj->transform());
        p->addComponent<UiRect>()->sizeDelta = {0, 0};
        auto* panel = p->addComponent<PanelWaveform>();
        panel->numColumns = 32;
        panel->numRows = 16;
    }
}

struct World {
    Engine engine;
    explicit World(int displays) {
        Log::setStderrEnabled(false);
        engine.addSubsystem(std::make_unique<AudioSubsystem>());
        engine.addSubsystem(std::make_unique<UiSubsystem>());
        auto s = std::make_unique<Scene>("Waveforms");
        build(*s, displays);
        engine.setScene(std::move(s));
        for (int i = 0; i < 120; ++i)
            engine.frame(1.0 / 60, 0); // cells built, clip playing
    }
};

void runFrames(benchmark::State& state, int displays) {
    World w(displays);
    for (auto _ : state)
        w.engine.frame(1.0 / 60, 0);
}

using benchgl::context;
} // namespace

// Arg: which displays (7 = all three; 1 pad, 2 sphere, 4 panel alone).
static void BM_WaveformsFrame(benchmark::State& state) {
    runFrames(state, static_cast<int>(state.range(0)));
}
static void BM_WaveformsAudioOnlyFrame(benchmark::State& state) {
    runFrames(state, 0);
}
BENCHMARK(BM_WaveformsFrame)->Arg(7)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveformsAudioOnlyFrame)->Unit(benchmark::kMicrosecond);

static void BM_WaveformsSubmit(benchmark::State& state) {
    EglContext* ctx = context();
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    World w(static_cast<int>(state.range(0)));
    RenderSubsystem r(ctx, RenderSubsystem::Options{1280, 720});
    if (!r.init()) {
        state.SkipWithError("renderer did not start");
        return;
    }
    Scene& scene = *w.engine.scene();
    UiDrawList screen, world;
    r.renderScene(scene);
    glFinish();
    for (auto _ : state) {
        r.renderScene(scene);
        screen.clear();
        world.clear();
        UiSubsystem::build(scene, screen, world);
        benchmark::DoNotOptimize(world.vertices.data());
        state.PauseTiming();
        glFinish(); // the GPU's work stays out of the next submit
        state.ResumeTiming();
    }
    state.counters["draw_calls"] = r.renderer().stats().drawCalls;
    state.counters["ui_batches"] = static_cast<double>(world.batches.size());
    state.counters["ui_quads"] = static_cast<double>(world.vertices.size() / 6);
}
BENCHMARK(BM_WaveformsSubmit)->Arg(7)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// The scene side of drawing alone: the draw list of the three displays.
static void BM_WaveformsCollect(benchmark::State& state) {
    World w(7);
    RenderCollector collector;
    RenderList list;
    for (auto _ : state) {
        collector.collect(*w.engine.scene(), list, CollectOptions{}); // 1280 x 720
        benchmark::DoNotOptimize(list.linePoints.data());
    }
}
BENCHMARK(BM_WaveformsCollect)->Unit(benchmark::kMicrosecond);

// The UI draw list of the panel's cells alone (what the UI pass then uploads and draws).
static void BM_PanelUiBuild(benchmark::State& state) {
    World w(4);
    UiDrawList screen, world;
    for (auto _ : state) {
        screen.clear();
        world.clear();
        UiSubsystem::build(*w.engine.scene(), screen, world);
        benchmark::DoNotOptimize(world.vertices.data());
    }
}
BENCHMARK(BM_PanelUiBuild)->Unit(benchmark::kMicrosecond);

// The UI layout pass over the panel's cells alone (it runs twice a frame).
static void BM_PanelLayout(benchmark::State& state) {
    World w(4);
    Scene& scene = *w.engine.scene();
    for (auto _ : state) UiSubsystem::layout(scene);
}
BENCHMARK(BM_PanelLayout)->Unit(benchmark::kMicrosecond);
