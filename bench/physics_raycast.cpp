// A masked ray cast through a scene of 1,000 static colliders on four layers.
#include <benchmark/benchmark.h>

#include "bench/physics_scenes.h"
#include "host/core/Random.h"

// Times single ray casts by cycling through 256 rays generated before the loop, so random number
// work stays out of the measurement. The fixed seed gives each run the same colliders and rays,
// and one frame runs between building the scene and the first cast.
static void BM_RaycastMasked(benchmark::State& state) {
    PhysicsBenchScene w;
    Scene& s = *w.scene;
    uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = s.createObject("C", Vec3{rnd() * 100 - 50, rnd() * 20, rnd() * 100 - 50}, Quat{});
        o->setLayer(i % 4);
        if (i % 2) o->addComponent<BoxCollider>()->size = {1 + rnd(), 1 + rnd(), 1 + rnd()};
        else o->addComponent<SphereCollider>()->radius = 0.5f + rnd();
    }
    w.frame();
    std::vector<std::pair<Vec3, Vec3>> rays;
    for (int i = 0; i < 256; ++i)
        rays.push_back({Vec3{rnd() * 100 - 50, 10, -60}, math::normalize(Vec3{rnd() - 0.5f, rnd() - 0.5f, 1})});
    // Layers are i % 4 and odd i get boxes, so this mask admits the 500 boxes and excludes every
    // sphere.
    const uint32_t mask = (1u << 1) | (1u << 3);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        RaycastHit h;
        auto& r = rays[i++ & 255];
        hits += Physics::castRay(r.first, r.second, h, 200.0f, mask);
        benchmark::DoNotOptimize(h);
    }
    state.counters["hit%"] = 100.0 * hits / std::max<size_t>(1, i);
}
BENCHMARK(BM_RaycastMasked)->Unit(benchmark::kNanosecond);
