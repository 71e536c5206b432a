/*
 * Holds the process-wide layer matrix and gravity, and forwards ray casts, pose syncing and
 * statistics to the current scene's world. Settings are pulled, not pushed: each world keeps its
 * own copy of the matrix generation and gravity and compares them when it refreshes. The subsystem
 * at the end drives the world through the engine's hooks: poses restored at frame start, a step,
 * callbacks after that step, then blended poses. Without a world the queries come back empty and
 * the hooks do nothing.
 */
#include "host/physics/Physics.h"

#include <array>

#include "host/Engine.h"
#include "host/ProcessState.h"
#include "host/core/Log.h"
#include "host/physics/PhysicsSettings.h"
#include "host/physics/PhysicsWorld.h"
#include "host/time/Time.h"

namespace {
// Row x of the matrix holds one bit per layer y, and setLayerCollision writes both halves to keep
// it symmetric.
struct Settings {
    std::array<uint32_t, Physics::kLayers> matrix;
    uint64_t generation = 1;
    Vec3 gravity{0, -9.81f, 0};
    Settings() { matrix.fill(0xFFFFFFFFu); }
};
Settings& settings() {
    static Settings s;
    return s;
}
bool validLayer(int l) { return l >= 0 && l < Physics::kLayers; }
} // namespace

namespace physics_settings {
bool layersCollide(int a, int b) {
    // An invalid layer collides with everything, so an object with an odd layer number is not
    // silently left out.
    if (!validLayer(a) || !validLayer(b)) return true;
    // For layers 3 and 5 this reads bit 5 of row 3.
    return (settings().matrix[static_cast<size_t>(a)] >> b) & 1u;
}
uint64_t matrixGeneration() { return settings().generation; }
Vec3 gravity() { return settings().gravity; }
} // namespace physics_settings

Transform* RaycastHit::transform() const { return object ? &object->transform() : nullptr; }

bool Physics::castRay(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      TriggerHits triggers) {
    PhysicsWorld* w = PhysicsWorld::current();
    return w && w->raycast(origin, direction, maxDistance, layerMask, triggers, &hit, nullptr);
}

bool Physics::castRay(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, TriggerHits triggers) {
    RaycastHit h;
    return castRay(origin, direction, h, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::castRayAll(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                            TriggerHits triggers) {
    std::vector<RaycastHit> out;
    if (PhysicsWorld* w = PhysicsWorld::current())
        w->raycast(origin, direction, maxDistance, layerMask, triggers, nullptr, &out);
    return out;
}

void Physics::setLayerCollision(int a, int b, bool collide) {
    if (!validLayer(a) || !validLayer(b)) {
        Log::error("Physics::setLayerCollision: layers run from 0 to 31, got " + Log::num(a) + " and " + Log::num(b));
        return;
    }
    auto& m = settings().matrix;
    auto set = [&](int x, int y) {
        if (collide) m[static_cast<size_t>(x)] |= 1u << y;
        else m[static_cast<size_t>(x)] &= ~(1u << y);
    };
    bool before = physics_settings::layersCollide(a, b);
    set(a, b);
    set(b, a);
    // Worlds re-add all their actors when the generation moves, so a call that changes nothing
    // must not raise it.
    if (before != collide) settings().generation++;
}

bool Physics::getLayerCollision(int a, int b) { return physics_settings::layersCollide(a, b); }

void Physics::resetLayerCollisions() {
    settings().matrix.fill(0xFFFFFFFFu);
    settings().generation++;
}

// The layer matrix and gravity are settings of the process; each engine starts with
// the defaults (every layer pair collides, standard gravity).
BS_PROCESS_RESET(PhysicsSettings) {
    Physics::resetLayerCollisions();
    // A fresh Settings supplies the default, so the gravity value is written in one place only.
    Physics::setGravity(Settings{}.gravity);
}

Vec3 Physics::gravity() { return settings().gravity; }
void Physics::setGravity(Vec3 g) {
    // A NaN or infinite vector is ignored and the previous gravity stays, as it would otherwise
    // spread into every falling body's pose.
    if (math::isFinite(g)) settings().gravity = g;
}

void Physics::syncTransforms() {
    if (PhysicsWorld* w = PhysicsWorld::current()) w->refresh(true);
}

PhysicsStats Physics::stats() {
    PhysicsWorld* w = PhysicsWorld::current();
    return w ? w->stats() : PhysicsStats{};
}

namespace {
class PhysicsSubsystem final : public Subsystem {
public:
    const char* name() const override { return "physics"; }
    void onSceneEnd(Scene& scene) override { PhysicsWorld::destroyFor(scene); }
    void beginFrame() override {
        if (PhysicsWorld* w = world()) w->beginFrame();
    }
    void physicsStep(float dt) override {
        if (PhysicsWorld* w = world()) w->step(dt);
    }
    void afterPhysicsStep() override {
        if (PhysicsWorld* w = world()) w->deliverCallbacks();
    }
    // The first hook after the frame's physics steps: rendered poses are blended here,
    // so frame hooks and the renderer both see them.
    void pollInput() override {
        if (PhysicsWorld* w = world()) w->interpolate(Time::physicsAlpha());
    }
    int order() const override { return -100; }

private:
    // Looks the world up without creating it, so a scene that has no world yet costs nothing in
    // these hooks.
    static PhysicsWorld* world() {
        Engine* e = Engine::instance();
        Scene* s = e ? e->scene() : nullptr;
        return s ? PhysicsWorld::of(*s, false) : nullptr;
    }
};
} // namespace

std::unique_ptr<Subsystem> makePhysicsSubsystem() { return std::make_unique<PhysicsSubsystem>(); }

void installPhysics(Engine& engine) {
    // Compares the names' text, so a second call for the same engine adds nothing and the world is
    // not stepped twice.
    for (auto& s : engine.subsystems())
        if (std::string_view(s->name()) == "physics") return;
    engine.addSubsystem(makePhysicsSubsystem());
}
