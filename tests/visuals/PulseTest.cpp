// Pulse objects: particle restarts and bursts, spinning, drifting.
#include <gtest/gtest.h>

#include "host/render/ParticleEmitter.h"
#include "tests/host/TestWorld.h"
#include "visuals/ParticleController.h"
#include "visuals/Rotate.h"

TEST(ParticleControllerTest, PlaysEveryUpdateRatePlusOneSteps) {
    coretest::TestWorld w(50); // one physics step per frame
    SceneObject* o = w.object("Sparks");
    auto* e = o->addComponent<ParticleEmitter>();
    e->playOnAwake = false;
    auto* pc = o->addComponent<ParticleController>();
    pc->particleSystems = {e};
    pc->updateRate = 4;
    w.start();
    std::vector<int> playedAt;
    for (int step = 1; step <= 15; ++step) {
        // The emitter is stopped before each frame, so isPlaying() afterwards means this very step
        // started it; otherwise an earlier play could be counted again. With updateRate 4 the
        // period is 5 steps, which gives 5, 10 and 15.
        e->stop();
        w.frame();
        if (e->isPlaying()) playedAt.push_back(step);
    }
    EXPECT_EQ(playedAt, (std::vector<int>{5, 10, 15}));
}

TEST(ParticleFrequencyEmitterTest, BurstSizes) {
    struct Case { float val; int want; };
    // Fractions are cut off, not rounded: 2.9 gives 2 and 0.7 gives nothing. Positive infinity
    // gives 0 rather than the cap; only a finite oversized value such as 1e9 is held to kMaxBurst.
    const Case cases[] = {{0.7f, 0}, {2.9f, 2}, {30.0f, 30}, {NAN, 0}, {-INFINITY, 0}, {INFINITY, 0},
                          {1e9f, ParticleFrequencyEmitter::kMaxBurst}};
    for (const Case& c : cases) {
        coretest::TestWorld w;
        SceneObject* o = w.object("Burst");
        auto* e = o->addComponent<ParticleEmitter>();
        e->playOnAwake = false;
        // Leaves room for the largest burst, so the count checked comes from the burst's own cap
        // and not from the emitter's limit.
        e->maxParticles = 20000;
        auto* f = o->addComponent<ParticleFrequencyEmitter>();
        w.start();
        f->Emit(c.val);
        EXPECT_EQ(e->particleCount(), c.want) << c.val;
    }
}

TEST(RotateTest, SpinsSpeedDegreesPerSecondAboutItsUp) {
    coretest::TestWorld w(50);
    auto* r = w.add<Rotate>("Spinner");
    r->speed = 90;
    w.start();
    w.frames(50); // one second of physics steps
    EXPECT_NEAR(math::angle(r->transform().rotation(), math::angleAxis(90, Vec3::up())), 0, 0.5);
    // The same second at the opposite speed takes back the 90 degrees, so the spinner ends where
    // it began.
    r->speed = -90;
    w.frames(50);
    EXPECT_NEAR(math::angle(r->transform().rotation(), Quat::identity()), 0, 0.5);
}

TEST(CameraMovementTest, DriftsAlongItsRight) {
    coretest::TestWorld w(50);
    auto* m = w.add<CameraMovement>("Cam");
    m->speed = 1;
    m->lerpSpeed = 2;
    w.start();
    w.frame();
    // Measured from after the first frame, so the difference is one step: speed 1 * lerpSpeed 2 *
    // 0.02 s = 0.04.
    Vec3 before = m->transform().position();
    w.frame();
    EXPECT_NEAR(m->transform().position().x - before.x, 0.04f, 1e-4);
}
