// The Bullet world of one scene and the bookkeeping between it and the components.
// Internal to host/physics: the only header that includes Bullet.
//
// Every btCollisionObject is a PhysicsActor:
//   Body      a RigidBody with the solid colliders of its object and of children without
//             a body of their own (one shape, or a compound when there are several or
//             they sit off the body's origin);
//   Static    a collider without a body; follows its transform when moved by code;
//   Satellite a trigger volume or concave mesh that belongs to a body but cannot be part
//             of its compound; it follows the body as a kinematic object.
// Colliders are placed lazily (refresh), so enabling a body and its colliders in any
// order builds the body once.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/physics/Collider.h"
#include "host/physics/Physics.h"
#include "host/physics/RigidBody.h"

struct PhysicsActor {
    enum Kind { Body, Static, Satellite } kind = Static;
    std::unique_ptr<btCollisionObject> obj; // a btRigidBody for Body
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    struct MeshData;
    std::vector<std::unique_ptr<MeshData>> meshes;
    // Compound child index -> collider (one entry for a single shape).
    std::vector<Collider*> colliders;
    RigidBody* body = nullptr; // Body: its body; Satellite: the body it follows
    Transform* source = nullptr;
    btTransform offset = btTransform::getIdentity(); // Static/Satellite: shape frame
    int layer = 0;
    bool trigger = false;
    bool compound = false;
    bool solid = false; // takes part in pairs at all (a body with no solid collider does not)
    bool inWorld = false;
    bool dirty = true;  // Body: shape to rebuild

    // Pose bookkeeping (world, of `source` itself).
    Vec3 writtenPos;
    Quat writtenRot;
    Vec3 prevPos, currPos;
    Quat prevRot, currRot;
    bool interpolating = false;

    // Body settings as last applied (changes are picked up each step).
    float mass = -1;
    bool kinematic = false;
    bool gravity = true;
    uint32_t freeze = 0;
    float drag = -1, angularDrag = -1;
    bool ccd = false;
    float friction = -1, restitution = -1;

    btRigidBody* rigid() const { return static_cast<btRigidBody*>(obj.get()); }
    bool isDynamic() const { return kind == Body && !kinematic; }
};

class PhysicsWorld {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld(); // detaches every component still registered

    // The world of a scene; made on first use when `create`.
    static PhysicsWorld* of(Scene& scene, bool create);
    // The world queries use: the engine's current scene, else the only world there is.
    static PhysicsWorld* current();
    static void destroyFor(Scene& scene);

    void addCollider(Collider* c);
    void removeCollider(Collider* c);
    void addBody(RigidBody* b);
    void removeBody(RigidBody* b);

    // One fixed step: push transforms and requests in, run Bullet, write poses back.
    void step(float dt);
    // Contact and volume callbacks for the step just run.
    void deliverCallbacks();
    // Rendered poses: exact at frame start, blended after the frame's steps.
    void beginFrame();
    void interpolate(float alpha);

    // Pending placements and rebuilds; then, if asked, poses moved by code.
    void refresh(bool syncPoses);

    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, TriggerHits triggers,
                 RaycastHit* closest, std::vector<RaycastHit>* all);

    size_t actorCount() const { return m_actors.size(); }
    PhysicsStats stats() const;
    btDiscreteDynamicsWorld& bt() { return *m_world; }
    Scene& scene() const { return *m_scene; }

    // Pair filter (broadphase): layers, statics, a body with its own satellites.
    static bool mayPair(const PhysicsActor* a, const PhysicsActor* b);

private:
    friend class RigidBody;
    friend class Collider;

    RigidBody* findBody(const Collider* c) const;
    void place(Collider* c);
    void unplace(Collider* c);
    void replace(Collider* c);
    void rebuildBody(PhysicsActor& a);
    void applyBodySettings(PhysicsActor& a, float dt);
    void addToWorld(PhysicsActor& a);
    void removeFromWorld(PhysicsActor& a);
    void destroyActor(PhysicsActor* a);
    void syncBefore(float dt);
    void syncAfter();
    void placeFollower(PhysicsActor& a);
    std::unique_ptr<btCollisionShape> makeShape(const ShapeDesc& d, Vec3 scale, PhysicsActor& owner,
                                                bool forceConvex);
    void collectTouches();

    Scene* m_scene;
    std::unique_ptr<btDefaultCollisionConfiguration> m_config;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    std::unique_ptr<btOverlapFilterCallback> m_filter;

    std::vector<std::unique_ptr<PhysicsActor>> m_actors;
    std::vector<Collider*> m_colliders;
    std::vector<RigidBody*> m_bodies;
    std::vector<Collider*> m_pending;
    uint32_t m_nextId = 0;
    bool m_bodiesDirty = false; // some body's shape waits for a rebuild
    uint64_t m_matrixGeneration = 0;
    Vec3 m_gravity;
    float m_lastDt = 0.02f;

    // Touching pairs: this step's (sorted by key) and the previous step's.
    struct Touch {
        uint64_t key;
        Ref<Collider> a, b; // a has the lower id
        bool trigger;
        uint32_t firstPoint, numPoints;
        Vec3 impulse;  // on a, from b
    };
    std::vector<ContactPoint> m_points;
    std::vector<Touch> m_touches, m_prevTouches;
    std::vector<std::pair<uint64_t, uint32_t>> m_order; // scratch of collectTouches
    std::vector<Touch> m_sorted;                         // scratch of collectTouches
};
