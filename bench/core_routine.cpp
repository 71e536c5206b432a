// Routine resume cost: N components each running a routine that waits for the next
// frame (or physics step) forever; the counter is the frame loop's cost per resumed
// routine, minus nothing (the frame's own fixed cost is tiny next to N resumes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

namespace {

class Looper final : public Behaviour {
public:
    int resumes = 0;
    Routine everyFrame() {
        for (;;) {
            co_await nextFrame();
            ++resumes;
        }
    }
    Routine everyStep() {
        for (;;) {
            co_await nextPhysicsStep();
            ++resumes;
        }
    }
};

void routineResume(benchmark::State& st, bool physics) {
    const int n = static_cast<int>(st.range(0));
    LogCapture quiet;
    Engine engine;
    auto scene = std::make_unique<Scene>("bench");
    Scene* s = scene.get();
    engine.setScene(std::move(scene));
    std::vector<Looper*> loopers;
    for (int i = 0; i < n; ++i) {
        auto* l = s->createObject("R")->addComponent<Looper>();
        l->startRoutine(physics ? l->everyStep() : l->everyFrame());
        loopers.push_back(l);
    }
    const double dt = physics ? 0.02 : 1.0 / 60; // one step per frame when stepping
    engine.frame(dt, 0);
    long before = 0;
    for (auto* l : loopers) before += l->resumes;
    double ns = 0;
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < 100; ++f) engine.frame(dt, 0);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    long after = 0;
    for (auto* l : loopers) after += l->resumes;
    st.counters["ns_per_resume"] = ns / static_cast<double>(after - before);
}

void BM_RoutineResume_nextFrame(benchmark::State& st) { routineResume(st, false); }
void BM_RoutineResume_nextPhysicsStep(benchmark::State& st) { routineResume(st, true); }

} // namespace

BENCHMARK(BM_RoutineResume_nextFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoutineResume_nextPhysicsStep)->Arg(1000)->Unit(benchmark::kMillisecond);
