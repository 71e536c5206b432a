// One fixed step of a world where bodies keep touching: boxes in a walled pit, stirred
// so they do not fall asleep.
#include <benchmark/benchmark.h>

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
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < n; ++i) {
        int x = i % 10, z = (i / 10) % 10, y = i / 100;
        SceneObject* o = s.createObject("Box", Vec3{-4.5f + x, 0.5f + y * 1.05f, -4.5f + z}, Quat{});
        o->addComponent<BoxCollider>()->size = {0.9f, 0.9f, 0.9f};
        auto* rb = o->addComponent<RigidBody>();
        bodies.push_back(rb);
    }
    for (int i = 0; i < 100; ++i) w.frame(); // settle into a resting pile
    int k = 0;
    for (auto _ : state) {
        // Keep every body awake and in contact: a small push to a few each step.
        for (int j = 0; j < 5; ++j) bodies[(k++) % bodies.size()]->addForce({0.5f, 2, 0}, ForceMode::VelocityChange);
        for (RigidBody* b : bodies) b->wakeUp();
        w.frame();
    }
    state.counters["bodies"] = n;
}
BENCHMARK(BM_FixedStepTouchingBodies)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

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
}
BENCHMARK(BM_FixedStepSleepingPile)->Unit(benchmark::kMicrosecond);
