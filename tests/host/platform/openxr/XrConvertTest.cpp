// The runtime's tracking frame (right-handed, -Z forward) against the engine's
// (left-handed, +Z forward): poses and turns must describe the same motion in both.
#include <gtest/gtest.h>

#include <cmath>

#include "host/platform/openxr/XrConvert.h"

namespace {
// A rotation in the runtime's right-handed frame, by the usual formula there.
struct RhQuat {
    float x, y, z, w;
};
RhQuat rhAngleAxis(float radians, Vec3 axis) {
    Vec3 a = math::normalize(axis);
    float s = std::sin(radians / 2);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians / 2)};
}
Vec3 rhRotate(RhQuat q, Vec3 v) { return Quat{q.x, q.y, q.z, q.w} * v; } // same algebra, other frame
Vec3 mirror(Vec3 v) { return {v.x, v.y, -v.z}; }
} // namespace

TEST(XrConvert, RotationsTurnTheSameDirectionsInBothFrames) {
    const struct {
        float deg;
        Vec3 axis;
    } cases[] = {{30, {0, 1, 0}}, {-75, {0, 1, 0}}, {20, {1, 0, 0}}, {-45, {0, 0, 1}}, {130, {0.3f, -1, 0.6f}}};
    const Vec3 dirs[] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0.5f, -0.2f, 0.8f}};
    for (const auto& c : cases) {
        RhQuat q = rhAngleAxis(c.deg * math::DEG2RAD, c.axis);
        Quat e = xrconv::rotation(q.x, q.y, q.z, q.w);
        for (Vec3 d : dirs) {
            // Turning a direction in the runtime, then mirroring, equals mirroring, then
            // turning it in the engine.
            Vec3 want = mirror(rhRotate(q, d));
            Vec3 got = e * mirror(d);
            EXPECT_NEAR(got.x, want.x, 1e-5f);
            EXPECT_NEAR(got.y, want.y, 1e-5f);
            EXPECT_NEAR(got.z, want.z, 1e-5f);
        }
        Quat back = xrconv::toRuntimeRotation(e);
        EXPECT_EQ(back, (Quat{q.x, q.y, q.z, q.w}));
    }
    // The runtime's forward is the engine's forward; looking right is a positive yaw.
    RhQuat right = rhAngleAxis(-30 * math::DEG2RAD, {0, 1, 0}); // right-handed: negative about +Y turns right
    Quat e = xrconv::rotation(right.x, right.y, right.z, right.w);
    EXPECT_NEAR(math::toEuler(e).y, 30, 1e-3f);
    Vec3 p = xrconv::position(0.1f, 1.6f, -2.0f);
    EXPECT_EQ(p, (Vec3{0.1f, 1.6f, 2.0f}));
}

TEST(XrConvert, AngularVelocityMatchesTheTurnItDescribes) {
    // A rate about an axis in the runtime; after a short time the converted rotation must
    // have turned by the converted angular velocity.
    const Vec3 omegas[] = {{0, 1.5f, 0}, {-2, 0, 0}, {0.4f, -0.7f, 1.1f}};
    for (Vec3 w : omegas) {
        float dt = 1e-3f;
        RhQuat q = rhAngleAxis(w.length() * dt, w);
        Quat e = xrconv::rotation(q.x, q.y, q.z, q.w);
        float deg;
        Vec3 axis;
        math::toAngleAxis(e, deg, axis);
        Vec3 got = axis * (deg * math::DEG2RAD / dt);
        Vec3 want = xrconv::angularVelocity(w.x, w.y, w.z);
        EXPECT_NEAR(got.x, want.x, 2e-3f);
        EXPECT_NEAR(got.y, want.y, 2e-3f);
        EXPECT_NEAR(got.z, want.z, 2e-3f);
    }
}

TEST(XrConvert, RecenteringMakesTheHeadTheLevelOrigin) {
    // The app's space already moved once (a previous recenter), the head turned and
    // looks down: after recentering, the head sits at the new origin with heading 0 and
    // the same pitch; the floor (world up) is unchanged.
    const struct {
        Vec3 originPos;
        Quat originRot;
        Vec3 headPos;
        Quat headRot;
    } cases[] = {
        {{0, 0, 0}, Quat::identity(), {0.3f, 0.1f, -0.4f}, math::euler(20, 50, 0)},
        {{1, 0, 2}, math::angleAxis(90, Vec3::up()), {0.3f, -0.2f, 0.5f}, math::euler(-10, -130, 5)},
    };
    for (const auto& c : cases) {
        xrconv::Origin o = xrconv::recenteredOrigin(c.originPos, c.originRot, c.headPos, c.headRot);
        // The head in the runtime's own space, then in the new app space.
        Vec3 headWorld = c.originPos + c.originRot * c.headPos;
        Quat headWorldRot = c.originRot * c.headRot;
        Quat inv = math::inverse(o.rotation);
        Vec3 headNew = inv * (headWorld - o.position);
        Quat headNewRot = math::normalize(inv * headWorldRot);
        EXPECT_NEAR(headNew.length(), 0, 1e-5f);
        Vec3 fwd = headNewRot * Vec3::forward();
        EXPECT_NEAR(fwd.x, 0, 1e-5f) << "facing +Z";
        EXPECT_GT(fwd.z, 0);
        EXPECT_NEAR(fwd.y, (headWorldRot * Vec3::forward()).y, 1e-5f) << "the pitch is kept";
        Vec3 up = o.rotation * Vec3::up();
        EXPECT_NEAR(up.y, 1, 1e-5f) << "the floor stays level";
    }
}
