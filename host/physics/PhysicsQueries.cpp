// Ray casts against the world: the closest hit or every hit, with layer masks and
// trigger volumes counted or not.
#include "host/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "host/physics/PhysicsWorldDetail.h"

namespace {

using namespace physics_detail;

// Bullet asks needsCollision for each object whose bounds the ray meets, then reports hits to
// addSingleResult. The returned fraction is how far the ray still reaches: closest mode shortens
// it with each accepted hit, all mode leaves it at full length.
struct RayCollector final : btCollisionWorld::RayResultCallback {
    btVector3 from, to;
    uint32_t mask;
    bool ignoreTriggers;
    bool all;
    float length;
    std::vector<RaycastHit> hits;
    RaycastHit best;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* a = actorOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        if (!a || !a->solid) return false;
        if (ignoreTriggers && a->trigger) return false;
        // A compound may hold colliders of other layers: those are checked per hit.
        if (!a->compound && !(mask & (1u << (a->layer & 31)))) return false;
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const PhysicsActor* a = actorOf(r.m_collisionObject);
        // For a compound Bullet passes the child's index in m_triangleIndex; a plain convex shape
        // brings no shape info, hence -1.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = colliderOf(a, child);
        // Returning the unchanged fraction skips this hit without shortening the ray, so a
        // collider behind it can still be found.
        if (!c) return m_closestHitFraction;
        if (!(mask & (1u << (c->object().layer() & 31)))) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHit h;
        float f = r.m_hitFraction;
        h.point = fromBt(from.lerp(to, f));
        h.normal = math::normalize(fromBt(n));
        // The fraction runs from 0 to 1 along the ray: 0.25 on a ray of 40 units is a distance of
        // 10.
        h.distance = f * length;
        h.collider = c;
        h.rigidBody = c->attachedRigidbody();
        h.object = h.rigidBody ? &h.rigidBody->object() : &c->object();
        // hasHit() tests this pointer, so raycast would report a miss if it stayed unset.
        m_collisionObject = r.m_collisionObject;
        if (all) {
            hits.push_back(h);
            return m_closestHitFraction; // keep looking
        }
        m_closestHitFraction = f;
        best = h;
        return f;
    }
};
} // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, TriggerHits triggers,
                           RaycastHit* closest, std::vector<RaycastHit>* all) {
    if (!math::isFinite(origin) || !math::isFinite(dir)) return false;
    float len = dir.length();
    // The direction need not be unit length, but one too short to normalize counts as a miss.
    if (!(len > 1e-12f)) return false;
    if (std::isnan(maxDistance) || maxDistance <= 0) return false;
    float dist = std::min(maxDistance, Physics::kMaxRayDistance);
    // Places waiting colliders and rebuilds changed bodies first, without reading poses moved by
    // code.
    refresh(false);
    Vec3 d = dir / len;
    RayCollector cb;
    cb.from = toBt(origin);
    cb.to = toBt(origin + d * dist);
    cb.mask = mask;
    cb.ignoreTriggers = triggers == TriggerHits::Ignore;
    cb.all = all != nullptr;
    cb.length = dist;
    m_world->rayTest(cb.from, cb.to, cb);
    if (all) {
        std::stable_sort(cb.hits.begin(), cb.hits.end(),
                         [](const RaycastHit& x, const RaycastHit& y) { return x.distance < y.distance; });
        *all = std::move(cb.hits);
        return !all->empty();
    }
    if (!cb.hasHit()) return false;
    if (closest) *closest = cb.best;
    return true;
}
