// Gradients and curves: the evaluation rules the reactive components depend on.
#include <gtest/gtest.h>

#include <cmath>

#include "host/render/Curve.h"
#include "host/render/Gradient.h"

namespace {
// Each channel has its own check, so a failure names the channel that is off.
void expectColor(Color a, Color b, float tol = 1e-5f) {
    EXPECT_NEAR(a.r, b.r, tol);
    EXPECT_NEAR(a.g, b.g, tol);
    EXPECT_NEAR(a.b, b.b, tol);
    EXPECT_NEAR(a.a, b.a, tol);
}
} // namespace

TEST(Gradient, TwoKeyEqualsLerpIncludingAlpha) {
    const Color a{1, 0, 1, 1}, b{0, 0, 1, 0.25f};
    Gradient g = Gradient::twoKey(a, b);
    // Alpha blends like the colour channels: at t = 0.5 it is halfway from 1 to 0.25, so 0.625.
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) expectColor(g.evaluate(t), math::lerp(a, b, t));
    // Outside [0, 1] the ends hold.
    expectColor(g.evaluate(-3), a);
    expectColor(g.evaluate(7), b);
}

TEST(Gradient, KeysBlendInTimeOrderAndAlphaIsSeparate) {
    // Keys given out of order; alpha keys on their own schedule.
    Gradient g({{{0, 0, 1, 1}, 1.0f}, {{1, 0, 0, 1}, 0.0f}, {{0, 1, 0, 1}, 0.5f}},
               {{1.0f, 0.0f}, {0.0f, 0.8f}});
    // Alpha falls from 1 to 0 over 0.8, so t = 0.25 expects 1 - 0.25 / 0.8 = 0.6875 while the
    // colour is halfway from red to green. The alpha of 1 inside the colour keys has no effect: t
    // = 1 expects 0.
    struct Case {
        float t;
        Color expected;
    } cases[] = {
        {0.0f, {1, 0, 0, 1}},          {0.25f, {0.5f, 0.5f, 0, 0.6875f}},
        {0.5f, {0, 1, 0, 0.375f}},     {0.75f, {0, 0.5f, 0.5f, 0.0625f}},
        {1.0f, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        expectColor(g.evaluate(c.t), c.expected);
    }
}

TEST(Gradient, FixedModeHoldsAndEmptyIsWhite) {
    Gradient g({{{1, 0, 0, 1}, 0.0f}, {{0, 1, 0, 1}, 0.5f}}, {}, Gradient::Mode::Fixed);
    // Fixed mode takes the key ahead of t, so 0.2 is already the green of the key at 0.5; past the
    // last key that key holds.
    expectColor(g.evaluate(0.2f), {0, 1, 0, 1});
    expectColor(g.evaluate(0.7f), {0, 1, 0, 1});
    expectColor(Gradient().evaluate(0.3f), Color::white());
}

TEST(Curve, HermiteThroughKeysWithTangents) {
    Curve lin = Curve::linear(0, 0, 2, 4);
    Curve ease = Curve::easeInOut(0, 0, 1, 1);
    Curve hill({{0, 0, 0, 4}, {0.5f, 1, 0, 0}, {1, 0, -4, 0}});
    struct Case {
        const Curve* c;
        float t, v;
    } cases[] = {
        {&lin, 0, 0},     {&lin, 0.5f, 1},  {&lin, 1.5f, 3},    {&lin, 2, 4},
        {&lin, -1, 0},    {&lin, 9, 4}, // clamped outside
        {&ease, 0.5f, 0.5f}, {&ease, 0.25f, 0.15625f}, // smoothstep
        {&hill, 0.5f, 1}, {&hill, 0, 0},    {&hill, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(c.c->evaluate(c.t), c.v, 1e-5f);
    }
    // Halfway to the peak, flat tangents would give exactly 0.5. The out tangent of 4 adds 0.125 *
    // 0.5 * 4 = 0.25, so the curve is near 0.75.
    EXPECT_GT(hill.evaluate(0.25f), 0.5f);
}

TEST(Curve, WrapModesEmptyAndSteps) {
    Curve c = Curve::linear(0, 0, 1, 1);
    c.postWrap = Curve::WrapMode::Loop;
    EXPECT_NEAR(c.evaluate(1.25f), 0.25f, 1e-5f);
    c.postWrap = Curve::WrapMode::PingPong;
    // PingPong runs backwards in odd periods and forwards in even ones: 1.25 reads 0.75, 2.25
    // reads 0.25.
    EXPECT_NEAR(c.evaluate(1.25f), 0.75f, 1e-5f);
    EXPECT_NEAR(c.evaluate(2.25f), 0.25f, 1e-5f);
    c.preWrap = Curve::WrapMode::Loop;
    EXPECT_NEAR(c.evaluate(-0.25f), 0.75f, 1e-5f);

    Curve none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.evaluate(0.5f), 0.0f);
    EXPECT_FALSE(std::isnan(Curve::linear(0, 1, 1, 2).evaluate(NAN)));

    // Infinite tangents make a step: the left value holds right up to the next key's time, where
    // the new value starts.
    Curve step({{0, 1, 0, INFINITY}, {1, 5, INFINITY, 0}});
    EXPECT_EQ(step.evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.evaluate(1.0f), 5.0f);
}
