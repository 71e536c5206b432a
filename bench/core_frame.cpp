// Frame overhead of the hook walk: 10,000 behaviours whose onFrame and onPhysicsStep are
// overridden but empty, 1,000 frames at 60 fps (so 0.83 physics steps per frame). The
// counter is the engine's cost per behaviour per frame, everything included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

namespace {

class EmptyBehaviour final : public Behaviour {
public:
    // Empty bodies: the calls still happen (virtual, through the scene's walk).
    void onFrame() override {}
    void onPhysicsStep() override {}
};

// Plain objects in the scene that have no per-frame hooks (transforms only), as most of
// a real scene is: the walk should not pay for them.
void frameOverhead(benchmark::State& st, int behaviours, int idleObjects, bool oneObject) {
    LogCapture quiet;
    Engine engine;
    auto scene = std::make_unique<Scene>("bench");
    SceneObject* shared = oneObject ? scene->createObject("All") : nullptr;
    for (int i = 0; i < behaviours; ++i) {
        SceneObject* o = shared ? shared : scene->createObject("B");
        o->addComponent<EmptyBehaviour>();
    }
    for (int i = 0; i < idleObjects; ++i) scene->createObject("Idle");
    engine.setScene(std::move(scene));
    engine.frame(1.0 / 60, 0); // first-frame hooks out of the way
    constexpr int kFrames = 1000;
    double ns = 0;
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) engine.frame(1.0 / 60, 0);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    st.counters["ns_per_behaviour_per_frame"] =
        ns / (static_cast<double>(st.iterations()) * kFrames * behaviours);
}

void BM_FrameOverhead_10000_behaviours(benchmark::State& st) { frameOverhead(st, 10000, 0, false); }
void BM_FrameOverhead_10000_behaviours_on_one_object(benchmark::State& st) {
    frameOverhead(st, 10000, 0, true);
}
void BM_FrameOverhead_10000_behaviours_among_10000_idle_objects(benchmark::State& st) {
    frameOverhead(st, 10000, 10000, false);
}

} // namespace

BENCHMARK(BM_FrameOverhead_10000_behaviours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOverhead_10000_behaviours_on_one_object)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOverhead_10000_behaviours_among_10000_idle_objects)->Unit(benchmark::kMillisecond);
