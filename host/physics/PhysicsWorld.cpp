/*
 * Keeps a Bullet world per scene and carries data both ways between it and the scene's components.
 * Colliders and bodies are registered first; refresh then turns them into actors: a body with its
 * solid colliders, a follower of a body, or a static. A step runs syncBefore (fields, poses and
 * forces in), one Bullet step, and syncAfter (poses out to the transforms). Between steps,
 * interpolate shows blended poses and beginFrame puts the simulated ones back. An actor's written
 * pose is what tells a move made by code from the world's own writes.
 */
#include "host/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/physics/MeshCollider.h"
#include "host/physics/PhysicsSettings.h"
#include "host/physics/PhysicsWorldDetail.h"

namespace {

using namespace physics_detail;

constexpr float kDefaultMargin = 0.04f;
constexpr float kHullMargin = 0.005f;
constexpr float kContactBreakingThreshold = 0.01f;

Vec3 absScale(Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

// The tolerance grows with the distance from the origin, as float precision falls there: about
// 0.00001 units near the origin, about 0.01 at 1000 units. A move by code smaller than that counts
// as no move.
bool samePos(Vec3 a, Vec3 b) {
    float m = std::max(1.0f, std::max(a.lengthSquared(), b.lengthSquared()));
    return (a - b).lengthSquared() <= 1e-10f * m;
}
// A quaternion and its negative are the same rotation, hence the absolute value of the dot
// product.
bool sameRot(Quat a, Quat b) { return std::fabs(math::dot(a, b)) >= 1.0f - 1e-7f; }
bool sameScale(Vec3 a, Vec3 b) { return (a - b).lengthSquared() <= 1e-12f * std::max(1.0f, a.lengthSquared()); }

// Bullet asks this when two bounds start to overlap and keeps the answer with the pair. Anything
// mayPair depends on can therefore change only together with a re-add of the actor.
struct Filter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = actorOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        auto* b = actorOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        return PhysicsWorld::mayPair(a, b);
    }
};

// The collider's shape frame in world space: its object's pose moved by the (scaled) centre.
btTransform shapeFrame(const Collider& c, Vec3 scale) {
    // The scale moves the centre but is not part of the frame, since a btTransform carries none;
    // makeShape works it into the shape's dimensions. A centre of (0, 1, 0) at scale 2 lies 2
    // units along the object's own y axis.
    const Transform& t = c.transform();
    Quat r = t.rotation();
    Vec3 p = t.position() + r * math::scale(scale, c.center);
    return btTransform(toBt(r), toBt(p));
}

btTransform poseOf(const Transform& t) { return btTransform(toBt(t.rotation()), toBt(t.position())); }

// The scene pointer serves as the key, and the entry owns the world until destroyFor is called for
// that scene.
struct WorldEntry {
    Scene* scene;
    std::unique_ptr<PhysicsWorld> world;
};
std::vector<WorldEntry>& worlds() {
    static std::vector<WorldEntry> w;
    return w;
}

} // namespace

// Bullet's triangle array holds pointers into these vectors and the mesh shape refers to the
// array, so this data must live as long as the shape.
struct PhysicsActor::MeshData {
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
};

// ---- world registry --------------------------------------------------------------------

PhysicsWorld* PhysicsWorld::of(Scene& scene, bool create) {
    for (auto& e : worlds())
        if (e.scene == &scene) return e.world.get();
    if (!create) return nullptr;
    worlds().push_back({&scene, std::make_unique<PhysicsWorld>(scene)});
    return worlds().back().world.get();
}

PhysicsWorld* PhysicsWorld::current() {
    if (Engine* e = Engine::instance())
        if (Scene* s = e->scene()) return of(*s, false);
    // With no current engine scene, a lone world is an unambiguous answer; with several there is
    // no telling which is meant, so the result is null.
    return worlds().size() == 1 ? worlds()[0].world.get() : nullptr;
}

void PhysicsWorld::destroyFor(Scene& scene) {
    auto& w = worlds();
    for (size_t i = 0; i < w.size(); ++i)
        if (w[i].scene == &scene) {
            // Taken out of the list before it is destroyed, so a lookup made during the destructor
            // does not find a half-destroyed world.
            auto keep = std::move(w[i].world);
            w.erase(w.begin() + static_cast<long>(i));
            keep.reset();
            return;
        }
}

PhysicsWorld::PhysicsWorld(Scene& scene) : m_scene(&scene) {
    // Contact points are kept until their shapes part by this much (scaled by each shape's
    // size) and bounds are padded by it. Bullet's 0.02 keeps twice the points a resting
    // heap needs: at 0.01 stacks stand as well and a crowded step costs some 7 % less.
    // Bullet keeps it process-wide; every world wants the same.
    gContactBreakingThreshold = kContactBreakingThreshold;
    // The Bullet world keeps plain pointers to the configuration, dispatcher, broadphase and
    // solver, so they are made before it and must outlive it.
    m_config = std::make_unique<btDefaultCollisionConfiguration>();
    m_dispatcher = std::make_unique<btCollisionDispatcher>(m_config.get());
    m_broadphase = std::make_unique<btDbvtBroadphase>();
    m_solver = std::make_unique<ContactSolver>();
    m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), m_broadphase.get(),
                                                        m_solver.get(), m_config.get());
    m_filter = std::make_unique<Filter>();
    m_world->getPairCache()->setOverlapFilterCallback(m_filter.get());
    // Statics are moved by hand (and their bounds refreshed then); only moving objects
    // need their bounds recomputed every step.
    m_world->setForceUpdateAllAabbs(false);
    // Gravity and the matrix generation are remembered from the start, so the first refresh does
    // not take them for changes.
    m_gravity = physics_settings::gravity();
    m_world->setGravity(toBt(m_gravity));
    m_matrixGeneration = physics_settings::matrixGeneration();
    auto& si = m_world->getSolverInfo();
    // Overlap is resolved with separate push velocities, so bodies pressed apart do not keep that
    // push as real speed.
    si.m_splitImpulse = true;
    si.m_numIterations = 10;
}

// The components can outlive the world, so their links to it are cleared. Actors leave Bullet
// before they are freed, because Bullet holds plain pointers to their objects.
PhysicsWorld::~PhysicsWorld() {
    for (auto& a : m_actors) removeFromWorld(*a);
    for (Collider* c : m_colliders) {
        c->m_world = nullptr;
        c->m_actor = nullptr;
        c->m_body = nullptr;
    }
    for (RigidBody* b : m_bodies) {
        b->m_world = nullptr;
        b->m_actor = nullptr;
    }
    m_actors.clear();
}

// ---- registration ----------------------------------------------------------------------

RigidBody* PhysicsWorld::findBody(const Collider* c) const {
    // The search starts at the collider's own object and goes up, so the nearest body wins. A body
    // not registered in this world is passed over, which is what addBody and removeBody rely on
    // when they set or clear m_world first.
    for (const Transform* t = &c->transform(); t; t = t->parent())
        for (auto& comp : t->object().components())
            if (auto* b = dynamic_cast<RigidBody*>(comp.get()))
                if (b->m_world == this) return b;
    return nullptr;
}

// Only queues the collider; refresh makes its actor. Each registration takes a new id, so a
// collider that is removed and added again forms new touching pairs instead of continuing old
// ones.
void PhysicsWorld::addCollider(Collider* c) {
    c->m_world = this;
    c->m_id = ++m_nextId;
    c->m_actor = nullptr;
    c->m_body = nullptr;
    m_colliders.push_back(c);
    m_pending.push_back(c);
}

// unplace also takes the collider off the pending list, so a collider removed before it was ever
// placed leaves no pointer behind.
void PhysicsWorld::removeCollider(Collider* c) {
    unplace(c);
    std::erase(m_colliders, c);
    c->m_world = nullptr;
}

// The actor starts without a Bullet object and the dirty flag makes refresh build it. It has to
// exist already when colliders are placed, as place adds them to its list.
void PhysicsWorld::addBody(RigidBody* b) {
    b->m_world = this;
    auto a = std::make_unique<PhysicsActor>();
    a->kind = PhysicsActor::Body;
    a->body = b;
    a->source = &b->transform();
    a->dirty = true;
    m_bodiesDirty = true;
    b->m_actor = a.get();
    m_actors.push_back(std::move(a));
    m_bodies.push_back(b);
    // Colliders already placed below this body now belong to it.
    const Transform* bt = &b->transform();
    std::vector<Collider*> moving;
    for (Collider* c : m_colliders) {
        // Colliders still waiting have no actor and will find this body by themselves when they
        // are placed.
        if (!c->m_actor || c->m_body == b) continue;
        bool below = false;
        for (const Transform* t = &c->transform(); t && !below; t = t->parent()) below = t == bt;
        // Being below the body is not enough: if another body sits between the two, the collider
        // stays with that nearer one.
        if (below && findBody(c) == b) moving.push_back(c);
    }
    for (Collider* c : moving) replace(c);
}

void PhysicsWorld::removeBody(RigidBody* b) {
    PhysicsActor* a = b->m_actor;
    // Cleared before anything is placed again, so that findBody no longer returns this body.
    b->m_world = nullptr;
    b->m_actor = nullptr;
    std::erase(m_bodies, b);
    if (!a) return;
    // Its colliders (compound and satellites) go back to be placed again: on a body
    // further up, or as statics.
    for (Collider* c : std::vector<Collider*>(m_colliders))
        if (c->m_body == b) {
            // Colliders in the body's own shape are detached by hand, as the whole actor goes away
            // below. The others have an actor of their own, which replace destroys.
            if (c->m_actor == a) {
                c->m_actor = nullptr;
                c->m_child = -1;
                c->m_body = nullptr;
                if (std::find(m_pending.begin(), m_pending.end(), c) == m_pending.end())
                    m_pending.push_back(c);
            } else {
                replace(c);
            }
        }
    a->colliders.clear();
    destroyActor(a);
}

// The collider keeps its id, so a pair that still touches after the next step goes on as the same
// pair, unless its trigger state changed.
void PhysicsWorld::replace(Collider* c) {
    unplace(c);
    m_pending.push_back(c);
}

void PhysicsWorld::unplace(Collider* c) {
    std::erase(m_pending, c);
    PhysicsActor* a = c->m_actor;
    c->m_actor = nullptr;
    c->m_child = -1;
    c->m_body = nullptr;
    if (!a) return;
    // A collider in a body's shape only leaves the list here; Bullet's shape keeps the old child
    // until refresh rebuilds the body. A static or follower has no other collider, so its actor
    // goes at once.
    if (a->kind == PhysicsActor::Body) {
        std::erase(a->colliders, c);
        a->dirty = true;
        m_bodiesDirty = true;
    } else {
        destroyActor(a);
    }
}

void PhysicsWorld::destroyActor(PhysicsActor* a) {
    // Out of Bullet first: erasing the entry frees the object that the Bullet world points to.
    removeFromWorld(*a);
    for (size_t i = 0; i < m_actors.size(); ++i)
        if (m_actors[i].get() == a) {
            m_actors.erase(m_actors.begin() + static_cast<long>(i));
            return;
        }
}

void PhysicsWorld::addToWorld(PhysicsActor& a) {
    if (a.inWorld || !a.obj) return;
    // Group 1 with mask -1 lets everything through, since the filter callback decides about pairs
    // in place of Bullet's own group test.
    if (a.kind == PhysicsActor::Body) m_world->addRigidBody(a.rigid(), 1, -1);
    else m_world->addCollisionObject(a.obj.get(), 1, -1);
    a.inWorld = true;
    m_world->updateSingleAabb(a.obj.get());
}

void PhysicsWorld::removeFromWorld(PhysicsActor& a) {
    if (!a.inWorld || !a.obj) return;
    if (a.kind == PhysicsActor::Body) m_world->removeRigidBody(a.rigid());
    else m_world->removeCollisionObject(a.obj.get());
    a.inWorld = false;
}

// ---- shapes ----------------------------------------------------------------------------

std::unique_ptr<btCollisionShape> PhysicsWorld::makeShape(const ShapeDesc& d, Vec3 s, PhysicsActor& owner,
                                                          bool forceConvex) {
    // Sizes that are NaN or infinite become 0 and negative ones lose their sign; the minimums
    // below then keep spheres and capsules from vanishing altogether.
    auto safe = [](float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; };
    switch (d.kind) {
    case ShapeDesc::Box: {
        btVector3 half(safe(d.size.x * s.x) * 0.5f, safe(d.size.y * s.y) * 0.5f, safe(d.size.z * s.z) * 0.5f);
        // The smallest half extent limits the margin: a box 0.02 thick has 0.01 here and gets a
        // margin of 0.005, while a box 1 thick keeps 0.04.
        float minHalf = std::min(half.x(), std::min(half.y(), half.z()));
        auto box = std::make_unique<btBoxShape>(half);
        // The margin lies inside a box; a thin box needs a thinner one.
        box->setMargin(std::max(1e-4f, std::min(kDefaultMargin, minHalf * 0.5f)));
        return box;
    }
    case ShapeDesc::Sphere: {
        // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 at scale (1,
        // 2, 1) gives radius 1.
        float r = safe(d.radius) * std::max(s.x, std::max(s.y, s.z));
        return std::make_unique<btSphereShape>(std::max(r, 1e-4f));
    }
    case ShapeDesc::Capsule: {
        int axis = std::clamp(d.direction, 0, 2);
        float along = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
        float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        float r = std::max(safe(d.radius) * across, 1e-4f);
        // Bullet's capsule height leaves out the two caps. Height 2 with radius 0.5 gives a
        // cylinder of 1; a height below the diameter gives 0, which makes the capsule a sphere.
        float cyl = std::max(0.0f, safe(d.height) * along - 2 * r);
        if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
        if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
        return std::make_unique<btCapsuleShape>(r, cyl);
    }
    case ShapeDesc::Mesh: {
        // Fewer than three indices make no triangle. Both callers answer a null shape with an
        // empty one.
        if (!d.vertices || !d.indices || d.indices.get()->size() < 3) return nullptr;
        const auto& vs = *d.vertices;
        const auto& is = *d.indices;
        if (d.convex || forceConvex) {
            auto hull = std::make_unique<btConvexHullShape>();
            // The points are added without updating the bounds each time; the single recalculation
            // after the loop is therefore required.
            for (Vec3 v : vs) hull->addPoint(toBt(math::scale(v, s)), false);
            hull->recalcLocalAabb();
            hull->setMargin(kHullMargin);
            return hull;
        }
        auto md = std::make_unique<PhysicsActor::MeshData>();
        md->vertices.reserve(vs.size());
        for (Vec3 v : vs) md->vertices.push_back(toBt(math::scale(v, s)));
        // Indices left over after the last full triangle are dropped: 8 indices give 6, so two
        // triangles.
        size_t n = is.size() / 3 * 3;
        md->indices.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            uint32_t idx = is[i];
            // An index past the last vertex is turned into 0, which keeps the triangle count and
            // the order of the other triangles.
            md->indices.push_back(idx < vs.size() ? static_cast<int>(idx) : 0);
        }
        // Bullet takes these addresses without copying, so both vectors must be complete by now
        // and must not grow later. The vertex stride is a whole btVector3, which is wider than its
        // three coordinates.
        btIndexedMesh im;
        im.m_numTriangles = static_cast<int>(n / 3);
        im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(md->indices.data());
        im.m_triangleIndexStride = 3 * sizeof(int);
        im.m_numVertices = static_cast<int>(md->vertices.size());
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(md->vertices.data());
        im.m_vertexStride = sizeof(btVector3);
        im.m_indexType = PHY_INTEGER;
        im.m_vertexType = PHY_FLOAT;
        md->array = std::make_unique<btTriangleIndexVertexArray>();
        md->array->addIndexedMesh(im, PHY_INTEGER);
        auto shape = std::make_unique<btBvhTriangleMeshShape>(md->array.get(), true);
        shape->setMargin(kHullMargin);
        // Moving the pointer leaves the mesh data where it is in memory, so the addresses given to
        // Bullet stay valid.
        owner.meshes.push_back(std::move(md));
        return shape;
    }
    }
    return nullptr;
}

// ---- placement -------------------------------------------------------------------------

void PhysicsWorld::place(Collider* c) {
    // There are three outcomes. A solid collider under a body joins that body's shape; a trigger,
    // or a concave mesh under a kinematic body, becomes a follower with its own object; a collider
    // without a body becomes a static.
    RigidBody* b = findBody(c);
    ShapeDesc d = c->shape();
    Vec3 scale = absScale(c->transform().lossyScale());
    // What was placed is recorded here, and syncBefore compares the live fields with it to decide
    // whether the collider must be placed again.
    c->m_placedShape = d;
    c->m_placedScale = scale;
    c->m_placedTrigger = c->isTrigger;
    c->m_body = b;
    bool concave = d.kind == ShapeDesc::Mesh && !d.convex;
    bool forceConvex = false;
    if (b && concave && !b->isKinematic && !c->isTrigger) {
        // The exchange sets the flag while reading it, so a collider that is placed again and
        // again logs its problem once.
        if (!std::exchange(c->m_warned, true))
            Log::error("MeshCollider on \"" + c->transform().path() +
                       "\": a concave mesh on a moving body is used as its convex hull; set convex or make the body kinematic");
        forceConvex = true;
        concave = false;
    }
    if (b && !c->isTrigger && !concave) {
        PhysicsActor* a = b->m_actor;
        c->m_actor = a;
        // The index matches the collider's position in the actor's list; rebuildBody numbers the
        // children again when the list has changed.
        c->m_child = static_cast<int>(a->colliders.size());
        a->colliders.push_back(c);
        a->dirty = true;
        m_bodiesDirty = true;
        return;
    }
    auto a = std::make_unique<PhysicsActor>();
    a->kind = b ? PhysicsActor::Satellite : PhysicsActor::Static;
    a->body = b;
    // The source is the transform the actor follows: the body's for a follower, the collider's own
    // for a static.
    a->source = b ? &b->transform() : &c->transform();
    a->trigger = c->isTrigger;
    a->solid = true;
    a->layer = c->object().layer();
    a->colliders.push_back(c);
    a->shape = makeShape(d, scale, *a, forceConvex);
    if (!a->shape) {
        if (!std::exchange(c->m_warned, true))
            Log::error("collider on \"" + c->transform().path() + "\" has no usable shape (a mesh without triangles?)");
        // The empty shape keeps an actor in place, so syncBefore can still notice when the
        // collider gets a usable shape. Not being solid makes the pair filter turn it away.
        a->shape = std::make_unique<btEmptyShape>();
        a->solid = false;
    }
    btTransform frame = shapeFrame(*c, scale);
    // The shape's frame as seen from the source, so that source pose times offset gives the world
    // frame again after a move. With an unrotated source at (5, 0, 0) and a shape at (5, 1, 0) the
    // offset is (0, 1, 0).
    a->offset = poseOf(*a->source).inverse() * frame;
    a->obj = std::make_unique<btCollisionObject>();
    a->obj->setCollisionShape(a->shape.get());
    a->obj->setUserPointer(a.get());
    a->obj->setWorldTransform(frame);
    a->obj->setInterpolationWorldTransform(frame);
    a->obj->setFriction(c->friction);
    a->obj->setRestitution(c->bounciness);
    a->friction = c->friction;
    a->restitution = c->bounciness;
    int flags = a->obj->getCollisionFlags();
    // Bullet still finds contact points for a trigger, which the touch callbacks need, but the
    // solver applies no push for them.
    if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (b) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // Bullet skips a pair when both sides are inactive. A follower that stays active is
        // therefore still tested against sleeping bodies.
        a->obj->setActivationState(DISABLE_DEACTIVATION);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        // A sleeping static is only tested against moving objects.
        a->obj->setActivationState(ISLAND_SLEEPING);
    }
    a->obj->setCollisionFlags(flags);
    a->writtenPos = a->source->position();
    a->writtenRot = a->source->rotation();
    c->m_actor = a.get();
    c->m_child = 0;
    addToWorld(*a);
    m_actors.push_back(std::move(a));
}

// Makes the body's Bullet shape from its current collider list. The first call also creates the
// rigid body; later calls keep that object and exchange its shape. Each collider's shape is built
// from the description recorded by place, not from its live fields.
void PhysicsWorld::rebuildBody(PhysicsActor& a) {
    RigidBody* b = a.body;
    const Transform& bt = b->transform();
    btTransform bodyPose = poseOf(bt);
    btVector3 linVel(0, 0, 0), angVel(0, 0, 0);
    bool had = a.obj != nullptr;
    if (had) {
        // The velocities are read now and set again after the settings are applied, so a body that
        // gains or loses a collider in flight keeps its motion.
        linVel = a.rigid()->getLinearVelocity();
        angVel = a.rigid()->getAngularVelocity();
        removeFromWorld(a);
    }
    // The old child shapes and mesh data are freed here, which is why the body had to leave the
    // world first.
    a.childShapes.clear();
    a.meshes.clear();
    std::unique_ptr<btCollisionShape> shape;
    a.compound = false;
    a.solid = !a.colliders.empty();
    // A body has one friction and one bounciness for its whole shape: those of its first collider,
    // or these defaults when it has none.
    float friction = 0.6f, restitution = 0;
    if (!a.colliders.empty()) {
        friction = a.colliders[0]->friction;
        restitution = a.colliders[0]->bounciness;
    }
    // A lone collider on the body's own object with a zero centre has the same frame as the body,
    // so its shape can be used directly without a compound around it.
    bool single = a.colliders.size() == 1 && &a.colliders[0]->object() == &b->object() &&
                  a.colliders[0]->center == Vec3{};
    if (single) {
        Collider* c = a.colliders[0];
        shape = makeShape(c->m_placedShape, c->m_placedScale, a, true);
        c->m_child = 0;
    } else if (!a.colliders.empty()) {
        auto comp = std::make_unique<btCompoundShape>(true, static_cast<int>(a.colliders.size()));
        btTransform inv = bodyPose.inverse();
        for (size_t i = 0; i < a.colliders.size(); ++i) {
            Collider* c = a.colliders[i];
            c->m_child = static_cast<int>(i);
            auto child = makeShape(c->m_placedShape, c->m_placedScale, a, true);
            if (!child) child = std::make_unique<btEmptyShape>();
            // The child frame is relative to the body, so the body's pose is taken out of the
            // collider's world frame.
            comp->addChildShape(inv * shapeFrame(*c, c->m_placedScale), child.get());
            a.childShapes.push_back(std::move(child));
        }
        shape = std::move(comp);
        a.compound = true;
    }
    if (!shape) {
        shape = std::make_unique<btEmptyShape>();
        a.solid = false;
        a.compound = false;
    }
    a.shape = std::move(shape);
    if (!had) {
        // The mass of 1 and the inertia are placeholders that applyBodySettings replaces below. No
        // motion state is given: syncBefore and syncAfter carry the poses.
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, a.shape.get(), btVector3(1, 1, 1));
        info.m_startWorldTransform = bodyPose;
        a.obj = std::make_unique<btRigidBody>(info);
        a.obj->setUserPointer(&a);
        a.writtenPos = a.prevPos = a.currPos = bt.position();
        a.writtenRot = a.prevRot = a.currRot = bt.rotation();
        a.mass = -1; // force the settings in
    } else {
        a.rigid()->setCollisionShape(a.shape.get());
    }
    a.obj->setFriction(friction);
    a.obj->setRestitution(restitution);
    a.friction = friction;
    a.restitution = restitution;
    a.layer = b->object().layer();
    a.dirty = false;
    a.kinematic = !b->isKinematic; // differs: applyBodySettings sets flags and mass
    a.mass = -1;
    applyBodySettings(a, m_lastDt);
    a.rigid()->setLinearVelocity(linVel);
    a.rigid()->setAngularVelocity(angVel);
    if (!had) {
        // Requests made before the body existed.
        if (b->m_setVelocity) a.rigid()->setLinearVelocity(toBt(b->m_pendingVelocity));
        if (b->m_setAngular) a.rigid()->setAngularVelocity(toBt(b->m_pendingAngular));
        b->m_setVelocity = b->m_setAngular = false;
    }
    addToWorld(a);
    a.rigid()->activate(true);
}

// Compares the component's fields with the values last handed to Bullet and passes on only what
// differs, so it can run for every body in every step.
void PhysicsWorld::applyBodySettings(PhysicsActor& a, float dt) {
    RigidBody* b = a.body;
    btRigidBody* r = a.rigid();
    bool kin = b->isKinematic;
    // Bullet takes a mass of 0 to mean an immovable body, so zero, negative and non-finite masses
    // become a tiny positive one.
    float mass = std::isfinite(b->mass) && b->mass > 0 ? b->mass : 1e-7f;
    if (kin != a.kinematic || mass != a.mass) {
        bool inWorld = a.inWorld;
        // Bullet sorts a body by its static and kinematic flags when it is added, so the change is
        // made while it is outside the world.
        if (inWorld) removeFromWorld(a);
        int flags = r->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (kin) {
            r->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            r->setMassProps(0, btVector3(0, 0, 0));
            r->setActivationState(DISABLE_DEACTIVATION);
            r->setLinearVelocity(btVector3(0, 0, 0));
            r->setAngularVelocity(btVector3(0, 0, 0));
        } else {
            r->setCollisionFlags(flags);
            btVector3 inertia(0, 0, 0);
            // The inertia comes from the current shape, so rebuildBody has to set the new shape
            // before it calls this.
            if (a.solid) a.shape->calculateLocalInertia(mass, inertia);
            else inertia = btVector3(1, 1, 1) * (0.1f * mass); // a point mass still turns
            r->setMassProps(mass, inertia);
            r->updateInertiaTensor();
            // The plain setter does not leave the never-sleep state that kinematic bodies are put
            // in, so the state is forced. The stored flag still holds the old kind at this point.
            if (a.kinematic) r->forceActivationState(ACTIVE_TAG);
        }
        a.kinematic = kin;
        a.mass = mass;
        a.freeze = ~0u; // re-apply
        // Set to the opposite of the wanted value, so the check below finds a difference and
        // applies gravity again with the new mass.
        a.gravity = !b->useGravity;
        if (inWorld) addToWorld(a);
    }
    if (b->useGravity != a.gravity) {
        a.gravity = b->useGravity;
        int fl = r->getFlags();
        // The flag keeps Bullet from handing the body world gravity again when it is re-added or
        // the world's gravity changes.
        r->setFlags(a.gravity ? fl & ~BT_DISABLE_WORLD_GRAVITY : fl | BT_DISABLE_WORLD_GRAVITY);
        r->setGravity(a.gravity ? toBt(m_gravity) : btVector3(0, 0, 0));
        r->activate(true);
    }
    uint32_t freeze = b->constraints();
    if (freeze != a.freeze) {
        a.freeze = freeze;
        r->setLinearFactor(btVector3(freeze & FreezePositionX ? 0 : 1, freeze & FreezePositionY ? 0 : 1,
                                     freeze & FreezePositionZ ? 0 : 1));
        r->setAngularFactor(btVector3(freeze & FreezeRotationX ? 0 : 1, freeze & FreezeRotationY ? 0 : 1,
                                      freeze & FreezeRotationZ ? 0 : 1));
    }
    if (b->drag != a.drag || b->angularDrag != a.angularDrag || dt != m_lastDt) {
        a.drag = b->drag;
        a.angularDrag = b->angularDrag;
        // Bullet damps by (1 - d)^dt; match v / (1 + drag * dt) per step.
        auto damping = [dt](float drag) {
            if (!(drag > 0) || !(dt > 0)) return 0.0f;
            // With drag 1 and dt 0.02 this is 1 - 1.02^-50, about 0.63. Bullet's (1 - 0.63)^0.02
            // then scales the speed by about 0.98 per step, the same as 1 / 1.02.
            float d = 1.0f - std::pow(1.0f + drag * dt, -1.0f / dt);
            return std::clamp(d, 0.0f, 1.0f);
        };
        r->setDamping(damping(b->drag), damping(b->angularDrag));
    }
    if (b->continuous != a.ccd) {
        a.ccd = b->continuous;
        if (a.ccd) {
            btVector3 mn, mx;
            a.shape->getAabb(btTransform::getIdentity(), mn, mx);
            btVector3 ext = mx - mn;
            // For extents of 1, 1 and 0.2 this is 0.2, giving a sweep threshold of 0.002 and a
            // swept sphere of radius 0.1, which spans the thinnest side.
            float minExt = std::max(0.01f, std::min(ext.x(), std::min(ext.y(), ext.z())));
            // Any motion worth a sweep: the body then stops at the surface it hits instead
            // of sinking into it for a step.
            r->setCcdMotionThreshold(minExt * 0.01f);
            r->setCcdSweptSphereRadius(minExt * 0.5f);
        } else {
            r->setCcdMotionThreshold(0);
        }
    }
}

// Brings the world up to date without stepping it. Pending colliders go in before dirty bodies are
// rebuilt, because placing a collider is what marks its body dirty; the other order would leave
// the body without it until the next refresh.
void PhysicsWorld::refresh(bool syncPoses) {
    if (physics_settings::matrixGeneration() != m_matrixGeneration) {
        // The pair filter ran when pairs were made: re-add everything to apply it anew.
        m_matrixGeneration = physics_settings::matrixGeneration();
        for (auto& a : m_actors)
            if (a->inWorld) {
                removeFromWorld(*a);
                addToWorld(*a);
            }
    }
    Vec3 g = physics_settings::gravity();
    if (!(g == m_gravity)) {
        m_gravity = g;
        m_world->setGravity(toBt(g));
        // Bullet passes new world gravity to active bodies only. This loop reaches the sleeping
        // ones too and wakes them, so they react to the change.
        for (auto& a : m_actors)
            if (a->kind == PhysicsActor::Body && a->obj) {
                a->rigid()->setGravity(a->gravity ? toBt(g) : btVector3(0, 0, 0));
                a->rigid()->activate(true);
            }
    }
    if (!m_pending.empty()) {
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (Collider* c : pending) place(c);
    }
    if (m_bodiesDirty) {
        m_bodiesDirty = false;
        for (size_t i = 0; i < m_actors.size(); ++i) {
            PhysicsActor& a = *m_actors[i];
            if (a.kind == PhysicsActor::Body && a.dirty) rebuildBody(a);
        }
    }
    if (syncPoses) {
        for (auto& ap : m_actors) {
            PhysicsActor& a = *ap;
            // Only statics are handled here; poses of bodies and their followers go in through
            // syncBefore. A static that has not moved is skipped, which saves refreshing its
            // bounds.
            if (a.kind != PhysicsActor::Static || !a.obj) continue;
            Vec3 p = a.source->position();
            Quat q = a.source->rotation();
            if (samePos(p, a.writtenPos) && sameRot(q, a.writtenRot)) continue;
            a.writtenPos = p;
            a.writtenRot = q;
            btTransform t = btTransform(toBt(q), toBt(p)) * a.offset;
            a.obj->setWorldTransform(t);
            a.obj->setInterpolationWorldTransform(t);
            if (a.inWorld) m_world->updateSingleAabb(a.obj.get());
        }
    }
}

// Follows the body's pose in Bullet, not its transform, which may show a blended pose. While the
// body has no Bullet object yet, the follower stays where it was placed.
void PhysicsWorld::placeFollower(PhysicsActor& a) {
    if (!a.body || !a.body->m_actor || !a.body->m_actor->obj) return;
    btTransform t = a.body->m_actor->rigid()->getWorldTransform() * a.offset;
    a.obj->setWorldTransform(t);
    a.obj->setInterpolationWorldTransform(t);
    if (a.inWorld) m_world->updateSingleAabb(a.obj.get());
}

// ---- the step --------------------------------------------------------------------------

void PhysicsWorld::syncBefore(float dt) {
    // Field, scale and layer changes since the last step.
    for (Collider* c : m_colliders) {
        // No actor means the collider is already waiting, and the refresh below will place it.
        if (!c->m_actor) continue;
        if (c->isTrigger != c->m_placedTrigger || !(c->shape() == c->m_placedShape) ||
            !sameScale(absScale(c->transform().lossyScale()), c->m_placedScale)) {
            // replace changes the pending list and the actors but not m_colliders, so it may be
            // called inside this loop.
            replace(c);
            continue;
        }
        // A concave mesh follows a kinematic body on its own but is part of a dynamic
        // body's shape (as a hull): a body switching kind moves it.
        if (c->m_body && !c->isTrigger && c->m_placedShape.kind == ShapeDesc::Mesh && !c->m_placedShape.convex &&
            c->m_body->isKinematic != (c->m_actor->kind == PhysicsActor::Satellite)) {
            replace(c);
            continue;
        }
        PhysicsActor& a = *c->m_actor;
        if (a.kind != PhysicsActor::Body && (a.friction != c->friction || a.restitution != c->bounciness)) {
            a.friction = c->friction;
            a.restitution = c->bounciness;
            a.obj->setFriction(c->friction);
            a.obj->setRestitution(c->bounciness);
        }
    }
    // Comes after the comparison, so colliders put back in the queue are in the world again for
    // this step, and before the next loop, which needs every new body's Bullet object.
    refresh(true);
    for (auto& ap : m_actors) {
        PhysicsActor& a = *ap;
        if (!a.obj) continue;
        int layer = a.kind == PhysicsActor::Body ? a.body->object().layer() : a.colliders[0]->object().layer();
        // The pair filter reads the layer only when a pair is made, so the actor is taken out and
        // added again to have its pairs chosen anew.
        if (layer != a.layer) {
            a.layer = layer;
            if (a.inWorld) {
                removeFromWorld(a);
                addToWorld(a);
            }
        }
        if (a.kind != PhysicsActor::Body) continue;
        RigidBody* b = a.body;
        btRigidBody* r = a.rigid();
        applyBodySettings(a, dt);
        const Transform& t = *a.source;
        Vec3 p = t.position();
        Quat q = t.rotation();
        // Compared with the last pose this world wrote, so its own updates to the transform do not
        // count as moves.
        bool moved = !samePos(p, a.writtenPos) || !sameRot(q, a.writtenRot);
        // Bullet refreshes the bounds of awake objects itself at the start of the step;
        // only poses set here need theirs now (a sleeping body set here is woken too).
        bool placed = moved || b->m_hasMovePos || b->m_hasMoveRot;
        if (a.kinematic) {
            // Position and rotation can be requested separately; the part that was not requested
            // comes from the transform.
            btTransform target(toBt(b->m_hasMoveRot ? b->m_moveRot : q), toBt(b->m_hasMovePos ? b->m_movePos : p));
            if (b->m_hasMovePos || b->m_hasMoveRot) {
                // Swept: Bullet derives the push velocity from the previous pose.
                r->setInterpolationWorldTransform(r->getWorldTransform());
                r->setWorldTransform(target);
            } else if (moved) {
                // A transform set by code is a jump: with both poses equal Bullet derives no push
                // velocity from it.
                r->setWorldTransform(target);
                r->setInterpolationWorldTransform(target);
            } else {
                r->setInterpolationWorldTransform(r->getWorldTransform());
            }
            a.writtenPos = fromBt(target.getOrigin());
            a.writtenRot = fromBt(target.getRotation());
        } else {
            if (moved || b->m_hasMovePos || b->m_hasMoveRot) {
                btTransform target(toBt(b->m_hasMoveRot ? b->m_moveRot : q), toBt(b->m_hasMovePos ? b->m_movePos : p));
                r->setWorldTransform(target);
                r->setInterpolationWorldTransform(target);
                r->activate(true);
                // The blending poses jump along, otherwise interpolate would draw the body sliding
                // from its old place to the new one.
                a.writtenPos = a.prevPos = a.currPos = fromBt(target.getOrigin());
                a.writtenRot = a.prevRot = a.currRot = fromBt(target.getRotation());
            }
            if (a.freeze) {
                // Bullet scales forces and impulses by the factors but not velocities set directly.
                r->setLinearVelocity(r->getLinearVelocity() * r->getLinearFactor());
                r->setAngularVelocity(r->getAngularVelocity() * r->getAngularFactor());
            }
            if (b->m_force.lengthSquared() > 0) {
                r->applyCentralForce(toBt(b->m_force));
                r->activate(true);
            }
            if (b->m_torque.lengthSquared() > 0) {
                r->applyTorque(toBt(b->m_torque));
                r->activate(true);
            }
        }
        // Requests last for one step. On a kinematic body the collected force and torque are
        // dropped unused.
        b->m_force = b->m_torque = Vec3{};
        b->m_hasMovePos = b->m_hasMoveRot = false;
        if (placed && a.inWorld) m_world->updateSingleAabb(r);
    }
    // A pass of its own, because a follower can stand before its body in the list and needs the
    // pose the body was just given.
    for (auto& ap : m_actors)
        if (ap->kind == PhysicsActor::Satellite) placeFollower(*ap);
}

void PhysicsWorld::syncAfter() {
    for (auto& ap : m_actors) {
        PhysicsActor& a = *ap;
        if (a.kind != PhysicsActor::Body || !a.obj) continue;
        btRigidBody* r = a.rigid();
        if (a.kinematic) {
            // movePosition targets land on the transform.
            Transform& t = *a.source;
            if (!samePos(t.position(), a.writtenPos) || !sameRot(t.rotation(), a.writtenRot)) {
                t.setPositionAndRotation(a.writtenPos, a.writtenRot);
                // Read back, as the transform may return the pose slightly rounded, and the next
                // comparison must not take that for a move by code.
                a.writtenPos = t.position();
                a.writtenRot = t.rotation();
            }
            a.prevPos = a.currPos = a.writtenPos;
            a.prevRot = a.currRot = a.writtenRot;
            continue;
        }
        // Shifted even for a sleeping body, so both poses become equal and the blend comes to
        // rest.
        a.prevPos = a.currPos;
        a.prevRot = a.currRot;
        // The flag records whether the body was active at the last write. A body that has just
        // fallen asleep is therefore written once more with its final pose, and skipped from then
        // on.
        if (!r->isActive() && a.interpolating == false) continue;
        const btTransform& w = r->getWorldTransform();
        a.currPos = fromBt(w.getOrigin());
        a.currRot = math::normalize(fromBt(w.getRotation()));
        Transform& t = *a.source;
        t.setPositionAndRotation(a.currPos, a.currRot);
        a.writtenPos = t.position();
        a.writtenRot = t.rotation();
        a.interpolating = r->isActive();
    }
    // Followers are moved again with the stepped poses, so queries made before the next step find
    // them beside their bodies.
    for (auto& ap : m_actors)
        if (ap->kind == PhysicsActor::Satellite) placeFollower(*ap);
}

void PhysicsWorld::step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    syncBefore(dt);
    // Updated only after syncBefore, so the bodies it goes through can all see that dt changed and
    // recompute their damping.
    m_lastDt = dt;
    // With zero substeps Bullet advances once by exactly dt, without collecting leftover time or
    // blending poses itself.
    m_world->stepSimulation(dt, 0, dt);
    syncAfter();
}

// Undoes the blending of the last frame, so code and steps in the new frame start from the pose
// the simulation holds. A transform that code has moved since is left alone, and syncBefore then
// picks it up as a jump.
void PhysicsWorld::beginFrame() {
    for (auto& ap : m_actors) {
        PhysicsActor& a = *ap;
        if (!a.isDynamic() || !a.body->interpolate || !a.obj) continue;
        Transform& t = *a.source;
        if (!samePos(t.position(), a.writtenPos) || !sameRot(t.rotation(), a.writtenRot)) continue; // moved by code
        if (samePos(a.currPos, a.writtenPos) && sameRot(a.currRot, a.writtenRot)) continue;
        t.setPositionAndRotation(a.currPos, a.currRot);
        a.writtenPos = t.position();
        a.writtenRot = t.rotation();
    }
}

// Puts a pose between the last two steps on the transform; Bullet's own pose is untouched. With x
// going from 1.0 to 1.2 and alpha 0.25 the object is shown at 1.05.
void PhysicsWorld::interpolate(float alpha) {
    for (auto& ap : m_actors) {
        PhysicsActor& a = *ap;
        if (!a.isDynamic() || !a.body->interpolate || !a.obj) continue;
        Transform& t = *a.source;
        if (!samePos(t.position(), a.writtenPos) || !sameRot(t.rotation(), a.writtenRot)) continue;
        // One step behind the simulation, so the blend only ever uses known poses.
        Vec3 p = math::lerp(a.prevPos, a.currPos, alpha);
        Quat q = math::slerp(a.prevRot, a.currRot, alpha);
        if (samePos(p, a.writtenPos) && sameRot(q, a.writtenRot)) continue;
        t.setPositionAndRotation(p, q);
        // The blended pose is recorded as written too; otherwise beginFrame and syncBefore would
        // take it for a move by code.
        a.writtenPos = t.position();
        a.writtenRot = t.rotation();
    }
}

// ---- the pair filter (broadphase; contacts and callbacks are in PhysicsContacts.cpp) ---

bool PhysicsWorld::mayPair(const PhysicsActor* a, const PhysicsActor* b) {
    // Null stands for a Bullet object without an actor, and an actor that is not solid has only an
    // empty shape.
    if (!a || !b || a == b || !a->solid || !b->solid) return false;
    if (!physics_settings::layersCollide(a->layer, b->layer)) return false;
    // A volume without a body is a static as well, so it does not notice static colliders. A
    // volume on a kinematic body is a follower and does notice them.
    bool aStatic = a->kind == PhysicsActor::Static, bStatic = b->kind == PhysicsActor::Static;
    if (aStatic && bStatic) return false;
    // A body never meets its own volumes.
    if (a->body && a->body == b->body) return false;
    // Two objects moved only by code meet only through a volume.
    if (!a->isDynamic() && !b->isDynamic() && !a->trigger && !b->trigger) return false;
    return true;
}
