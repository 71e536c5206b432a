// The turn-and-shoot parts: where the range stands its targets (a table), and a target's
// life on a world without a pool: lit while pointed at, scored once when hit, a miss when
// its time runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/render/MeshRenderer.h"
#include "samples/ShootingTarget.h"
#include "samples/TargetRange.h"
#include "../host/TestWorld.h"

TEST(TargetRange, TargetsStandRoundTheCentreInTurn) {
    TargetRange r;
    r.angles = {0, 90, -90, 180};
    r.heights = {0.5f, 1};
    r.distance = 4;
    struct Case {
        int n;
        Vec3 centre, at;
    };
    const Case cases[] = {
        {0, {0, 1.6f, 0}, {0, 2.1f, 4}},    // ahead, first height
        {1, {0, 1.6f, 0}, {4, 2.6f, 0}},    // right (clockwise), second height
        {2, {1, 0, 1}, {-3, 0.5f, 1}},      // left of a moved centre
        {3, {0, 0, 0}, {0, 1, -4}},         // behind
        {5, {0, 0, 0}, {4, 1, 0}},          // round again: the second angle and height
    };
    for (const Case& c : cases) {
        const Vec3 p = r.spot(c.n, c.centre);
        EXPECT_NEAR(p.x, c.at.x, 1e-4f) << c.n;
        EXPECT_NEAR(p.y, c.at.y, 1e-4f) << c.n;
        EXPECT_NEAR(p.z, c.at.z, 1e-4f) << c.n;
    }
}

TEST(ShootingTarget, LitWhilePointedAtScoredOnceAndMissedWhenItsTimeIsUp) {
    coretest::TestWorld w;
    SceneObject* o = w.object("Target");
    auto* renderer = o->addComponent<MeshRenderer>();
    auto* t = o->addComponent<ShootingTarget>();
    t->lifetime = 1;
    t->glow = {0.1f, 0, 0, 1};
    t->highlight = {1, 1, 0, 1};
    std::vector<std::string> seen;
    ShootingTarget::OnTargetHit.subscribe(&seen, [&](const std::string& p, Vec3) { seen.push_back("hit " + p); });
    ShootingTarget::OnTargetMissed.subscribe(&seen, [&](const std::string& p) { seen.push_back("missed " + p); });
    ShootingTarget::OnHighlight.subscribe(&seen, [&](const std::string&, bool on) {
        seen.push_back(on ? "lit" : "unlit");
    });
    w.start();
    w.frame();
    t->Highlight();
    t->Highlight(); // the pointer stays on it: no second event
    EXPECT_EQ(renderer->material()->emissionColor(), t->highlight);
    t->Unhighlight();
    EXPECT_EQ(renderer->material()->emissionColor(), t->glow);
    t->Hit();
    t->Hit(); // a second click in the same frame scores nothing
    EXPECT_FALSE(o->isActive()) << "back to the pool";
    o->setActive(true); // the pool hands it out again: a fresh life
    EXPECT_EQ(t->age, 0);
    w.frames(70);
    EXPECT_FALSE(o->isActive());
    ShootingTarget::OnTargetHit.unsubscribe(&seen);
    ShootingTarget::OnTargetMissed.unsubscribe(&seen);
    ShootingTarget::OnHighlight.unsubscribe(&seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"lit", "unlit", "hit Target", "missed Target"}));
}
