/*
 * Turns requests on a rigid body into immediate Bullet calls or into stored values that wait for a
 * physics step. Enabling registers the component with its scene's world, and until a Bullet object
 * exists, velocities are kept in pending fields and poses come from the transform. Forces and
 * plain torques add up in fields, while velocity changes go straight to a live, non-kinematic
 * body. Requests with non-finite vectors or rotations are dropped, so a NaN never enters the
 * simulation through them.
 */
#include "host/physics/RigidBody.h"

#include "host/physics/PhysicsWorld.h"

namespace {
btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
} // namespace

void RigidBody::onEnable() {
    if (PhysicsWorld* w = PhysicsWorld::of(scene(), true)) w->addBody(this);
}

void RigidBody::onDisable() {
    // A body comes back at rest: a pooled object handed out again must not fly off
    // with the speed of its previous life.
    m_pendingVelocity = m_pendingAngular = Vec3{};
    m_setVelocity = m_setAngular = false;
    m_force = m_torque = Vec3{};
    m_hasMovePos = m_hasMoveRot = false;
    if (m_world) m_world->removeBody(this);
}

// Null until the world has built this body's Bullet object, so each caller needs a fallback for
// that time.
static btRigidBody* live(const RigidBody* b, PhysicsActor* a) {
    return a && a->obj ? a->rigid() : nullptr;
}

Vec3 RigidBody::velocity() const {
    if (auto* r = live(this, m_actor)) return fromBt(r->getLinearVelocity());
    return m_pendingVelocity;
}

void RigidBody::setVelocity(Vec3 v) {
    if (!math::isFinite(v)) return;
    if (auto* r = live(this, m_actor); r && !isKinematic) {
        r->setLinearVelocity(toBt(v));
        // Bullet does not integrate a sleeping body, so without waking it the new velocity would
        // have no effect.
        r->activate(true);
        return;
    }
    // Before the body is built, velocity() returns this value, so successive impulses still add
    // up.
    m_pendingVelocity = v;
    m_setVelocity = true;
}

Vec3 RigidBody::angularVelocity() const {
    if (auto* r = live(this, m_actor)) return fromBt(r->getAngularVelocity());
    return m_pendingAngular;
}

void RigidBody::setAngularVelocity(Vec3 w) {
    if (!math::isFinite(w)) return;
    if (auto* r = live(this, m_actor); r && !isKinematic) {
        r->setAngularVelocity(toBt(w));
        r->activate(true);
        return;
    }
    m_pendingAngular = w;
    m_setAngular = true;
}

void RigidBody::addForce(Vec3 f, ForceMode mode) {
    if (!math::isFinite(f) || isKinematic) return;
    // Keeps the division below defined for a zero or negative mass. With mass 2, an impulse of 10
    // adds 5 to the velocity, and an acceleration of 10 adds a force of 20.
    float m = mass > 0 ? mass : 1e-7f;
    switch (mode) {
    case ForceMode::Force: m_force += f; break;
    case ForceMode::Acceleration: m_force += f * m; break;
    case ForceMode::Impulse: setVelocity(velocity() + f / m); break;
    case ForceMode::VelocityChange: setVelocity(velocity() + f); break;
    }
}

void RigidBody::addRelativeForce(Vec3 f, ForceMode mode) { addForce(transform().rotation() * f, mode); }

void RigidBody::addTorque(Vec3 t, ForceMode mode) {
    if (!math::isFinite(t) || isKinematic) return;
    auto* r = live(this, m_actor);
    switch (mode) {
    case ForceMode::Force: m_torque += t; break;
    case ForceMode::Acceleration:
        // Torque that gives this angular acceleration about the body's inertia.
        if (r) {
            // The inertia is diagonal only in the body's own frame, so the request is rotated
            // there, divided by the inverse inertia per axis and rotated back. An inverse inertia
            // of 0.5 and a request of 3 give a torque of 6; an axis with inverse 0 cannot turn and
            // gets 0.
            btVector3 inv = r->getInvInertiaDiagLocal();
            btMatrix3x3 basis = r->getWorldTransform().getBasis();
            btVector3 local = basis.transpose() * toBt(t);
            for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
            m_torque += fromBt(basis * local);
        }
        break;
    case ForceMode::Impulse:
        if (r) {
            r->applyTorqueImpulse(toBt(t));
            r->activate(true);
        }
        break;
    case ForceMode::VelocityChange: setAngularVelocity(angularVelocity() + t); break;
    }
}

void RigidBody::addForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    addForce(f, mode);
    Vec3 arm = p - position();
    addTorque(math::cross(arm, f), mode == ForceMode::Acceleration ? ForceMode::Force : mode);
}

void RigidBody::movePosition(Vec3 p) {
    if (!math::isFinite(p)) return;
    // Only recorded here; a later call before the request is used replaces it.
    m_movePos = p;
    m_hasMovePos = true;
}

void RigidBody::moveRotation(Quat q) {
    if (!math::isFinite(q)) return;
    m_moveRot = math::normalize(q);
    m_hasMoveRot = true;
}

uint32_t RigidBody::constraints() const {
    uint32_t f = 0;
    if (freezePositionX) f |= FreezePositionX;
    if (freezePositionY) f |= FreezePositionY;
    if (freezePositionZ) f |= FreezePositionZ;
    if (freezeRotationX) f |= FreezeRotationX;
    if (freezeRotationY) f |= FreezeRotationY;
    if (freezeRotationZ) f |= FreezeRotationZ;
    return f;
}

// Replaces the whole set: an axis whose bit is absent from f is released.
void RigidBody::setConstraints(uint32_t f) {
    freezePositionX = f & FreezePositionX;
    freezePositionY = f & FreezePositionY;
    freezePositionZ = f & FreezePositionZ;
    freezeRotationX = f & FreezeRotationX;
    freezeRotationY = f & FreezeRotationY;
    freezeRotationZ = f & FreezeRotationZ;
}

Vec3 RigidBody::position() const {
    // The simulated pose, which can differ from the transform while that shows a blended one.
    if (auto* r = live(this, m_actor)) return fromBt(r->getWorldTransform().getOrigin());
    return transform().position();
}

Quat RigidBody::rotation() const {
    if (auto* r = live(this, m_actor)) {
        btQuaternion q = r->getWorldTransform().getRotation();
        return {q.x(), q.y(), q.z(), q.w()};
    }
    return transform().rotation();
}

bool RigidBody::isSleeping() const {
    auto* r = live(this, m_actor);
    return r && !isKinematic && r->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::wakeUp() {
    if (auto* r = live(this, m_actor)) r->activate(true);
}

void RigidBody::sleep() {
    if (auto* r = live(this, m_actor); r && !isKinematic) {
        // Stops the body first, so it does not resume its old motion when woken.
        r->setLinearVelocity(btVector3(0, 0, 0));
        r->setAngularVelocity(btVector3(0, 0, 0));
        r->setActivationState(ISLAND_SLEEPING);
    }
}

BS_COMPONENT(RigidBody)
