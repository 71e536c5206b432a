// Render costs: CPU time to collect and submit a busy scene, draw calls for 1,000
// identical cells, and whole offscreen 1280x720 frames (draw + readback) per second on
// this machine's GL (llvmpipe in CI).
//
//   build/<dir>/bench/render_bench
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/player/AllComponents.h"
#include "bench/egl_context.h"
#include "bench/render_scenes.h"
#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/render/OffscreenCapture.h"
#include "host/render/PngWriter.h"
#include "host/render/RenderCollector.h"
#include "host/render/RenderSubsystem.h"
#include "host/scene/SceneFile.h"

namespace {
using benchgl::context;

std::unique_ptr<RenderSubsystem> renderer720(GlContext* ctx) {
    auto r = std::make_unique<RenderSubsystem>(ctx, RenderSubsystem::Options{1280, 720});
    if (!r->init()) return nullptr;
    return r;
}
} // namespace

// The scene side alone: walking the components into a draw list.
static void BM_CollectBusyScene(benchmark::State& state) {
    Log::setStderrEnabled(false);
    auto scene = renderscenes::busyScene();
    for (int f = 0; f < 120; ++f) renderscenes::stepBusyScene(*scene, f); // particles up to speed
    RenderCollector collector;
    RenderList list;
    for (auto _ : state) {
        collector.collect(*scene, list, CollectOptions{}); // 1280 x 720
        benchmark::DoNotOptimize(list.meshes.data());
    }
    state.counters["particles"] = static_cast<double>(list.particles.size());
}
BENCHMARK(BM_CollectBusyScene)->Unit(benchmark::kMicrosecond);

// Collect plus every GL call of the frame, without waiting for the GPU to finish: the
// main thread's cost of drawing the busy scene.
static void BM_SubmitBusyScene(benchmark::State& state) {
    Log::setStderrEnabled(false);
    EglContext* ctx = context();
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    auto scene = renderscenes::busyScene();
    for (int f = 0; f < 120; ++f) renderscenes::stepBusyScene(*scene, f);
    auto r = renderer720(ctx);
    r->renderScene(*scene);
    glFinish();
    for (auto _ : state) {
        r->renderScene(*scene);
        state.PauseTiming();
        glFinish(); // keep the GPU's work out of the next iteration's submit time
        state.ResumeTiming();
    }
    state.counters["draw_calls"] = r->renderer().stats().drawCalls;
    state.counters["instances"] = r->renderer().stats().instances;
}
BENCHMARK(BM_SubmitBusyScene)->Unit(benchmark::kMicrosecond);

// 1,000 identical cells, each with its own material instance: how many draw calls.
static void BM_ThousandCellsDrawCalls(benchmark::State& state) {
    Log::setStderrEnabled(false);
    EglContext* ctx = context();
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    Scene s;
    SceneObject* cam = s.createObject("Cam", {0, 0, -40}, {});
    cam->addComponent<Camera>();
    auto mat = Material::create(Shader::find("Lit"));
    for (int i = 0; i < 1000; ++i) {
        auto* m = s.createObject("Cell", {float(i % 40) - 20, float(i / 40) - 12, 0}, {})->addComponent<MeshRenderer>();
        m->setSharedMaterial(mat);
        m->material()->setColor(math::hsvToRgb(i / 1000.0f, 1, 1));
    }
    s.start();
    auto r = renderer720(ctx);
    for (auto _ : state) {
        r->renderScene(s);
        glFinish();
    }
    state.counters["draw_calls"] = r->renderer().stats().drawCalls;
}
BENCHMARK(BM_ThousandCellsDrawCalls)->Unit(benchmark::kMillisecond);

// Whole offscreen frames of the busy scene at 1280x720: draw, finish and read back.
static void BM_Offscreen720pFrame(benchmark::State& state) {
    Log::setStderrEnabled(false);
    EglContext* ctx = context();
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    auto scene = renderscenes::busyScene();
    for (int f = 0; f < 120; ++f) renderscenes::stepBusyScene(*scene, f);
    auto r = renderer720(ctx);
    Image img;
    int frame = 120;
    for (auto _ : state) {
        renderscenes::stepBusyScene(*scene, frame++);
        r->renderScene(*scene);
        r->readFrame(img);
        benchmark::DoNotOptimize(img.rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Offscreen720pFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The content's own scenes as loaded (experience scenes 1-4): collect + submit at 720p.
static void BM_SubmitContentScene(benchmark::State& state) {
    Log::setStderrEnabled(false);
    EglContext* ctx = context();
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    registerAllComponents();
    Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content"});
    std::string path = std::string(BS_SOURCE_DIR) + "/content/scenes/scene" + std::to_string(state.range(0)) + ".json";
    auto scene = scenefile::load(path, static_cast<int>(state.range(0)));
    if (!scene) {
        state.SkipWithError(scene.error().message().c_str());
        return;
    }
    scene.value()->start();
    auto r = renderer720(ctx);
    for (auto _ : state) {
        r->renderScene(**scene);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["draw_calls"] = r->renderer().stats().drawCalls;
    state.counters["meshes"] = static_cast<double>(r->lastList().meshes.size());
    state.counters["triangles"] = r->renderer().stats().triangles;
}
BENCHMARK(BM_SubmitContentScene)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

// Encoding one 1280x720 frame of the busy scene as PNG at a zlib level (the capture uses
// level 1 on its worker threads).
static void BM_PngEncode720p(benchmark::State& state) {
    Log::setStderrEnabled(false);
    EglContext* ctx = context();
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    auto scene = renderscenes::busyScene();
    for (int f = 0; f < 120; ++f) renderscenes::stepBusyScene(*scene, f);
    auto r = renderer720(ctx);
    r->renderScene(*scene);
    Image img;
    r->readFrame(img);
    std::string path = "/tmp/bs_bench_frame_" + std::to_string(::getpid()) + ".png";
    for (auto _ : state) PngWriter::writeNow(path, img, static_cast<int>(state.range(0)));
    std::remove(path.c_str());
}
BENCHMARK(BM_PngEncode720p)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// --frames-out with --every 1 at 1280x720: draw, read back and hand to the PNG workers;
// the bounded queue makes this the sustained rate, encoding included.
static void BM_CaptureEveryFrame720p(benchmark::State& state) {
    Log::setStderrEnabled(false);
    EglContext* ctx = context();
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    auto scene = renderscenes::busyScene();
    for (int f = 0; f < 120; ++f) renderscenes::stepBusyScene(*scene, f);
    auto r = renderer720(ctx);
    std::string dir = "/tmp/bs_bench_capture_" + std::to_string(::getpid());
    OffscreenCapture capture;
    if (!capture.start(dir, 1)) {
        state.SkipWithError("cannot create the capture folder");
        return;
    }
    uint64_t frame = 0;
    for (auto _ : state) {
        r->renderScene(*scene);
        Image img;
        r->readFrame(img);
        capture.frameRendered(frame++ % 16, std::move(img)); // 16 files, rewritten
    }
    if (!capture.finish()) state.SkipWithError("frames could not be written");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CaptureEveryFrame720p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
