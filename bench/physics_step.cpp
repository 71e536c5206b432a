// One fixed step of a world where bodies keep touching: boxes in a walled pit, stirred
// so they do not fall asleep.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/physics_scenes.h"

static void BM_FixedStepTouchingBodies(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PhysicsBenchScene w;
    Scene& s = *w.scene;
    s.createObject("Floor", Vec3{0, -0.5f, 0}, Quat{})->addComponent<BoxCollider>()->size = {12, 1, 12};
    const float wall = 6;
    for (int i = 0; i < 4; ++i) {
        Vec3 at = i < 2 ? Vec3{i == 0 ? -wall : wall, 5, 0} : Vec3{0, 5, i == 2 ? -wall : wall};
        auto* c = s.createObject("Wall", at, Quat{})->addComponent<BoxCollider>();
        c->size = i < 2 ? Vec3{1, 10, 12} : Vec3{12, 10, 1};
    }
    // Dropped tilted (each its own turn), so they land as a jumbled heap, touching on
    // every side, rather than as neat columns that a long run would only later knock over.
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < n; ++i) {
        int x = i % 10, z = (i / 10) % 10, y = i / 100;
        float fi = static_cast<float>(i);
        Quat tilt = math::euler(std::fmod(fi * 37.0f, 90.0f) - 45, std::fmod(fi * 61.0f, 360.0f),
                                std::fmod(fi * 23.0f, 90.0f) - 45);
        SceneObject* o = s.createObject("Box", Vec3{-4.5f + x, 0.8f + y * 1.4f, -4.5f + z}, tilt);
        o->addComponent<BoxCollider>()->size = {0.9f, 0.9f, 0.9f};
        auto* rb = o->addComponent<RigidBody>();
        bodies.push_back(rb);
    }
    for (int i = 0; i < 150; ++i) w.frame(); // fall and settle into a heap
    // Keep every body awake and in contact: a small push to a few each step, turning
    // round (golden angle) so the pile does not drift against one wall as the run goes on.
    int k = 0;
    auto stir = [&] {
        for (int j = 0; j < 5; ++j, ++k) {
            float a = static_cast<float>(k) * 2.39996f;
            bodies[static_cast<size_t>(k) % bodies.size()]->addForce({0.5f * std::cos(a), 2, 0.5f * std::sin(a)},
                                                                     ForceMode::VelocityChange);
        }
        for (RigidBody* b : bodies) b->wakeUp();
        w.frame();
    };
    // Measure the stirred heap, not its first jumble.
    for (int i = 0; i < 250; ++i) stir();
    for (auto _ : state) stir();
    PhysicsStats st = Physics::stats();
    state.counters["bodies"] = n;
    state.counters["pairs"] = st.touchingPairs;
    state.counters["points"] = st.contactPoints;
}
// A shaken heap keeps settling denser (more pairs) the longer it is shaken, so every run
// measures the same stretch of it: a fixed number of steps.
// Where a step of 500 goes (perf, this machine kind, some 1.8 ms): about 4000 contact
// points, so 8000 solver rows (normal and one friction direction) ten times over, are 60 %
// (Bullet's setup of the rows 17 %, the row sweeps 37 %); box-box contact generation 27 %;
// this engine's callbacks and pose sync under 8 %. Fewer iterations make towers sway
// visibly (PhysicsTest's towers fail at 5), and this Bullet build has no task scheduler.
BENCHMARK(BM_FixedStepTouchingBodies)->Arg(100)->Arg(500)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The same count spread over a floor, each body resting on it (one touching pair per
// body), kept awake.
static void BM_FixedStepBodiesOnAFloor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PhysicsBenchScene w;
    Scene& s = *w.scene;
    s.createObject("Floor", Vec3{0, -0.5f, 0}, Quat{})->addComponent<BoxCollider>()->size = {100, 1, 100};
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < n; ++i) {
        SceneObject* o = s.createObject("Ball", Vec3{-44.0f + (i % 25) * 3.5f, 0.5f, -44.0f + (i / 25) * 3.5f}, Quat{});
        o->addComponent<SphereCollider>()->radius = 0.5f;
        bodies.push_back(o->addComponent<RigidBody>());
    }
    for (int i = 0; i < 50; ++i) w.frame();
    for (auto _ : state) {
        for (RigidBody* b : bodies) b->wakeUp();
        w.frame();
    }
    state.counters["bodies"] = n;
}
BENCHMARK(BM_FixedStepBodiesOnAFloor)->Arg(500)->Unit(benchmark::kMicrosecond);

// A settled pile left alone: Bullet puts resting bodies to sleep.
static void BM_FixedStepSleepingPile(benchmark::State& state) {
    PhysicsBenchScene w;
    Scene& s = *w.scene;
    s.createObject("Floor", Vec3{0, -0.5f, 0}, Quat{})->addComponent<BoxCollider>()->size = {40, 1, 40};
    for (int i = 0; i < 500; ++i) {
        int x = i % 10, z = (i / 10) % 10, y = i / 100;
        SceneObject* o = s.createObject("Box", Vec3{-4.5f + x * 1.1f, 0.5f + y * 1.05f, -4.5f + z * 1.1f}, Quat{});
        o->addComponent<BoxCollider>()->size = {0.9f, 0.9f, 0.9f};
        o->addComponent<RigidBody>();
    }
    for (int i = 0; i < 300; ++i) w.frame();
    for (auto _ : state) w.frame();
    PhysicsStats st = Physics::stats();
    state.counters["awake"] = st.awakeBodies;
    state.counters["pairs"] = st.touchingPairs;
}
BENCHMARK(BM_FixedStepSleepingPile)->Unit(benchmark::kMicrosecond);
