// Which colliders touch after a step, and the contact and volume callbacks that follow:
// begin / stay / end from this step's touching pairs against the previous step's.
#include "host/physics/PhysicsWorld.h"

#include <algorithm>
#include <utility>

#include "host/physics/PhysicsWorldDetail.h"

namespace {

using namespace physics_detail;

// Contacts count from this separation on, so a body resting on another does not
// flicker between begin and end; volumes count only true overlap.
constexpr float kContactOffset = 0.01f;

} // namespace

void PhysicsWorld::collectTouches() {
    // One touch per manifold: Bullet keeps a manifold per pair of shapes (compound
    // children included), so all points of one manifold name the same two colliders.
    m_touches.clear();
    m_points.clear();
    int n = m_dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = m_dispatcher->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        const PhysicsActor* A = actorOf(m->getBody0());
        const PhysicsActor* B = actorOf(m->getBody1());
        if (!A || !B) continue;
        bool trigger = A->trigger || B->trigger;
        float limit = trigger ? 0.0f : kContactOffset;
        Touch t;
        t.numPoints = 0;
        t.firstPoint = static_cast<uint32_t>(m_points.size());
        Collider* ca = nullptr;
        Collider* cb = nullptr;
        bool swapped = false;
        for (int k = 0; k < np; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > limit) continue;
            if (!ca) {
                ca = colliderOf(A, p.m_index0);
                cb = colliderOf(B, p.m_index1);
                if (!ca || !cb || ca == cb) break;
                swapped = ca->m_id > cb->m_id;
            }
            Vec3 normal = fromBt(p.m_normalWorldOnB); // from B towards A
            if (swapped) normal = -normal;
            Vec3 point = (fromBt(p.getPositionWorldOnA()) + fromBt(p.getPositionWorldOnB())) * 0.5f;
            m_points.push_back({point, normal, p.getDistance()});
            t.impulse += normal * p.getAppliedImpulse();
            ++t.numPoints;
        }
        if (!ca || !cb || ca == cb || t.numPoints == 0) {
            m_points.resize(t.firstPoint);
            continue;
        }
        if (swapped) std::swap(ca, cb);
        // Contacts need a moving body on one side; volumes need a body on one side.
        bool keep = trigger ? (ca->m_body || cb->m_body)
                            : ((ca->m_body && !ca->m_body->isKinematic) || (cb->m_body && !cb->m_body->isKinematic));
        if (!keep) {
            m_points.resize(t.firstPoint);
            continue;
        }
        t.key = (static_cast<uint64_t>(ca->m_id) << 32) | cb->m_id;
        t.a = ca;
        t.b = cb;
        t.trigger = trigger;
        m_touches.push_back(t);
    }
    // Sorted by key (manifolds come in no useful order), ties in the order found; through
    // a list of (key, position) so the sort moves 16 bytes per touch, not the whole touch.
    m_order.clear();
    for (size_t i = 0; i < m_touches.size(); ++i) m_order.emplace_back(m_touches[i].key, static_cast<uint32_t>(i));
    std::sort(m_order.begin(), m_order.end());
    m_sorted.clear();
    for (const auto& o : m_order) m_sorted.push_back(m_touches[o.second]);
    std::swap(m_touches, m_sorted);
    // Rare: two manifolds for one collider pair. Merge them, their points side by side.
    bool dup = false;
    for (size_t i = 1; i < m_touches.size() && !dup; ++i) dup = m_touches[i].key == m_touches[i - 1].key;
    if (!dup) return;
    std::vector<Touch> merged;
    std::vector<ContactPoint> points;
    for (size_t i = 0; i < m_touches.size();) {
        Touch t = m_touches[i];
        t.firstPoint = static_cast<uint32_t>(points.size());
        t.numPoints = 0;
        t.impulse = Vec3{};
        size_t j = i;
        for (; j < m_touches.size() && m_touches[j].key == t.key; ++j) {
            const Touch& u = m_touches[j];
            points.insert(points.end(), m_points.begin() + u.firstPoint, m_points.begin() + u.firstPoint + u.numPoints);
            t.numPoints += u.numPoints;
            t.impulse += u.impulse;
        }
        merged.push_back(t);
        i = j;
    }
    m_touches = std::move(merged);
    m_points = std::move(points);
}

namespace {

enum class EventKind { Begin, Stay, End };

// Whether some component of the object takes the kind of callback (`hook`: HookContacts
// or HookVolumes); most bodies have none, and then nothing is built for them.
bool listens(const SceneObject& o, uint16_t hook) {
    for (auto& c : o.components())
        if (c->hookMask() & hook) return true;
    return false;
}

// Every live component of the object that takes the kind of callback, in order; a
// snapshot, since callbacks may add components or change activation.
template <class F> void deliverTo(SceneObject& o, uint16_t hook, std::vector<Component*>& scratch, F&& call) {
    scratch.clear();
    for (auto& c : o.components())
        if (c->hookMask() & hook) scratch.push_back(c.get());
    for (size_t i = 0; i < scratch.size(); ++i) {
        Component* c = scratch[i];
        if (c->isActiveAndEnabled()) Scene::guarded(c, "physics callback", [&] { call(c); });
    }
}

} // namespace

void PhysicsWorld::deliverCallbacks() {
    collectTouches();
    // Merge the sorted lists: ends (previous only), begins (current only), stays (both).
    struct Ev {
        EventKind kind;
        const Touch* t;
    };
    std::vector<Ev> ends, begins, stays;
    size_t i = 0, j = 0;
    while (i < m_prevTouches.size() || j < m_touches.size()) {
        if (j == m_touches.size() || (i < m_prevTouches.size() && m_prevTouches[i].key < m_touches[j].key)) {
            ends.push_back({EventKind::End, &m_prevTouches[i++]});
        } else if (i == m_prevTouches.size() || m_touches[j].key < m_prevTouches[i].key) {
            begins.push_back({EventKind::Begin, &m_touches[j++]});
        } else {
            if (m_prevTouches[i].trigger != m_touches[j].trigger) {
                ends.push_back({EventKind::End, &m_prevTouches[i]});
                begins.push_back({EventKind::Begin, &m_touches[j]});
            } else {
                stays.push_back({EventKind::Stay, &m_touches[j]});
            }
            ++i;
            ++j;
        }
    }
    // Callbacks may query the world but never step it, so the points stay put.
    const std::vector<ContactPoint>& points = m_points;
    std::vector<Component*> scratch;
    Collision col;
    auto side = [&](const Touch& t, Collider* self, Collider* other, bool selfIsA, EventKind kind) {
        if (!self || !other) return;
        SceneObject* targets[2] = {&self->object(), nullptr};
        RigidBody* selfBody = self->m_body;
        if (selfBody && &selfBody->object() != &self->object()) targets[1] = &selfBody->object();
        const uint16_t hook = t.trigger ? HookVolumes : HookContacts;
        if (!listens(*targets[0], hook) && !(targets[1] && listens(*targets[1], hook))) return;
        if (t.trigger) {
            for (SceneObject* o : targets)
                if (o) deliverTo(*o, hook, scratch, [&](Component* c) {
                    if (kind == EventKind::Begin) c->onVolumeEnter(*other);
                    else if (kind == EventKind::Stay) c->onVolumeStay(*other);
                    else c->onVolumeExit(*other);
                });
            return;
        }
        col.contacts.clear();
        col.impulse = Vec3{};
        col.collider = other;
        col.thisCollider = self;
        col.rigidBody = other->m_body;
        col.object = other->m_body ? &other->m_body->object() : &other->object();
        Vec3 vo = other->m_body ? other->m_body->velocity() : Vec3{};
        Vec3 vs = selfBody ? selfBody->velocity() : Vec3{};
        col.relativeVelocity = vo - vs;
        if (kind != EventKind::End) {
            col.impulse = selfIsA ? t.impulse : -t.impulse;
            for (uint32_t k = 0; k < t.numPoints; ++k) {
                ContactPoint cp = points[t.firstPoint + k];
                if (!selfIsA) cp.normal = -cp.normal;
                col.contacts.push_back(cp);
            }
        }
        for (SceneObject* o : targets)
            if (o) deliverTo(*o, hook, scratch, [&](Component* c) {
                if (kind == EventKind::Begin) c->onContactBegin(col);
                else if (kind == EventKind::Stay) c->onContactStay(col);
                else c->onContactEnd(col);
            });
    };
    // The touches of the step before have no points left: ends carry none.
    auto run = [&](const std::vector<Ev>& evs) {
        for (const Ev& e : evs) {
            Collider* a = e.t->a.get();
            Collider* b = e.t->b.get();
            if (!a || !b) continue; // one side was freed: nothing to hand over
            side(*e.t, a, b, true, e.kind);
            side(*e.t, b, a, false, e.kind);
        }
    };
    run(ends);
    run(begins);
    // Resting contacts of bodies that sleep say nothing new: no stay for them (the pair
    // stays touching, so no end either).
    auto awake = [](Collider* c) {
        RigidBody* b = c ? c->m_body : nullptr;
        return b && !b->isKinematic && !b->isSleeping();
    };
    std::erase_if(stays, [&](const Ev& e) {
        return !e.t->trigger && !awake(e.t->a.get()) && !awake(e.t->b.get());
    });
    run(stays);
    std::swap(m_prevTouches, m_touches); // both keep their room for the next step
    m_touches.clear();
}

PhysicsStats PhysicsWorld::stats() const {
    PhysicsStats s;
    for (const auto& a : m_actors) {
        if (!a->isDynamic() || !a->inWorld) continue;
        ++s.bodies;
        if (a->rigid()->isActive()) ++s.awakeBodies;
    }
    s.touchingPairs = static_cast<int>(m_prevTouches.size());
    for (const Touch& t : m_prevTouches) s.contactPoints += static_cast<int>(t.numPoints);
    return s;
}
