// Contact rows solved four lanes at a time.
//
// The contact solver spends most of a crowded step solving single rows (a contact's
// normal or its friction direction): two dot products per body, a clamp, and an impulse
// applied to both bodies' velocity changes. Bullet as packaged here is built without its
// SSE paths, so those vector sums run one float at a time. These do the same arithmetic,
// in the same order, with SSE2 (every x86-64 CPU has it), so results match Bullet's own
// rows bit for bit: the vector ops work lane by lane and the dot products add x, y and z
// as the scalar code does. Fourth lanes are never read into x, y or z.
#include "host/physics/PhysicsWorldDetail.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)

inline __m128 load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }
inline void store(btVector3& v, __m128 x) { _mm_storeu_ps(v.m_floats, x); }

// (a.x * b.x + a.y * b.y) + a.z * b.z, in lane 0.
inline __m128 dot3(__m128 a, __m128 b) {
    __m128 m = _mm_mul_ps(a, b);
    __m128 y = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 z = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ss(_mm_add_ss(m, y), z);
}

// impulse * normal * inverse mass on the linear part, impulse * angular component on the
// angular part. The linear and angular factors are already in both (a frozen axis has
// zero there); Bullet multiplies by them once more, which with factors of 0 or 1 (all
// this engine sets) changes nothing. A body that is not simulated (statics share one)
// is left alone.
inline void apply(btSolverBody& body, const btVector3& normal, const btVector3& angular, float impulse) {
    if (!body.m_originalBody) return;
    __m128 imp = _mm_set1_ps(impulse);
    __m128 lin = _mm_mul_ps(_mm_mul_ps(load(normal), load(body.internalGetInvMass())), imp);
    store(body.internalGetDeltaLinearVelocity(), _mm_add_ps(load(body.internalGetDeltaLinearVelocity()), lin));
    __m128 ang = _mm_mul_ps(load(angular), imp);
    store(body.internalGetDeltaAngularVelocity(), _mm_add_ps(load(body.internalGetDeltaAngularVelocity()), ang));
}

// deltaImpulse before the clamp: rhs - applied * cfm - (dv1 + dv2) along the row, each
// side scaled by the row's inverse effective mass.
inline float unclampedDelta(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    float d = c.m_rhs - c.m_appliedImpulse * c.m_cfm;
    float v1 = _mm_cvtss_f32(_mm_add_ss(dot3(load(c.m_contactNormal1), load(a.internalGetDeltaLinearVelocity())),
                                        dot3(load(c.m_relpos1CrossNormal), load(a.internalGetDeltaAngularVelocity()))));
    float v2 = _mm_cvtss_f32(_mm_add_ss(dot3(load(c.m_contactNormal2), load(b.internalGetDeltaLinearVelocity())),
                                        dot3(load(c.m_relpos2CrossNormal), load(b.internalGetDeltaAngularVelocity()))));
    d -= v1 * c.m_jacDiagABInv;
    d -= v2 * c.m_jacDiagABInv;
    return d;
}

// The row's impulse change on both bodies; the residual the solver sums.
inline btScalar applyToBoth(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, float delta) {
    apply(a, c.m_contactNormal1, c.m_angularComponentA, delta);
    apply(b, c.m_contactNormal2, c.m_angularComponentB, delta);
    return static_cast<btScalar>(delta * (1. / c.m_jacDiagABInv));
}

// A row held between a lower and an upper limit (friction).
btScalar solveRowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    float delta = unclampedDelta(a, b, c);
    const float sum = c.m_appliedImpulse + delta;
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_lowerLimit;
    } else if (sum > c.m_upperLimit) {
        delta = c.m_upperLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_upperLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    return applyToBoth(a, b, c, delta);
}

// A row that only pushes (a contact's normal).
btScalar solveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    float delta = unclampedDelta(a, b, c);
    const float sum = c.m_appliedImpulse + delta;
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_lowerLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    return applyToBoth(a, b, c, delta);
}

#endif

} // namespace

namespace physics_detail {

btSingleConstraintRowSolver fastRowSolverGeneric() {
#if defined(__SSE2__)
    return &solveRowGeneric;
#else
    return nullptr;
#endif
}

btSingleConstraintRowSolver fastRowSolverLowerLimit() {
#if defined(__SSE2__)
    return &solveRowLowerLimit;
#else
    return nullptr;
#endif
}

btScalar ContactSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                                     btPersistentManifold** manifolds, int numManifolds,
                                                     btTypedConstraint** constraints, int numConstraints,
                                                     const btContactSolverInfo& info, btIDebugDraw* debugDraw) {
    btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDraw);
    // Bullet picks its row functions again at every setup; ours go in after it.
    if (btSingleConstraintRowSolver g = fastRowSolverGeneric()) m_resolveSingleConstraintRowGeneric = g;
    if (btSingleConstraintRowSolver l = fastRowSolverLowerLimit()) m_resolveSingleConstraintRowLowerLimit = l;
    return r;
}

} // namespace physics_detail
