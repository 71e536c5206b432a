// Headless frame of every experience scene (1-4) as shipped: the subsystems a headless
// player run installs (scene manager, physics, UI, audio on the virtual sink, scripted
// input), the scene opened through the scene list, warmed up for two seconds, then one
// engine frame per iteration on the 60 fps grid. Arg 0 is the scene, arg 1 how many
// times its visual objects are there: the root objects holding renderers or reactive
// visuals are copied (copies side by side, each with its own components) to that many.
//
//   build/<dir>/bench/bench_scene_frame
//   build/<dir>/bench/bench_scene_frame --benchmark_filter='/3/'
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/headless_run.h"

namespace {
using headlessrun::HeadlessRun;
using headlessrun::multiplyVisuals;

void BM_ExperienceSceneFrame(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const int times = static_cast<int>(state.range(1));
    auto run = std::make_unique<HeadlessRun>();
    std::string error;
    if (!run->open(index, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t objects = multiplyVisuals(*run->engine.scene(), times);
    run->frames(60); // the copies' first frames out of the way
    for (auto _ : state) {
        run->frames(1);
        // The song loops (see open()); should the scene still be left, it is opened
        // again outside the timing.
        if (run->engine.scene()->index() != index) {
            state.PauseTiming();
            run.reset();
            run = std::make_unique<HeadlessRun>();
            if (!run->open(index, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            multiplyVisuals(*run->engine.scene(), times);
            run->frames(60);
            state.ResumeTiming();
        }
    }
    state.counters["objects"] = static_cast<double>(objects);
}

} // namespace

BENCHMARK(BM_ExperienceSceneFrame)
    ->ArgsProduct({{1, 2, 3, 4}, {1, 16}})
    ->ArgNames({"scene", "x"})
    ->Unit(benchmark::kMicrosecond);
