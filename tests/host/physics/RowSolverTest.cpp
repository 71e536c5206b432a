// The SSE2 contact rows against Bullet's own scalar rows: same impulses and velocity
// changes, bit for bit, over rows that clamp at either limit or not at all, bodies with
// frozen axes, and a static side.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>

#include "host/physics/PhysicsWorldDetail.h"

namespace {

struct RowCase {
    btSolverBody a, b;
    btSolverConstraint c;
};

btVector3 randomVec(std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> d(-scale, scale);
    return {d(rng), d(rng), d(rng)};
}

void initBody(btSolverBody& s, std::mt19937& rng, btRigidBody* original, btVector3 linearFactor) {
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.m_worldTransform.setIdentity();
    s.m_originalBody = original;
    std::uniform_real_distribution<float> mass(0.1f, 4.0f);
    float inv = original ? mass(rng) : 0.0f;
    s.m_invMass = btVector3(inv, inv, inv) * linearFactor;
    s.m_linearFactor = linearFactor;
    s.m_angularFactor = btVector3(1, 1, 1);
    s.m_deltaLinearVelocity = randomVec(rng, 2);
    s.m_deltaAngularVelocity = randomVec(rng, 3);
}

RowCase makeCase(std::mt19937& rng, btRigidBody* originalA, btRigidBody* originalB, int kind) {
    RowCase r;
    btVector3 freeze = kind % 5 == 4 ? btVector3(1, 0, 1) : btVector3(1, 1, 1);
    initBody(r.a, rng, originalA, freeze);
    initBody(r.b, rng, originalB, btVector3(1, 1, 1));
    std::memset(static_cast<void*>(&r.c), 0, sizeof r.c);
    btVector3 n = randomVec(rng, 1).normalized();
    r.c.m_contactNormal1 = n;
    r.c.m_contactNormal2 = -n;
    r.c.m_relpos1CrossNormal = randomVec(rng, 0.7f);
    r.c.m_relpos2CrossNormal = randomVec(rng, 0.7f);
    // Nonzero even for a static side, so that leaving it alone shows.
    r.c.m_angularComponentA = randomVec(rng, 1.5f);
    r.c.m_angularComponentB = randomVec(rng, 1.5f);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    r.c.m_jacDiagABInv = 0.05f + u(rng);
    r.c.m_rhs = (u(rng) - 0.5f) * 4;
    r.c.m_cfm = u(rng) < 0.5f ? 0.0f : u(rng) * 0.1f;
    r.c.m_appliedImpulse = u(rng) * 2 - 0.5f;
    // Limits narrow enough that a good share of rows clamps at one or the other.
    r.c.m_lowerLimit = kind % 3 == 0 ? 0.0f : -u(rng) * 0.5f;
    r.c.m_upperLimit = u(rng) * 0.8f;
    return r;
}

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

void expectSameBits(const btVector3& x, const btVector3& y, const char* what, int i) {
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(bits(x.m_floats[k]), bits(y.m_floats[k]))
            << what << "[" << k << "] of row " << i << ": " << x.m_floats[k] << " vs " << y.m_floats[k];
}

} // namespace

TEST(PhysicsRowSolver, MatchesBulletsScalarRowsBitForBit) {
    btSequentialImpulseConstraintSolver reference;
    btSingleConstraintRowSolver scalar[2] = {reference.getScalarConstraintRowSolverGeneric(),
                                             reference.getScalarConstraintRowSolverLowerLimit()};
    btSingleConstraintRowSolver fast[2] = {physics_detail::fastRowSolverGeneric(),
                                           physics_detail::fastRowSolverLowerLimit()};
    if (!fast[0] || !fast[1]) GTEST_SKIP() << "no SSE2 on this CPU: Bullet's rows are used";
    // Only the pointer is looked at (simulated or not), never the body behind it.
    btRigidBody* simulated = reinterpret_cast<btRigidBody*>(&reference);
    std::mt19937 rng(7);
    int clampedLow = 0, clampedHigh = 0, free = 0;
    for (int i = 0; i < 4000; ++i) {
        int which = i % 2;
        btRigidBody* a = i % 7 == 3 ? nullptr : simulated; // a static side now and then
        RowCase x = makeCase(rng, a, simulated, i / 2);
        RowCase y = x;
        float before = x.c.m_appliedImpulse;
        btScalar rx = scalar[which](x.a, x.b, x.c);
        btScalar ry = fast[which](y.a, y.b, y.c);
        ASSERT_EQ(bits(rx), bits(ry)) << "residual of row " << i << ": " << rx << " vs " << ry;
        ASSERT_EQ(bits(x.c.m_appliedImpulse), bits(y.c.m_appliedImpulse)) << "impulse of row " << i;
        expectSameBits(x.a.m_deltaLinearVelocity, y.a.m_deltaLinearVelocity, "a linear", i);
        expectSameBits(x.a.m_deltaAngularVelocity, y.a.m_deltaAngularVelocity, "a angular", i);
        expectSameBits(x.b.m_deltaLinearVelocity, y.b.m_deltaLinearVelocity, "b linear", i);
        expectSameBits(x.b.m_deltaAngularVelocity, y.b.m_deltaAngularVelocity, "b angular", i);
        if (x.c.m_appliedImpulse == x.c.m_lowerLimit) ++clampedLow;
        else if (which == 0 && x.c.m_appliedImpulse == x.c.m_upperLimit) ++clampedHigh;
        else if (x.c.m_appliedImpulse != before) ++free;
        if (HasFailure()) return;
    }
    // The rows covered every branch.
    EXPECT_GT(clampedLow, 200);
    EXPECT_GT(clampedHigh, 200);
    EXPECT_GT(free, 200);
}
