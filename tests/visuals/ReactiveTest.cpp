// Reactive transforms and colours on a sampler with fixed taps.
#include <gtest/gtest.h>

#include "host/render/Animator.h"
#include "host/render/Light.h"
#include "host/render/MeshRenderer.h"
#include "tests/audio/SamplerWorld.h"
#include "visuals/ColorChange.h"
#include "visuals/MaterialChange.h"
#include "visuals/ObjectPositionWaveform.h"
#include "visuals/ObjectRotationWaveform.h"
#include "visuals/ObjectScale.h"

using samplertest::SamplerWorld;

namespace {
// A sampler whose source 0 plays a constant output level `v` (RMS = |v|).
struct ReactiveWorld : SamplerWorld {
    // Kept so that a test can change the sampler's own settings, such as globalSensitivity, after
    // construction.
    AudioSampler* s;
    explicit ReactiveWorld(float v = 0.25f, double fps = 60) : SamplerWorld(fps) {
        s = sampler(1, true);
        setLevel(v);
    }
    // Replaces the whole buffer with one value, so a component that reads single bins and one that
    // reads the RMS see the same size of level. It may be called between frames to make a step in
    // the level.
    void setLevel(float v) { taps.outputOf[src(0)] = std::vector<float>(4096, v); }
};
} // namespace

TEST(ObjectScaleTest, SpeedFollowsTheLastBinTimesBothSensitivities) {
    ReactiveWorld w(0.25f);
    w.s->globalSensitivity = 1.5f;
    SceneObject* o = w.object("Dancer");
    auto* anim = o->addComponent<Animator>();
    auto* sc = o->addComponent<ObjectScale>();
    sc->objects = {o, o, o};
    SceneObject* idle = w.object("Idle");
    auto* idleAnim = idle->addComponent<Animator>();
    // An unusual starting speed, so that any write by the component without objects would show.
    idleAnim->speed = 0.7f;
    idle->addComponent<ObjectScaleWaveform>(); // no objects: no bins, speed untouched
    w.start();
    w.frames(2);
    // Both sensitivities multiply the bin: 0.25 * 2 * 1.5 = 0.75.
    EXPECT_NEAR(anim->speed, 0.25f * 2 * 1.5f, 1e-5);
    EXPECT_FLOAT_EQ(idleAnim->speed, 0.7f);
}

TEST(ObjectRotationWaveformTest, SettlesAtTheLevelAngleAndTurnsBack) {
    ReactiveWorld w(0.25f); // level 0.25 * 2 = 0.5
    SceneObject* spinner = w.object("Spinner");
    SceneObject* pivoted = w.object("Pivoted");
    pivoted->transform().setPosition({2, 0, 0});
    auto* local = w.add<ObjectRotationWaveform>("Local");
    local->objects = {spinner};
    // The level 0.5 times 2 settles at 1 radian, about 57.3 degrees, which is why the rotation is
    // compared with RAD2DEG below.
    local->maxAngle = 2; // radians in local mode
    auto* world = w.add<ObjectRotationWaveform>("World");
    world->objects = {pivoted};
    world->localRotation = false;
    world->maxAngle = 90; // degrees about the component's position
    w.start();
    // These components keep their default smoothing, so they need time to settle: 200 frames at 60
    // fps are about 3.3 seconds.
    w.frames(200);
    EXPECT_NEAR(local->angle(), 1.0f, 1e-3);
    EXPECT_NEAR(math::angle(spinner->transform().rotation(), math::angleAxis(math::RAD2DEG, Vec3::up())), 0, 0.2);
    EXPECT_NEAR(world->angle(), 45.0f, 0.05);
    Vec3 p = pivoted->transform().position(); // turned 45 degrees about the origin
    EXPECT_NEAR(p.x, 2 * std::cos(45 * math::DEG2RAD), 1e-2);
    EXPECT_NEAR(p.z, -2 * std::sin(45 * math::DEG2RAD), 1e-2);
    w.setLevel(0);
    // With the level gone the angle eases back to 0 and the pivoted object returns to x = 2.
    // Turning by the full angle on every frame, instead of by its change, would not bring it back.
    w.frames(300);
    EXPECT_NEAR(local->angle(), 0.0f, 1e-3);
    EXPECT_NEAR(pivoted->transform().position().x, 2, 1e-2);
}

TEST(ObjectRotationWaveformTest, ZeroAxisTurnsNothing) {
    ReactiveWorld w(0.5f);
    SceneObject* o = w.object("O");
    auto* r = w.add<ObjectRotationWaveform>("R");
    r->objects = {o};
    // A zero vector has no direction, and normalising it would divide by zero. The level is above
    // zero, so the object stays at identity because of the axis and not for want of sound.
    r->rotationAxis = {0, 0, 0};
    w.start();
    w.frames(10);
    EXPECT_TRUE(math::isFinite(o->transform().rotation()));
    EXPECT_EQ(o->transform().rotation(), Quat::identity());
}

TEST(ObjectPositionWaveformTest, LiftIsCappedAtMaxHeight) {
    ReactiveWorld w(0.8f); // 0.8 * 2 = 1.6, capped at 1
    SceneObject* o = w.object("Bar");
    o->transform().setPosition({1, 0, 0});
    auto* p = w.add<ObjectPositionWaveform>("Bars");
    p->objects = {o};
    p->maxHeight = 3;
    // At 60 fps this is a factor of about 17 per frame, so the bar reaches its target immediately.
    // The cap applies before the height: 1.6 becomes 1 and the lift is 3, where an uncapped value
    // would give 4.8.
    p->lerpSpeed = 1000; // lands on the target at once
    w.start();
    w.frames(3);
    EXPECT_NEAR(o->transform().position().y, 3.0f, 1e-4);
    EXPECT_NEAR(o->transform().position().x, 1.0f, 1e-4);
    // An object added after the first frame has no recorded offset and is left alone.
    SceneObject* late = w.object("Late");
    late->transform().setPosition({5, 5, 5});
    p->objects.push_back(late);
    w.frames(3);
    // Compared exactly, because nothing may write to this object at all; even a lift of 0 from a
    // missing offset would move it.
    EXPECT_EQ(late->transform().position(), Vec3(5, 5, 5));
}

TEST(ColorChangeTest, EndpointsOwnMaterialAndLight) {
    struct Case { float level; Color want; };
    const Color low{0, 0, 1, 0.5f}, high{1, 0, 0, 1};
    const Case cases[] = {{0.0f, low}, {0.5f, high}}; // 0.5 * sensitivity 2 = full level
    for (const Case& c : cases) {
        ReactiveWorld w(c.level);
        auto shared = Material::create("Lit");
        SceneObject* a = w.object("A");
        // The renderer begins with a shared material, and the component must tint the renderer's
        // own copy. Writing to the shared one would recolour every object that uses it.
        a->addComponent<MeshRenderer>()->setSharedMaterial(shared);
        Light* light = a->addComponent<Light>();
        auto* cc = a->addComponent<ColorChange>();
        cc->lowColor = low;
        cc->highColor = high;
        cc->lerpSpeed = 1000;
        w.start();
        w.frames(3);
        Color got = a->getComponent<MeshRenderer>()->material()->color();
        EXPECT_NEAR(got.r, c.want.r, 1e-4);
        EXPECT_NEAR(got.b, c.want.b, 1e-4);
        EXPECT_NEAR(got.a, c.want.a, 1e-4);
        EXPECT_NEAR(light->color.r, c.want.r, 1e-4);
        EXPECT_EQ(shared->color(), Color::white()); // the shared material is untouched
    }
}

TEST(ColorChangeTest, WithoutMaterialsOpacityStartsFromZero) {
    ReactiveWorld w(0.0f);
    SceneObject* a = w.object("LightOnly");
    Light* light = a->addComponent<Light>();
    auto* cc = a->addComponent<ColorChange>();
    cc->lowColor = {1, 1, 1, 1};
    // The opacity goes 0, then 0.1, then 0.1 + 0.9 * 0.1 = 0.19. The first step happens inside
    // start(), so the single frame() after it is the second; another frame would change the
    // expected value.
    cc->lerpSpeed = 6; // factor 0.1 per frame
    w.start(); // one frame
    w.frame();
    // Two steps of factor 0.1 from 0 toward 1: 1 - 0.9^2, not from an unread value.
    EXPECT_NEAR(light->color.a, 0.19f, 0.01f);
}

TEST(MaterialChangeTest, BlendsFromThePreviousRawLevel) {
    ReactiveWorld w(0.5f);
    SceneObject* a = w.object("A");
    a->addComponent<MeshRenderer>();
    auto* mc = a->addComponent<MaterialChange>();
    mc->lerpSpeed = 6; // factor 0.1 at 60 fps
    w.start();
    w.frames(3);
    // Steady level 1: lerp(1, 1, 0.1) = 1.
    EXPECT_NEAR(a->getComponent<MeshRenderer>()->material()->getFloat("_Blend"), 1.0f, 1e-4);
    // The drop shows for one frame as 0.9, since each frame blends from the last raw level toward
    // the current one and keeps no smoothed value. A second frame at 0 would already show 0.
    w.setLevel(0);
    w.frame();
    EXPECT_NEAR(mc->shownBlend(), 0.9f, 1e-3); // lerp(1, 0, 0.1): never the full swing
    // The previous raw level is now 0, so the blend starts there and gives 0.1. Smoothing from the
    // shown 0.9 would give 0.91 instead, which is how the test tells the two apart.
    w.setLevel(0.5f);
    w.frame();
    EXPECT_NEAR(mc->shownBlend(), 0.1f, 1e-3); // lerp(0, 1, 0.1)
}

TEST(ReactiveFaults, MissingSamplerOrBadIndexLogsOnceAndSkips) {
    {
        // The plain world creates no sampler. Five frames run, yet the message must appear once,
        // so the fault is remembered and not logged again on each update.
        coretest::TestWorld w;
        SceneObject* o = w.object("O");
        o->addComponent<MeshRenderer>();
        o->addComponent<MaterialChange>();
        w.start();
        w.frames(5);
        EXPECT_EQ(w.log.count("no audio sampler"), 1);
    }
    {
        ReactiveWorld w(0.5f);
        auto* r = w.add<ObjectRotationWaveform>("R");
        r->audioIndex = 3;
        w.start();
        w.frames(5);
        EXPECT_EQ(w.log.count("audioIndex 3"), 1);
        // The live level is 0.5, so an angle of exactly 0 shows that the bad index made the
        // component skip its update and not fall back to source 0.
        EXPECT_EQ(r->angle(), 0.0f);
    }
}
