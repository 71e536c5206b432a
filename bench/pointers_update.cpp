// Cost of the pointers' per-event work in a scene of 1,000 colliders (a third of them
// with a receiver): a straight laser's motion step (follow, ray cast, hover dispatch,
// line, reticle), and one frame of the input hub driving a straight laser and a curved
// laser (20 segments, a ray each until one hits) beside a gaze pointer.
#include <benchmark/benchmark.h>

#include "bench/physics_scenes.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/render/MeshRenderer.h"
#include "input/TactoHelper.h"
#include "input/TactoUtilities.h"
#include "pointers/StandardBaseReceiver.h"
#include "pointers/StandardCurvedLaserPointer.h"
#include "pointers/StandardGazePointer.h"
#include "pointers/StandardLaserPointer.h"

namespace {
struct CountingReceiver : StandardBaseReceiver {
    int calls = 0;
    void Hover(Vec3, Transform&) override { ++calls; }
    void HoverEnter(Vec3, Transform&) override { ++calls; }
    void HoverExit(Vec3, Transform&) override { ++calls; }
};

// 1,000 boxes and spheres in a 40 x 10 x 40 m block in front of the origin, a floor
// under it, every third one a receiver.
void fill(Scene& s) {
    uint32_t seed = 777;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = s.createObject("C", Vec3{rnd() * 40 - 20, rnd() * 10 - 2, 2 + rnd() * 40}, Quat{});
        if (i % 2) o->addComponent<BoxCollider>()->size = {0.3f + rnd(), 0.3f + rnd(), 0.3f + rnd()};
        else o->addComponent<SphereCollider>()->radius = 0.2f + 0.5f * rnd();
        if (i % 3 == 0) o->addComponent<CountingReceiver>();
    }
    s.createObject("Floor", Vec3{0, -3, 20}, Quat{})->addComponent<BoxCollider>()->size = {200, 1, 200};
}

SceneObject* reticle(Scene& s) {
    SceneObject* r = s.createObject("Reticle", Vec3{}, Quat{});
    r->addComponent<MeshRenderer>();
    r->transform().setLocalScale({0.1f, 0.1f, 0.1f});
    return r;
}

void declareHeadset() {
    Headset::setSupportedDevices({kHeadsetDeviceName});
    HeadsetState& h = Headset::state();
    h.present = true;
    h.activeController = HeadsetController::RTrackedRemote;
    h.position = {0.2f, -0.3f, 0.3f};
    for (const char* n : {TactoConstants::P1_LEFTSTICK_HORIZONTAL, TactoConstants::P1_LEFTSTICK_VERTICAL,
                          TactoConstants::P1_RIGHTSTICK_HORIZONTAL, TactoConstants::P1_RIGHTSTICK_VERTICAL,
                          TactoConstants::P1_DPAD_HORIZONTAL, TactoConstants::P1_DPAD_VERTICAL,
                          TactoConstants::P1_LEFTTRIGGER, TactoConstants::P1_RIGHTTRIGGER})
        if (!Input::hasAxis(n)) Input::defineAxis({.name = n});
}

// A straight laser at head height meeting every layer, reticle out to 30 m.
StandardLaserPointer* handLaser(Scene& s) {
    auto* laser = s.createObject("Laser", Vec3{0, 1.6f, 0}, Quat{})->addComponent<StandardLaserPointer>();
    laser->colliderRaycast = true;
    laser->layersToCheck = Physics::kAllLayers;
    laser->reticleDistance = 30;
    laser->reticle = reticle(s);
    return laser;
}

// A sweep of orientations across the block (yaw -40..40, pitch -10..20): the ray meets
// receivers, plain colliders and nothing in turn.
Quat sweep(int i) {
    float yaw = -40.0f + static_cast<float>((i * 7) % 81);
    float pitch = -10.0f + static_cast<float>((i * 3) % 31);
    return math::euler(pitch, yaw, 0);
}
} // namespace

static void BM_LaserMotionStep_1000Colliders(benchmark::State& state) {
    PhysicsBenchScene w;
    declareHeadset();
    Scene& s = *w.scene;
    s.createObject("Hub", Vec3{}, Quat{})->addComponent<TactoHelper>();
    fill(s);
    auto* laser = handLaser(s);
    w.frame();
    w.frame();
    Motion m;
    m.currentPos = {0.2f, -0.3f, 0.3f};
    int i = 0, hits = 0;
    for (auto _ : state) {
        m.currentOrientation = sweep(i++);
        laser->localMotion(m);
        hits += !TactoUtilities::equals(laser->end, TactoConstants::NOT_VALID);
    }
    state.counters["hit%"] = 100.0 * hits / std::max(1, i);
    // The reported time is per motion event.
}
BENCHMARK(BM_LaserMotionStep_1000Colliders)->Unit(benchmark::kNanosecond);

static void BM_HubLaserCurvedGaze_Frame(benchmark::State& state) {
    PhysicsBenchScene w;
    declareHeadset();
    Scene& s = *w.scene;
    TactoHelper* hub = s.createObject("Hub", Vec3{}, Quat{})->addComponent<TactoHelper>();
    fill(s);
    handLaser(s); // the hand laser steps on the hub's motion event with the curve
    auto* curve = s.createObject("Curve", Vec3{0, 1.6f, 0}, Quat{})->addComponent<StandardCurvedLaserPointer>();
    curve->colliderRaycast = true;
    curve->layersToCheck = Physics::kAllLayers;
    curve->reticle = reticle(s);
    SceneObject* head = s.createObject("Head", Vec3{0, 1.6f, 0}, Quat{});
    auto* gaze = head->addComponent<StandardGazePointer>();
    gaze->colliderRaycast = true;
    gaze->layersToCheck = Physics::kAllLayers;
    gaze->reticleDistance = 30;
    gaze->reticle = reticle(s);
    w.frame();
    w.frame();
    int i = 0, curveHits = 0, gazeHits = 0, points = 0;
    for (auto _ : state) {
        Headset::state().orientation = sweep(i);
        head->transform().setLocalRotation(sweep(i + 17));
        ++i;
        Input::beginPoll();
        hub->onFrame();  // raises the motion event: the two hand pointers step
        gaze->onFrame(); // the head's own frame
        curveHits += !TactoUtilities::equals(curve->end, TactoConstants::NOT_VALID);
        gazeHits += !TactoUtilities::equals(gaze->end, TactoConstants::NOT_VALID);
        points += curve->line->positionCount();
    }
    state.counters["curveHit%"] = 100.0 * curveHits / std::max(1, i);
    state.counters["gazeHit%"] = 100.0 * gazeHits / std::max(1, i);
    state.counters["curvePoints"] = static_cast<double>(points) / std::max(1, i);
    // The reported time is per frame: hub, two hand pointers and the gaze.
}
BENCHMARK(BM_HubLaserCurvedGaze_Frame)->Unit(benchmark::kMicrosecond);
