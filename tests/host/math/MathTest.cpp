// Rotation conventions every component relies on: Euler Z-X-Y read back in [0, 360),
// left-handed turns, look rotation, slerp, angles, and the zero-length guards.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

#include "host/math/Math.h"

namespace {

// Two quaternions describe the same rotation (q and -q are equal turns).
::testing::AssertionResult sameRotation(Quat a, Quat b, float tolDeg = 0.01f) {
    float d = math::angle(a, b);
    if (d <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rotations differ by " << d << " deg: (" << a.x << ", " << a.y << ", " << a.z << ", "
           << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

::testing::AssertionResult near(Vec3 a, Vec3 b, float tol = 1e-4f) {
    if ((a - b).length() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

// Equal angles on the circle (359.9999 and 0 are the same reading).
float angleGap(float a, float b) { return std::fabs(math::deltaAngle(a, b)); }

Quat qx(float d) { return math::angleAxis(d, Vec3::right()); }
Quat qy(float d) { return math::angleAxis(d, Vec3::up()); }
Quat qz(float d) { return math::angleAxis(d, Vec3::forward()); }

} // namespace

// ---- Euler ------------------------------------------------------------------------------

struct EulerCase {
    Vec3 deg;
};
void PrintTo(const EulerCase& c, std::ostream* os) { *os << c.deg.x << "_" << c.deg.y << "_" << c.deg.z; }

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

// Any angles in, the same rotation out, each angle read back in [0, 360).
TEST_P(EulerRoundTrip, ReadsBackTheSameRotationInRange) {
    Vec3 in = GetParam().deg;
    Quat q = math::euler(in);
    Vec3 e = math::toEuler(q);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(e[i], 0.0f) << "axis " << i;
        EXPECT_LT(e[i], 360.0f) << "axis " << i;
    }
    EXPECT_TRUE(sameRotation(math::euler(e), q));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EulerRoundTrip,
    ::testing::Values(EulerCase{{0, 0, 0}}, EulerCase{{10, 20, 30}}, EulerCase{{-10, -20, -30}},
                      EulerCase{{45, 135, 225}}, EulerCase{{89, 10, 20}}, EulerCase{{89.9f, 10, 20}},
                      EulerCase{{89.99f, 33, 71}}, EulerCase{{90, 0, 0}}, EulerCase{{90, 30, 40}},
                      EulerCase{{-90, 30, 40}}, EulerCase{{270, 15, 5}}, EulerCase{{-89.95f, 200, 300}},
                      EulerCase{{120, 30, 40}}, EulerCase{{180, 0, 0}}, EulerCase{{0, 720, -360}},
                      EulerCase{{359.999f, 0.001f, 0}}, EulerCase{{0, -0.0001f, 0}},
                      EulerCase{{1e-4f, 1e-4f, 1e-4f}}, EulerCase{{33, -170, 179}}));

// Angles that are already canonical read back unchanged (outside the gimbal poles).
TEST(Euler, CanonicalAnglesReadBackExactly) {
    const Vec3 cases[] = {{10, 20, 30}, {0, 90, 0}, {0, 0, 90}, {30, 200, 300},
                          {350, 10, 180}, {85, 359, 1}, {275, 45, 90}};
    for (Vec3 c : cases) {
        Vec3 e = math::toEuler(math::euler(c));
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(angleGap(e[i], c[i]), 1e-2f) << c.x << "," << c.y << "," << c.z << " axis " << i;
    }
}

// Near the poles X must still come back as set: snapping it to 90 would tilt every
// object a component steers by reading and writing Euler angles.
TEST(Euler, PitchNearThePoleIsNotSnapped) {
    for (float x : {89.5f, 89.8f, 89.95f, -89.8f}) {
        Quat q = math::euler(x, 40, 0);
        Vec3 e = math::toEuler(q);
        EXPECT_LT(angleGap(e.x, x), 0.01f) << "x = " << x;
        EXPECT_TRUE(sameRotation(math::euler(e), q)) << "x = " << x;
    }
}

// At exactly +-90 the roll folds into yaw (the gimbal case): X is +-90, the rotation kept.
TEST(Euler, GimbalPoleFoldsRollIntoYaw) {
    for (float x : {90.0f, -90.0f}) {
        Quat q = math::euler(x, 30, 40);
        Vec3 e = math::toEuler(q);
        EXPECT_LT(angleGap(e.x, x), 1e-2f);
        EXPECT_LT(angleGap(e.z, 0), 1e-2f);
        EXPECT_TRUE(sameRotation(math::euler(e), q));
    }
}

// q = qY * qX * qZ: roll first, then pitch, then yaw.
TEST(Euler, AppliesZThenXThenY) {
    const Vec3 cases[] = {{10, 20, 30}, {-45, 100, 60}, {80, -30, 170}};
    for (Vec3 c : cases)
        EXPECT_TRUE(sameRotation(math::euler(c), qy(c.y) * qx(c.x) * qz(c.z)));
    // And not another order.
    EXPECT_FALSE(sameRotation(math::euler(10, 20, 30), qz(30) * qx(10) * qy(20)));
}

// Left-handed, +Y up, +Z forward: a positive turn about +Y takes forward to right,
// about +X takes forward down, about +Z takes up to left.
TEST(Euler, PositiveTurnsAreLeftHanded) {
    EXPECT_TRUE(near(math::euler(0, 90, 0) * Vec3::forward(), Vec3::right()));
    EXPECT_TRUE(near(math::euler(90, 0, 0) * Vec3::forward(), Vec3::down()));
    EXPECT_TRUE(near(math::euler(0, 0, 90) * Vec3::up(), Vec3::left()));
}

// ---- look rotation, angle-axis --------------------------------------------------------

TEST(LookRotation, ForwardGoesWhereAskedAndUpStaysUp) {
    const Vec3 dirs[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-3, 0.5f, 2}, {0.01f, -1, 0.2f}};
    for (Vec3 d : dirs) {
        Quat q = math::lookRotation(d, Vec3::up());
        EXPECT_TRUE(near(q * Vec3::forward(), math::normalize(d))) << d.x << "," << d.y << "," << d.z;
        // Up lies in the plane of forward and world up, on world up's side; right is level.
        EXPECT_NEAR((q * Vec3::right()).y, 0.0f, 1e-4f);
        EXPECT_GT((q * Vec3::up()).y, 0.0f);
    }
}

TEST(LookRotation, DegenerateInputsGiveUsableRotations) {
    EXPECT_TRUE(sameRotation(math::lookRotation(Vec3::zero()), Quat::identity()));
    // Forward along up: still looks that way, no NaN.
    for (Vec3 d : {Vec3::up(), Vec3::down()}) {
        Quat q = math::lookRotation(d, Vec3::up());
        EXPECT_TRUE(math::isFinite(q));
        EXPECT_TRUE(near(q * Vec3::forward(), d));
    }
}

TEST(AngleAxis, TurnsAboutTheAxisAndZeroAxisTurnsNothing) {
    EXPECT_TRUE(near(math::angleAxis(90, {0, 5, 0}) * Vec3::forward(), Vec3::right()));
    EXPECT_TRUE(sameRotation(math::angleAxis(90, Vec3::zero()), Quat::identity()));
    EXPECT_TRUE(math::isFinite(math::angleAxis(45, Vec3{1e-30f, 0, 0})));
    float deg;
    Vec3 axis;
    math::toAngleAxis(math::angleAxis(70, {1, 2, 3}), deg, axis);
    EXPECT_NEAR(deg, 70, 1e-3f);
    EXPECT_TRUE(near(axis, math::normalize(Vec3{1, 2, 3})));
}

// ---- slerp, angles ---------------------------------------------------------------------

TEST(Slerp, MovesAtConstantAngularSpeedAndTakesTheShortWay) {
    Quat a = qy(0), b = qy(120);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_NEAR(math::angle(a, math::slerp(a, b, t)), 120 * t, 1e-2f) << t;
    // Clamped factor.
    EXPECT_TRUE(sameRotation(math::slerp(a, b, 2.0f), b));
    EXPECT_TRUE(sameRotation(math::slerp(a, b, -1.0f), a));
    // The same end rotation written with the opposite sign: still the short way.
    Quat nb{-b.x, -b.y, -b.z, -b.w};
    EXPECT_NEAR(math::angle(a, math::slerp(a, nb, 0.5f)), 60, 1e-2f);
    // Nearly equal inputs stay finite.
    EXPECT_TRUE(math::isFinite(math::slerp(a, qy(1e-4f), 0.5f)));
}

TEST(Angles, VectorAndRotationAngles) {
    struct Case {
        Vec3 a, b;
        float deg;
    };
    const Case cases[] = {{{1, 0, 0}, {1, 0, 0}, 0},   {{1, 0, 0}, {0, 1, 0}, 90},
                          {{1, 0, 0}, {-2, 0, 0}, 180}, {{1, 1, 0}, {1, 0, 0}, 45},
                          {{0, 0, 0}, {1, 0, 0}, 0},    {{1e-3f, 0, 0}, {0, 0, 1e-3f}, 90}};
    for (auto& c : cases) EXPECT_NEAR(math::angle(c.a, c.b), c.deg, 1e-3f);
    EXPECT_NEAR(math::angle(qy(10), qy(100)), 90, 1e-3f);
    EXPECT_NEAR(math::angle(qy(0), qy(350)), 10, 1e-3f); // shortest, never 350
}

TEST(Angles, SignedAngleFollowsTheLeftHandedTurn) {
    struct Case {
        Vec3 from, to, axis;
        float deg;
    };
    const Case cases[] = {
        {Vec3::forward(), Vec3::right(), Vec3::up(), 90},
        {Vec3::forward(), Vec3::left(), Vec3::up(), -90},
        {Vec3::forward(), Vec3::right(), Vec3::down(), -90},
        {Vec3::forward(), Vec3::down(), Vec3::right(), 90},
        {Vec3::forward(), Vec3::forward(), Vec3::up(), 0},
    };
    for (auto& c : cases) EXPECT_NEAR(math::signedAngle(c.from, c.to, c.axis), c.deg, 1e-3f);
    // Agrees with angleAxis: turning `from` by the signed angle about the axis gives `to`.
    Vec3 from{1, 0, 2}, to{-1, 0, 1};
    float s = math::signedAngle(from, to, Vec3::up());
    EXPECT_TRUE(near(math::normalize(math::angleAxis(s, Vec3::up()) * from), math::normalize(to)));
}

// ---- points, normalisation -------------------------------------------------------------

TEST(RotateAroundPoint, TurnsAboutThePivot) {
    EXPECT_TRUE(near(math::rotateAroundPoint({1, 0, 0}, {0, 0, 0}, Vec3::up(), 90), {0, 0, -1}));
    EXPECT_TRUE(near(math::rotateAroundPoint({3, 5, 0}, {2, 5, 0}, Vec3::up(), 180), {1, 5, 0}));
    EXPECT_TRUE(near(math::rotateAroundPoint({3, 5, 0}, {2, 5, 0}, Vec3::zero(), 180), {3, 5, 0}));
}

TEST(Normalize, ZeroGivesZeroOrIdentityNeverNaN) {
    EXPECT_EQ(math::normalize(Vec3::zero()), Vec3::zero());
    EXPECT_EQ(math::normalize(Vec2{}), Vec2{});
    EXPECT_TRUE(sameRotation(math::normalize(Quat{0, 0, 0, 0}), Quat::identity()));
    Quat nan{NAN, 0, 0, 1};
    EXPECT_TRUE(math::isFinite(math::normalize(nan)));
    EXPECT_NEAR(math::normalize(Vec3{3, 4, 0}).length(), 1.0f, 1e-6f);
}

TEST(Mat4, TrsInverseAndDirections) {
    Mat4 m = Mat4::trs({1, 2, 3}, math::euler(10, 20, 30), {2, 3, 4});
    Vec3 p{0.5f, -1, 2};
    EXPECT_TRUE(near(m.inverse().transformPoint(m.transformPoint(p)), p));
    // A direction ignores translation but keeps scale.
    EXPECT_TRUE(near(m.transformDirection({1, 0, 0}), math::euler(10, 20, 30) * Vec3{2, 0, 0}));
}

TEST(Scalars, RepeatDeltaAngleAndClampingLerp) {
    EXPECT_FLOAT_EQ(math::repeat(370, 360), 10);
    EXPECT_FLOAT_EQ(math::repeat(-10, 360), 350);
    EXPECT_FLOAT_EQ(math::deltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(math::deltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(math::lerp(0, 10, 1.5f), 10);
    EXPECT_FLOAT_EQ(math::lerpUnclamped(0, 10, 1.5f), 15);
    EXPECT_FLOAT_EQ(math::inverseLerp(2, 2, 5), 0);
}

TEST(Approach, MoveTowardsStopsAtTheTarget) {
    EXPECT_FLOAT_EQ(math::moveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(math::moveTowards(9, 10, 3), 10);
    EXPECT_FLOAT_EQ(math::moveTowards(0, -10, 3), -3);
    EXPECT_EQ(math::moveTowards(Vec3{0, 0, 0}, Vec3{0, 3, 4}, 1), (Vec3{0, 0.6f, 0.8f}));
    EXPECT_EQ(math::moveTowards(Vec3{0, 0, 0}, Vec3{0, 3, 4}, 10), (Vec3{0, 3, 4}));
}

// smoothDamp reaches the target without overshooting, at any frame step, and respects
// the speed limit.
TEST(Approach, SmoothDampConvergesWithoutOvershoot) {
    for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 144}) {
        float x = 0, v = 0;
        float prev = x;
        for (int i = 0; i < static_cast<int>(3.0f / dt); ++i) {
            x = math::smoothDamp(x, 10, v, 0.3f, dt);
            ASSERT_LE(x, 10.0f + 1e-4f) << dt;
            ASSERT_GE(x, prev - 1e-6f) << dt;
            prev = x;
        }
        EXPECT_NEAR(x, 10, 0.05f) << dt;
    }
    float x = 0, v = 0;
    for (int i = 0; i < 10; ++i) {
        float before = x;
        x = math::smoothDamp(x, 100, v, 0.1f, 0.1f, 5.0f);
        EXPECT_LE(x - before, 5.0f * 0.1f + 1e-4f);
    }
    Vec3 p{0, 0, 0}, pv{};
    for (int i = 0; i < 300; ++i) p = math::smoothDamp(p, Vec3{1, 2, 3}, pv, 0.2f, 1.0f / 60);
    EXPECT_LT((p - Vec3{1, 2, 3}).length(), 1e-3f);
}

// Small differences between rotations are measured, not rounded to zero: comparisons
// and rotateTowards rely on it.
TEST(Angles, SmallRotationDifferencesAreMeasured) {
    for (float d : {0.001f, 0.01f, 0.1f, 0.5f, 1.0f}) {
        EXPECT_NEAR(math::angle(qy(30), qy(30 + d)), d, d * 0.05f + 2e-4f) << d;
        EXPECT_NEAR(math::angle(math::euler(10, 20, 30), math::euler(10, 20, 30 + d)), d, d * 0.05f + 2e-4f) << d;
    }
    EXPECT_EQ(math::angle(qy(30), qy(30)), 0.0f);
    for (float d : {0.001f, 0.01f, 179.99f}) {
        Vec3 v = qy(d) * Vec3{0, 0, 2};
        EXPECT_NEAR(math::angle(Vec3{0, 0, 1}, v), d, d * 1e-3f + 1e-4f) << d;
    }
    // rotateTowards takes small steps instead of jumping to the target.
    Quat q = math::rotateTowards(qy(0), qy(0.1f), 0.05f);
    EXPECT_NEAR(math::angle(qy(0), q), 0.05f, 0.005f);
}

TEST(Colours, HsvRoundTrip) {
    struct Case {
        float h, s, v;
        Color rgb;
    };
    const Case cases[] = {{0, 1, 1, {1, 0, 0}},          {1.0f / 3, 1, 1, {0, 1, 0}},
                          {2.0f / 3, 1, 1, {0, 0, 1}},   {0.5f, 0.5f, 0.8f, {0.4f, 0.8f, 0.8f}},
                          {1.0f, 1, 1, {1, 0, 0}},       {-1.0f / 3, 1, 1, {0, 0, 1}}};
    for (auto& c : cases) {
        Color got = math::hsvToRgb(c.h, c.s, c.v);
        EXPECT_NEAR(got.r, c.rgb.r, 1e-5f) << c.h;
        EXPECT_NEAR(got.g, c.rgb.g, 1e-5f) << c.h;
        EXPECT_NEAR(got.b, c.rgb.b, 1e-5f) << c.h;
        float h, s, v;
        math::rgbToHsv(got, h, s, v);
        Color back = math::hsvToRgb(h, s, v);
        EXPECT_NEAR(back.r, got.r, 1e-5f);
        EXPECT_NEAR(back.g, got.g, 1e-5f);
        EXPECT_NEAR(back.b, got.b, 1e-5f);
    }
}

TEST(Mat4, OffCentrePerspectiveFromTangents) {
    // Symmetric tangents give the ordinary perspective.
    float t = std::tan(30 * math::DEG2RAD);
    Mat4 a = Mat4::perspectiveTangents(-t * 1.5f, t * 1.5f, t, -t, 0.1f, 50);
    Mat4 b = Mat4::perspective(60, 1.5f, 0.1f, 50);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a.m[c][r], b.m[c][r], 1e-5f) << c << "," << r;
    // An eye looking past its nose: each edge of its field lands on the edge of clip space.
    const float l = -1.2f, rt = 0.4f, u = 0.9f, d = -0.7f;
    Mat4 p = Mat4::perspectiveTangents(l, rt, u, d, 0.1f, 50);
    const struct {
        Vec3 point;
        float ndcX, ndcY;
    } cases[] = {{{l * 2, 0, 2}, -1, NAN}, {{rt * 3, 0, 3}, 1, NAN}, {{0, u * 4, 4}, NAN, 1},
                 {{0, d * 5, 5}, NAN, -1}, {{0, 0, 1}, -(rt + l) / (rt - l), -(u + d) / (u - d)}};
    for (const auto& c : cases) {
        Vec3 ndc = p.transformPoint(c.point);
        if (!std::isnan(c.ndcX)) {
            EXPECT_NEAR(ndc.x, c.ndcX, 1e-5f);
        }
        if (!std::isnan(c.ndcY)) {
            EXPECT_NEAR(ndc.y, c.ndcY, 1e-5f);
        }
    }
    // Depth as in the symmetric case: near at -1, far at +1.
    EXPECT_NEAR(p.transformPoint({0, 0, 0.1f}).z, -1, 1e-4f);
    EXPECT_NEAR(p.transformPoint({0, 0, 50}).z, 1, 1e-4f);
}
