// Destroying and recreating objects every frame (cells rebuilt by a visual, pooled
// copies): the cost per destroyed object at the end of the frame, among many others.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

namespace {

// The empty override gives each cell a per-frame hook, so new and destroyed objects take part in
// the frame's walk.
class Cell final : public Behaviour {
public:
    void onFrame() override {}
};

void BM_DestroyAndRecreate(benchmark::State& st) {
    const int churn = static_cast<int>(st.range(0));
    const int others = static_cast<int>(st.range(1));
    LogCapture quiet;
    Engine engine;
    auto owned = std::make_unique<Scene>("bench");
    Scene* scene = owned.get();
    engine.setScene(std::move(owned));
    for (int i = 0; i < others; ++i) scene->createObject("Other")->addComponent<Cell>();
    std::vector<SceneObject*> cells;
    // This first batch has no Cell component; the replacements made in the loop do, so from the
    // second iteration on each destroyed object carries one.
    for (int i = 0; i < churn; ++i) cells.push_back(scene->createObject("Image"));
    double ns = 0;
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        // Iterating by reference stores each replacement in the slot of the object just destroyed,
        // so the next iteration does not destroy a stale pointer.
        for (SceneObject*& c : cells) {
            scene->destroy(c);
            c = scene->createObject("Image");
            c->addComponent<Cell>();
        }
        // Kept inside the timed span because destruction is completed at the end of the frame.
        engine.frame(1.0 / 60, 0);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    st.counters["ns_per_destroyed_object"] = ns / (static_cast<double>(st.iterations()) * churn);
}

} // namespace

BENCHMARK(BM_DestroyAndRecreate)->Args({100, 1000})->Args({1000, 1000})->Args({1000, 20000})->Unit(benchmark::kMicrosecond);
