// The straight laser pointer and the hover contract it drives: enter, stay and exit
// sequences along aim paths, the line and the reticle, the UI ray, and what happens
// when the objects it points at go away.
#include <gtest/gtest.h>

#include "PointerWorld.h"
#include "input/TactoUtilities.h"
#include "pointers/StandardPointerReceiver.h"

using TC = TactoConstants;

namespace {
// Yaw (degrees) that points from the origin at the centre of box A, box B, or past both.
constexpr float kA = -26.565f, kB = 26.565f, kNone = 0.0f;
// A sentinel rather than an angle. walk compares it with ==, which is exact here because the case
// tables hand over this very constant and no arithmetic touches it.
constexpr float kHidden = 999.0f; // this step the controller reports position zero

// Plays one frame per entry of the path and returns a copy of what the journal holds by then.
// begin() has to run first: it puts the colliders into the physics world and clears the journal,
// so the result holds the calls of this path alone.
std::vector<std::string> walk(PointerWorld& w, const std::vector<float>& path) {
    for (float yaw : path) {
        if (yaw == kHidden) w.hide();
        else w.point({0, yaw, 0});
    }
    return w.journal.lines;
}
} // namespace

TEST(LaserHover, AimPathsOverTwoReceiversGiveEnterStayExit) {
    struct Case {
        const char* name;
        std::vector<float> path;
        std::vector<std::string> expected;
    };
    // The order within a step is part of the contract. A newly hit object gets Hover before
    // HoverEnter, a held one gets Hover alone, and the old object's HoverExit precedes the calls
    // to the new one. For {kA, kB} the first frame gives A.Hover, A.HoverEnter and the second
    // gives A.HoverExit, B.Hover, B.HoverEnter.
    const std::vector<Case> cases = {
        {"enter, stay, leave to nothing", {kA, kA, kNone},
         {"A.Hover", "A.HoverEnter", "A.Hover", "A.HoverExit"}},
        {"straight from A to B in one event", {kA, kB},
         {"A.Hover", "A.HoverEnter", "A.HoverExit", "B.Hover", "B.HoverEnter"}},
        {"nothing first, then B, back to A", {kNone, kB, kA, kNone},
         {"B.Hover", "B.HoverEnter", "B.HoverExit", "A.Hover", "A.HoverEnter", "A.HoverExit"}},
        {"hiding keeps the hover: same object continues with Hover only", {kA, kHidden, kA},
         {"A.Hover", "A.HoverEnter", "A.Hover"}},
        {"hidden, then another object: the pending exit comes first", {kA, kHidden, kHidden, kB},
         {"A.Hover", "A.HoverEnter", "A.HoverExit", "B.Hover", "B.HoverEnter"}},
        {"nothing ever hit: no calls", {kNone, kHidden, kNone}, {}},
        {"leave and come back: a new enter", {kB, kNone, kB},
         {"B.Hover", "B.HoverEnter", "B.HoverExit", "B.Hover", "B.HoverEnter"}},
    };
    // A new world per case keeps a hover left pending by one path, such as the one ending on A,
    // from sending its exit into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerWorld w;
        w.laser();
        w.box("A", {-1.5f, 0, 3});
        w.box("B", {1.5f, 0, 3});
        w.begin();
        EXPECT_EQ(walk(w, c.path), c.expected);
    }
}

// An exit happens when the ray is already somewhere else, so the pointer has to keep the last
// point it recorded on the old object. Both the position and the pointer's own transform are
// checked on the receiving side.
TEST(LaserHover, ExitCarriesTheLastHitPointAndThePointerTransform) {
    PointerWorld w;
    auto* laser = w.laser();
    SceneObject* a = w.box("A", {-1.5f, 0, 3});
    w.box("B", {1.5f, 0, 3});
    w.begin();
    auto* ra = a->getComponent<JournalReceiver>();
    // Three degrees off A's centre, at yaw -29.565, the ray meets the plane z = 2.5 at about x =
    // -1.42, still inside A's face, which spans -2 to -1.
    w.point({0, kA - 3, 0});
    // Copied by value, because the HoverExit sent below overwrites the receiver's lastPosition.
    Vec3 hitOnA = ra->lastPosition;
    EXPECT_NEAR(hitOnA.z, 2.5f, 0.02f) << "the hit lies on A's near face (within the collision margin)";
    EXPECT_EQ(ra->lastPointer, &laser->transform());
    // This one event sends A its exit and B its first Hover, so lastRayHit already holds B's point
    // while A is told the older one.
    w.point({0, kB, 0});
    EXPECT_TRUE(Near(ra->lastPosition, hitOnA)) << "HoverExit gets the point recorded on A, not B's";
    EXPECT_TRUE(Near(laser->lastRayHit, w.scene().find("B")->getComponent<JournalReceiver>()->lastPosition));
}

// Dispatch finishes with one receiver before it turns to the next: Hover and HoverEnter go to A,
// then both go to A2. Sending Hover to both first would give a different journal and fail here.
TEST(LaserHover, TwoReceiversOnOneObjectEachGetHoverThenEnter) {
    PointerWorld w;
    w.laser();
    SceneObject* a = w.box("A", {0, 0, 3});
    w.receiver(a, "A2");
    w.begin();
    w.point({0, 0, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"A.Hover", "A.HoverEnter", "A2.Hover", "A2.HoverEnter"}));
}

// The pointer tracks the object it hits, not the receiver. A box with no receiver therefore
// becomes lastHitObject like any other, and moving on from it to B must neither fail nor add a
// call.
TEST(LaserHover, ObjectWithoutReceiverIsRecordedAndLeftQuietly) {
    PointerWorld w;
    auto* laser = w.laser();
    SceneObject* plain = w.box("Plain", {-1.5f, 0, 3}, {1, 1, 1}, false);
    w.box("B", {1.5f, 0, 3});
    w.begin();
    w.point({0, kA, 0});
    EXPECT_EQ(laser->lastHitObject.get(), plain);
    w.point({0, kB, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"B.Hover", "B.HoverEnter"}));
}

// layersToCheck is a bit mask with one bit per layer: ~(1u << 5) takes in the layers other than 5,
// and 1u << 5 takes in layer 5 alone. The box stays put and only the mask changes between the two
// events.
TEST(LaserHover, LayersOutsideTheMaskAreNotHit) {
    PointerWorld w;
    auto* laser = w.laser();
    SceneObject* a = w.box("A", {0, 0, 3});
    a->setLayer(5);
    laser->layersToCheck = ~(1u << 5);
    w.begin();
    w.point({0, 0, 0});
    EXPECT_TRUE(w.journal.lines.empty());
    // The new mask applies from the next event without restarting the laser. The masked event
    // recorded no hover, so this hit counts as an enter.
    laser->layersToCheck = 1u << 5;
    w.point({0, 0, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"A.Hover", "A.HoverEnter"}));
}

// Switching the collider ray off freezes the hover state instead of ending it. The exit owed to A
// is delivered by the first event that casts a ray again and finds A gone from its path.
TEST(LaserHover, ColliderRayOffSendsNothingAndLeavesTheHoverPending) {
    PointerWorld w;
    auto* laser = w.laser();
    w.box("A", {0, 0, 3});
    w.begin();
    w.point({0, 0, 0});
    w.journal.clear();
    laser->colliderRaycast = false;
    w.point({0, 90, 0});
    EXPECT_TRUE(w.journal.lines.empty()) << "no ray, no HoverExit";
    laser->colliderRaycast = true;
    w.point({0, 90, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"A.HoverExit"}));
}

TEST(LaserLine, FarPointAndReticleFollowTheHitDistance) {
    struct Case {
        float wallZ; // the near face of a wall straight ahead; 0 = no wall
        float lineLength;
        float reticleZ;
        float scale; // of the reticle's base scale
    };
    // Base scale 0.1; reticleDistance 5; laserDistance 0.5.
    const Case cases[] = {
        {0.3f, 0.3f, 0.3f, 0.6f * std::sqrt(0.3f / 5)}, // nearer than laserDistance: line stops at it
        {1.25f, 0.5f, 1.25f, 0.3f},                     // a quarter of reticleDistance: 0.3 x
        {2.5f, 0.5f, 2.5f, 0.6f * std::sqrt(0.5f)},
        {0, 0.5f, 5.0f, 1.0f},                          // nothing: rests at 5 m, base scale
        {6.0f, 0.5f, 5.0f, 1.0f},                       // beyond the ray's reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wallZ);
        PointerWorld w;
        auto* laser = w.laser();
        // The wall is 1 m deep, so its centre goes half a metre behind the wanted near face: a
        // face at 1.25 needs a centre at 1.75.
        if (c.wallZ > 0) w.box("Wall", {0, 0, c.wallZ + 0.5f}, {4, 4, 1});
        w.begin();
        // The position must not be zero or the laser would hide. This offset is a tenth of point's
        // default, which keeps it well inside the 1e-3 tolerances below.
        w.point({0, 0, 0}, {0, 0, 0.0001f});
        LineRenderer* line = laser->line.get();
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->enabled());
        ASSERT_EQ(line->positionCount(), 2);
        EXPECT_NEAR(math::distance(line->position(0), line->position(1)), c.lineLength, 1e-3);
        SceneObject* r = laser->reticle.get();
        EXPECT_TRUE(r->isActive());
        EXPECT_NEAR(r->transform().position().z, c.reticleZ, 1e-3);
        EXPECT_NEAR(r->transform().localScale().x, 0.1f * c.scale, 1e-4);
    }
}

// Two separate conditions hide the visuals: a zero controller position, which ends by itself once
// a real position arrives, and stopLaser, which lasts until startLaser.
TEST(LaserLine, ZeroPositionOrStoppedLaserHidesLineAndReticle) {
    PointerWorld w;
    auto* laser = w.laser();
    w.begin();
    w.hide();
    EXPECT_FALSE(laser->line->enabled());
    EXPECT_FALSE(laser->reticle->isActive());
    w.point({0, 0, 0});
    EXPECT_TRUE(laser->line->enabled());
    EXPECT_TRUE(laser->reticle->isActive());
    laser->stopLaser();
    // The controller reports a usable position here, so it is the stop alone that keeps the line
    // and the reticle hidden.
    w.point({0, 0, 0});
    EXPECT_FALSE(laser->line->enabled());
    EXPECT_FALSE(laser->reticle->isActive());
    laser->startLaser();
    w.point({0, 0, 0});
    EXPECT_TRUE(laser->line->enabled());
}

// The colour is read again at each event rather than once at set-up, so a change made while the
// scene runs shows after the next frame.
TEST(LaserLine, ReticleTakesItsColourEveryEvent) {
    PointerWorld w;
    auto* laser = w.laser();
    laser->reticleColor = {0.2f, 0.8f, 0.4f, 1};
    w.begin();
    w.point({0, 0, 0});
    auto* mr = laser->reticle->getComponent<MeshRenderer>();
    EXPECT_EQ(mr->material()->color(), Color(0.2f, 0.8f, 0.4f, 1));
    laser->reticleColor = Color::red();
    w.point({0, 0, 0});
    EXPECT_EQ(mr->material()->color(), Color::red());
}

TEST(LaserFollow, ParentlessMovesFromItsFirstPositionParentedTakesLocalPosition) {
    PointerWorld w;
    auto* free = w.add<StandardLaserPointer>("Free");
    free->transform().setPosition({10, 1, 0});
    SceneObject* rig = w.object("Rig");
    rig->transform().setPosition({0, 5, 0});
    auto* held = w.add<StandardLaserPointer>("Held", rig);
    held->heightOffset = 0.5f;
    w.begin();
    w.point({0, 90, 0}, {0.2f, -0.3f, 0.4f});
    EXPECT_TRUE(Near(free->transform().position(), {10.2f, 0.7f, 0.4f}));
    EXPECT_TRUE(Near(held->transform().localPosition(), {0.2f, 0.2f, 0.4f}));
    EXPECT_TRUE(Near(held->transform().position(), {0.2f, 5.2f, 0.4f}));
    EXPECT_TRUE(Near(free->transform().forward(), {1, 0, 0}));
    // Adding to the previous place instead would give x = 10.3; the expected 10.1 shows that the
    // origin stays fixed.
    w.point({0, 0, 0}, {0.1f, 0, 0});
    EXPECT_TRUE(Near(free->transform().position(), {10.1f, 1, 0})) << "relative to the first position, not cumulative";
}

// While it has a parent the laser needs no origin, so none is held when the parent is removed
// after set-up. The first event then has to take the current world place, (0, 5, 0), before it
// adds the offset.
TEST(LaserFollow, UnparentedAfterSetUpTakesItsOriginWhenFirstNeeded) {
    PointerWorld w;
    SceneObject* rig = w.object("Rig");
    rig->transform().setPosition({0, 5, 0});
    auto* p = w.add<StandardLaserPointer>("Laser", rig);
    w.begin();
    p->transform().setParent(nullptr); // keeps its world place, (0, 5, 0)
    w.point({0, 0, 0}, {0.5f, 0, 0});
    EXPECT_TRUE(Near(p->transform().position(), {0.5f, 5, 0}))
        << "not moved to NOT_VALID + offset (-998.5, -999, -999)";
    // Taking the origin anew on each event would start from (0.5, 5, 0) and end at x = 1.5.
    w.point({0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(Near(p->transform().position(), {1, 5, 0}));
}

// The UI hit affects the reticle alone. With the UI at 2 m and the wall at 3 m the reticle sits at
// 2 m and is scaled for 2 m, yet the wall still gets its Hover and HoverEnter.
TEST(LaserUi, NearerUiHitTakesTheReticleCollidersKeepTheLineAndCalls) {
    struct Case {
        const char* name;
        float ui;        // UI hit distance; < 0 none
        float wall;      // collider hit distance; 0 none
        float reticleAt; // expected reticle distance
    };
    const Case cases[] = {
        {"UI strictly nearer than the collider", 2.0f, 3.0f, 2.0f},
        {"UI and collider equally near: the collider keeps it", 3.0f, 3.0f, 3.0f},
        {"UI farther than the collider", 4.0f, 3.0f, 3.0f},
        {"UI only, within reach", 4.0f, 0, 4.0f},
        {"no UI hit", -1, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerWorld w;
        auto* laser = w.laser();
        auto* ui = w.add<FakeUiModule>("UI");
        // The fake reports a hit this far along the ray it is given, or NOT_VALID when the value
        // is negative or beyond the reach it was handed.
        ui->distance = c.ui;
        laser->UIRaycast = true;
        laser->InputModule = ui;
        if (c.wall > 0) w.box("Wall", {0, 0, c.wall + 0.5f}, {4, 4, 1});
        w.begin();
        w.point({0, 0, 0}, {0, 0, 0.0001f});
        EXPECT_NEAR(laser->reticle->transform().position().z, c.reticleAt, 1e-3);
        EXPECT_NEAR(laser->reticle->transform().localScale().x, 0.1f * 0.6f * std::sqrt(c.reticleAt / 5), 1e-4);
        EXPECT_NEAR(math::distance(laser->line->position(0), laser->line->position(1)), 0.5f, 1e-4)
            << "the laser line never follows a UI hit";
        // The UI ray reaches as far as reticleDistance, 5 m, which is why a panel at 4 m counts as
        // within reach.
        EXPECT_EQ(ui->maxDistance, 5.0f);
        if (c.wall > 0) {
            EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"Wall.Hover", "Wall.HoverEnter"}));
        }
    }
}

// NOT_VALID is the marker for no UI hit. With UIRaycast on but no module, the event must leave
// that marker in place and let the reticle rest at its default distance.
TEST(LaserUi, UiPositionStartsInvalidAndNoModuleMeansNoUiRay) {
    PointerWorld w;
    auto* laser = w.laser();
    laser->UIRaycast = true; // but no module set
    EXPECT_TRUE(TactoUtilities::equals(laser->uiHitPosition, TC::NOT_VALID));
    w.begin();
    w.point({0, 0, 0});
    EXPECT_TRUE(TactoUtilities::equals(laser->uiHitPosition, TC::NOT_VALID));
    EXPECT_NEAR(laser->reticle->transform().position().z, 5, 1e-3);
}

TEST(ReticleScale, RuleAtKnownDistancesAndABadReference) {
    // Three unequal components show that one factor multiplies the whole vector and the
    // proportions are kept.
    const Vec3 base{0.2f, 0.4f, 1.0f};
    EXPECT_TRUE(Near(pointercore::reticleScale(base, 5, 5), base * 0.6f));
    EXPECT_TRUE(Near(pointercore::reticleScale(base, 1.25f, 5), base * 0.3f));
    EXPECT_TRUE(Near(pointercore::reticleScale(base, 2.5f, 5), base * (0.6f * std::sqrt(0.5f))));
    // Dividing by these references would give an infinite or NaN ratio or the root of a negative
    // number. NAN needs its own case because a plain <= 0 check is false for it.
    for (float bad : {0.0f, -5.0f, NAN})
        EXPECT_TRUE(Near(pointercore::reticleScale(base, 2, bad), base)) << "reference " << bad << " keeps the base";
}

TEST(PointerReceiver, ActionListsGetTheHitPosition) {
    PointerWorld w;
    w.laser();
    SceneObject* a = w.box("A", {0, 0, 3}, {1, 1, 1}, false);
    auto* r = a->addComponent<StandardPointerReceiver>();
    // One list shared by the three listeners, so the order of the calls can be checked as well as
    // their positions.
    std::vector<std::pair<std::string, Vec3>> got;
    r->onHover.addListener([&](Vec3 p) { got.emplace_back("hover", p); });
    r->onHoverEnter.addListener([&](Vec3 p) { got.emplace_back("enter", p); });
    r->onHoverExit.addListener([&](Vec3 p) { got.emplace_back("exit", p); });
    w.begin();
    w.point({0, 0, 0});
    w.point({0, 90, 0});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "hover");
    EXPECT_EQ(got[1].first, "enter");
    EXPECT_EQ(got[2].first, "exit");
    EXPECT_NEAR(got[0].second.z, 2.5f, 1e-3);
    // At yaw 90 the ray hits nothing, so the exit passes on the point remembered from the earlier
    // hover.
    EXPECT_TRUE(Near(got[2].second, got[0].second));
}

// ---- what goes away while pointed at ------------------------------------------------

TEST(LaserBadInput, DestroyedHoveredObjectGetsNoExitAndANewHitIsAnEnter) {
    // Leaving A would normally owe it a HoverExit. Once A is being destroyed that exit has to be
    // dropped, and B must still get the full Hover and HoverEnter pair.
    PointerWorld w;
    auto* laser = w.laser();
    SceneObject* a = w.box("A", {-1.5f, 0, 3});
    w.box("B", {1.5f, 0, 3});
    w.begin();
    w.point({0, kA, 0});
    w.scene().destroy(a);
    w.point({0, kNone, 0}); // same frame as the destroy: A is being destroyed
    w.point({0, kB, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"A.Hover", "A.HoverEnter", "B.Hover", "B.HoverEnter"}));
    EXPECT_EQ(laser->lastHitObject.get(), w.scene().find("B"));
}

// Hover state belongs to the object, not to its receivers. Losing one receiver therefore neither
// ends the hover nor starts a new one: A2 goes on with Hover, without a second HoverEnter, and
// later gets its exit.
TEST(LaserBadInput, DestroyedReceiverIsSkippedTheObjectStillHovered) {
    PointerWorld w;
    w.laser();
    SceneObject* a = w.box("A", {0, 0, 3});
    w.receiver(a, "A2");
    w.begin();
    w.point({0, 0, 0});
    w.scene().destroy(a->getComponent<JournalReceiver>());
    // Lets the destruction complete before the next aim; the clear below drops whatever this extra
    // frame journals.
    w.frame();
    w.journal.clear();
    w.point({0, 0, 0});
    w.point({0, 90, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"A2.Hover", "A2.HoverExit"}));
}

namespace {
// During its Hover, destroys every other receiver on its object and adds a new one.
class Rearranger : public StandardBaseReceiver {
public:
    // Must be set before the first event, since the methods here use it without the null check
    // that JournalReceiver makes.
    coretest::Journal* journal = nullptr;
    void Hover(Vec3, Transform&) override {
        journal->add("R.Hover");
        // The search is for JournalReceiver, which this class does not derive from, so it never
        // destroys itself in the middle of its own call.
        for (auto* r : getComponents<JournalReceiver>()) scene().destroy(r);
        auto* fresh = addComponent<JournalReceiver>();
        fresh->journal = journal;
        fresh->tag = "Fresh";
    }
    void HoverEnter(Vec3, Transform&) override { journal->add("R.HoverEnter"); }
    void HoverExit(Vec3, Transform&) override { journal->add("R.HoverExit"); }
};
} // namespace

// The receivers are gathered before the first call, here Rearranger and Later. Rearranger's Hover
// then destroys Later and adds Fresh. Its own HoverEnter still follows, Later is passed over, and
// Fresh is not in the gathered list.
TEST(LaserBadInput, DispatchWorksOnASnapshotOfTheReceivers) {
    PointerWorld w;
    w.laser();
    SceneObject* a = w.object("A");
    a->transform().setPosition({0, 0, 3});
    a->addComponent<BoxCollider>();
    a->addComponent<Rearranger>()->journal = &w.journal;
    // Added after the Rearranger so that its turn is still to come when it is destroyed.
    w.receiver(a, "Later");
    w.begin();
    w.point({0, 0, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"R.Hover", "R.HoverEnter"}))
        << "the destroyed receiver is skipped, the one added during the dispatch waits for the next";
}

TEST(LaserBadInput, NoHubIsOneErrorAndNoReticleIsFine) {
    {
        // A bare test world without withHub(), since PointerWorld would bring the hub that this
        // part has to do without.
        coretest::TestWorld w;
        w.withPhysics();
        auto* p = w.add<StandardLaserPointer>("Laser");
        p->colliderRaycast = true;
        w.start();
        w.frames(3);
        // Switching the object off and on runs its enabling again, which must not log the error a
        // second time.
        p->object().setActive(false);
        p->object().setActive(true);
        EXPECT_EQ(w.log.count("no input hub (TactoHelper)"), 1);
    }
    PointerWorld v; // a laser with no reticle still drives receivers
    v.laser(false);
    v.box("A", {0, 0, 3});
    v.begin();
    v.point({0, 0, 0});
    v.point({0, 90, 0});
    EXPECT_EQ(v.journal.lines, (std::vector<std::string>{"A.Hover", "A.HoverEnter", "A.HoverExit"}));
    EXPECT_EQ(v.log.count(LogLevel::Error), 0);
}

TEST(LaserBadInput, RemovedLineOrRendererlessReticleIsOneErrorOnce) {
    PointerWorld w;
    auto* laser = w.laser();
    SceneObject* bare = w.object("Bare");
    laser->reticle = bare; // no mesh renderer
    w.box("A", {0, 0, 3});
    w.begin();
    w.point({0, 0, 0});
    // The second event meets the same missing renderer; the count below shows that it is reported
    // once and not per frame.
    w.point({0, 0, 0});
    EXPECT_EQ(w.log.count("has no MeshRenderer"), 1);
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"A.Hover", "A.HoverEnter", "A.Hover"}))
        << "the pointer goes on without the colour";
    w.scene().destroy(laser->line.get());
    w.journal.clear();
    // With the line gone, turning away would otherwise send A.HoverExit and turning back a new
    // Hover and HoverEnter. Neither may happen, and the two events together log one error.
    w.point({0, 90, 0});
    w.point({0, 0, 0});
    EXPECT_EQ(w.log.count("laser line was removed"), 1);
    EXPECT_TRUE(w.journal.lines.empty()) << "without its line the pointer does nothing";
}

TEST(LaserLifecycle, ReEnablingDoesNotDoubleTheMotionSteps) {
    PointerWorld w;
    auto* laser = w.laser();
    w.box("A", {0, 0, 3});
    w.begin();
    laser->object().setActive(false);
    laser->object().setActive(true);
    laser->object().setActive(false);
    laser->object().setActive(true);
    w.point({0, 0, 0});
    EXPECT_EQ(w.journal.lines, (std::vector<std::string>{"A.Hover", "A.HoverEnter"}));
    laser->object().setActive(false);
    w.point({0, 90, 0});
    // Counts only the exits, because the journal still holds the Hover and HoverEnter from before
    // the laser was switched off.
    EXPECT_EQ(w.journal.count("A.HoverExit"), 0) << "inactive: nothing changes, no exit";
}
