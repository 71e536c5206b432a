// Small helpers shared by the files of the physics world (internal to host/physics):
// conversions between engine and Bullet types, and from Bullet's objects back to ours.
#pragma once

#include "host/physics/PhysicsWorld.h"

namespace physics_detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

inline PhysicsActor* actorOf(const btCollisionObject* o) {
    return static_cast<PhysicsActor*>(o->getUserPointer());
}

// Which collider of an actor a contact point or ray hit belongs to.
inline Collider* colliderOf(const PhysicsActor* a, int childIndex) {
    if (!a || a->colliders.empty()) return nullptr;
    if (!a->compound) return a->colliders[0];
    if (childIndex >= 0 && childIndex < static_cast<int>(a->colliders.size())) return a->colliders[childIndex];
    return a->colliders[0];
}

// The SSE2 row solvers of PhysicsRowSolver.cpp: the same results as Bullet's own rows,
// bit for bit, in fewer instructions. Null where the CPU has no SSE2.
btSingleConstraintRowSolver fastRowSolverGeneric();    // friction rows (two limits)
btSingleConstraintRowSolver fastRowSolverLowerLimit(); // contact normal rows

// Bullet's sequential impulse solver, solving its rows with the functions above.
class ContactSolver : public btSequentialImpulseConstraintSolver {
protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                          int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info, btIDebugDraw* debugDraw) override;
};

} // namespace physics_detail
