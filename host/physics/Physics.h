// World queries and settings: ray casts, layers and their collision matrix, gravity,
// and the engine subsystem that steps the world.
//
// Queries run against the current scene's world as of the last physics step (objects
// enabled since then are included; poses moved by code since then are not until the
// next step or syncTransforms()).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "host/math/Math.h"

class Collider;
class Engine;
class RigidBody;
class Scene;
class SceneObject;
class Subsystem;
class Transform;

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    RigidBody* rigidBody = nullptr;
    // The collider's body's object when it belongs to a body, else the collider's.
    SceneObject* object = nullptr;
    Transform* transform() const;
};

enum class TriggerHits { Hit, Ignore };

// What the current scene's world held after its last step (for diagnostics and benches).
struct PhysicsStats {
    int bodies = 0;         // dynamic bodies in the world
    int awakeBodies = 0;    // of those, the ones not sleeping
    int touchingPairs = 0;  // collider pairs in contact or overlap
    int contactPoints = 0;  // their points
};

class Physics {
public:
    static constexpr int kLayers = 32;
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
    // Rays longer than this are cut to it (float precision).
    static constexpr float kMaxRayDistance = 1.0e5f;

    // Nearest hit along the ray within maxDistance, on layers in layerMask.
    static bool castRay(Vec3 origin, Vec3 direction, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(),
                        uint32_t layerMask = kAllLayers, TriggerHits triggers = TriggerHits::Hit);
    static bool castRay(Vec3 origin, Vec3 direction,
                        float maxDistance = std::numeric_limits<float>::infinity(),
                        uint32_t layerMask = kAllLayers, TriggerHits triggers = TriggerHits::Hit);
    // Every hit, nearest first.
    static std::vector<RaycastHit> castRayAll(Vec3 origin, Vec3 direction,
                                              float maxDistance = std::numeric_limits<float>::infinity(),
                                              uint32_t layerMask = kAllLayers,
                                              TriggerHits triggers = TriggerHits::Hit);

    // Collision matrix (symmetric; every pair collides by default). Out-of-range layers
    // are ignored with an error line.
    static void setLayerCollision(int a, int b, bool collide);
    static void ignoreLayerCollision(int a, int b, bool ignore = true) { setLayerCollision(a, b, !ignore); }
    static bool getLayerCollision(int a, int b);
    static void resetLayerCollisions();

    static Vec3 gravity();
    static void setGravity(Vec3 g);

    // Pushes transforms moved by code into the world now (normally done per step).
    static void syncTransforms();

    // Zeroes when no world runs.
    static PhysicsStats stats();
};

// The subsystem that runs the world of the engine's current scene each fixed step and
// delivers its callbacks. Add it once per engine.
std::unique_ptr<Subsystem> makePhysicsSubsystem();
void installPhysics(Engine& engine);
