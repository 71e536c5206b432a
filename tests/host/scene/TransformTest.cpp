// Placement through the hierarchy: world from local through rotated, non-uniformly scaled
// parents, world setters that leave parents alone, turning about points and axes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/host/TestWorld.h"

using coretest::TestWorld;

namespace {

::testing::AssertionResult near(Vec3 a, Vec3 b, float tol = 1e-4f) {
    // The tolerance is absolute up to an expected length of 1 and grows with it beyond that, so an
    // expected vector of length 10 may be off by 1e-3. The second argument sets the scale, so the
    // expected value goes there. A NaN in either vector makes the comparison false and fails the
    // check.
    if ((a - b).length() <= tol * std::max(1.0f, b.length())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}
::testing::AssertionResult sameRotation(Quat a, Quat b, float tolDeg = 0.01f) {
    // Compares the turn between the two orientations, in degrees, not the quaternion components. A
    // tolerance of 0 demands that the measured angle be exactly 0.
    float d = math::angle(a, b);
    if (d <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations differ by " << d << " deg";
}

// Reference arithmetic for one level of the hierarchy, worked out apart from Transform: scale
// first, then rotate, then translate. Swapping the first two would give other results under
// non-uniform scale.
struct Placement {
    Vec3 t;
    Vec3 eulerDeg;
    Vec3 s;
    Vec3 apply(Vec3 p) const { return t + math::euler(eulerDeg) * math::scale(s, p); }
    Vec3 applyVector(Vec3 v) const { return math::euler(eulerDeg) * math::scale(s, v); }
};

// Root (rotated, scaled 2x1x0.5) / Mid (rotated, scaled 1x3x1) / Leaf.
struct Chain {
    TestWorld w;
    Placement a{{1, 2, 3}, {0, 90, 0}, {2, 1, 0.5f}};
    Placement b{{0, 1, 2}, {30, 0, 45}, {1, 3, 1}};
    Placement c{{-1, 0, 4}, {10, 20, 30}, {0.5f, 0.5f, 2}};
    SceneObject *root, *mid, *leaf;
    // Each parent is created before its child because the child's creation takes the parent. The
    // local values are written once the links exist.
    Chain() {
        root = w.object("Root");
        mid = w.object("Mid", root);
        leaf = w.object("Leaf", mid);
        place(root, a);
        place(mid, b);
        place(leaf, c);
    }
    // Writes local values only, so the outcome doesn't depend on whether the ancestors have been
    // placed yet.
    static void place(SceneObject* o, const Placement& p) {
        o->transform().setLocalPosition(p.t);
        o->transform().setLocalEulerAngles(p.eulerDeg);
        o->transform().setLocalScale(p.s);
    }
    // The innermost level applies first: leaf to mid, mid to root, root to world. It reads a, b
    // and c at each call, so a test that changes a transform must change the matching Placement
    // before asking again.
    Vec3 expectedPoint(Vec3 p) const { return a.apply(b.apply(c.apply(p))); }
};

} // namespace

TEST(TransformHierarchy, PointsAndVectorsGoThroughEveryLevel) {
    Chain ch;
    Transform& leaf = ch.leaf->transform();
    // The origin shows the translation alone and the three unit points show each axis; the last
    // point mixes all axes with a negative and a fractional part.
    const Vec3 pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, -3, 0.5f}};
    for (Vec3 p : pts) {
        EXPECT_TRUE(near(leaf.transformPoint(p), ch.expectedPoint(p)));
        EXPECT_TRUE(near(leaf.inverseTransformPoint(leaf.transformPoint(p)), p));
        // Vectors: rotation and scale, no translation.
        Vec3 v = ch.a.applyVector(ch.b.applyVector(ch.c.applyVector(p)));
        EXPECT_TRUE(near(leaf.transformVector(p), v));
    }
    EXPECT_TRUE(near(leaf.position(), ch.expectedPoint({0, 0, 0})));
    // Directions are rotated only and keep their length.
    Quat world = math::euler(ch.a.eulerDeg) * math::euler(ch.b.eulerDeg) * math::euler(ch.c.eulerDeg);
    EXPECT_TRUE(sameRotation(leaf.rotation(), world));
    // The length 2 must survive although every level of the chain has a scale other than one.
    EXPECT_TRUE(near(leaf.transformDirection({0, 0, 2}), world * Vec3{0, 0, 2}));
    EXPECT_NEAR(leaf.transformDirection({0, 3, 4}).length(), 5.0f, 1e-4f);
    EXPECT_TRUE(near(leaf.forward(), world * Vec3::forward()));
    EXPECT_TRUE(near(leaf.inverseTransformDirection(leaf.transformDirection({1, 2, 3})), {1, 2, 3}));
}

TEST(TransformHierarchy, MovingAParentMovesTheCachedWorldOfDescendants) {
    Chain ch;
    // Reading the leaf before the move gives it a world value to keep, so a stale one would show
    // up in the next check.
    Vec3 before = ch.leaf->transform().position();
    // The root has no parent, so 10 added to its local x shifts the whole chain by 10 in world x,
    // whatever the rotations and scales.
    ch.root->transform().setLocalPosition(ch.a.t + Vec3{10, 0, 0});
    EXPECT_TRUE(near(ch.leaf->transform().position(), before + Vec3{10, 0, 0}));
    ch.a.eulerDeg = {0, 0, 0};
    ch.root->transform().setLocalEulerAngles(ch.a.eulerDeg);
    // The reference must also catch up with the earlier shift, since a new root rotation can no
    // longer be checked as a plain offset.
    ch.a.t = ch.a.t + Vec3{10, 0, 0};
    EXPECT_TRUE(near(ch.leaf->transform().position(), ch.expectedPoint({0, 0, 0})));
}

// Setting world values of a parented object changes its local values only.
TEST(TransformHierarchy, WorldSettersLeaveTheParentUntouched) {
    Chain ch;
    Transform& mid = ch.mid->transform();
    Vec3 rootPos = ch.root->transform().position(), midPos = mid.position();
    Quat midRot = mid.rotation();
    Vec3 midScale = mid.localScale();

    ch.leaf->transform().setPosition({5, -2, 7});
    ch.leaf->transform().setRotation(math::euler(0, 45, 0));
    // Checked after both writes, so this also proves that setting the rotation left the world
    // position alone.
    EXPECT_TRUE(near(ch.leaf->transform().position(), {5, -2, 7}));
    EXPECT_TRUE(sameRotation(ch.leaf->transform().rotation(), math::euler(0, 45, 0)));
    EXPECT_TRUE(near(ch.root->transform().position(), rootPos));
    EXPECT_TRUE(near(mid.position(), midPos));
    EXPECT_TRUE(sameRotation(mid.rotation(), midRot));
    EXPECT_EQ(mid.localScale(), midScale);
    // Euler of a root equals its local Euler; both in [0, 360).
    ch.root->transform().setEulerAngles({-30, 400, 0});
    // Angles wrap by full turns: -30 reads back as 330 and 400 as 40.
    Vec3 e = ch.root->transform().eulerAngles();
    EXPECT_NEAR(e.x, 330, 1e-2f);
    EXPECT_NEAR(e.y, 40, 1e-2f);
    EXPECT_EQ(ch.root->transform().localEulerAngles(), e);
}

TEST(TransformHierarchy, WorldSettersFollowEveryChangeOfTheParents) {
    // The inverse of a parent's placement is kept between child writes: every change of
    // the parent (or of its own parent) must reach the next write.
    Chain ch;
    Transform& leaf = ch.leaf->transform();
    struct Step { const char* what; std::function<void()> change; };
    // The changes add up: each step runs on the hierarchy the earlier ones left behind.
    const Step steps[] = {
        {"nothing", [] {}},
        {"mid moves", [&] { ch.mid->transform().setLocalPosition({3, 1, -2}); }},
        {"mid turns", [&] { ch.mid->transform().setLocalRotation(math::euler(10, 70, -20)); }},
        {"mid scales", [&] { ch.mid->transform().setLocalScale({2, 0.5f, 3}); }},
        {"root moves", [&] { ch.root->transform().setPosition({-4, 2, 9}); }},
        {"root turns", [&] { ch.root->transform().setRotation(math::euler(0, -35, 5)); }},
    };
    for (const Step& s : steps) {
        s.change();
        // The first write meets the parent just changed; the second, with no change in between,
        // covers reuse of the kept inverse.
        leaf.setPosition({1, 2, 3});
        EXPECT_TRUE(near(leaf.position(), {1, 2, 3})) << s.what;
        leaf.setPosition({-6, 0.5f, 4});
        EXPECT_TRUE(near(leaf.position(), {-6, 0.5f, 4})) << s.what;
        EXPECT_TRUE(near(ch.mid->transform().inverseTransformPoint(ch.mid->transform().transformPoint({7, 8, 9})),
                         {7, 8, 9}))
            << s.what;
    }
}

TEST(TransformHierarchy, ReparentingKeepsWorldPlacementUnlessAsked) {
    Chain ch;
    SceneObject* other = ch.w.object("Other");
    other->transform().setLocalPosition({0, 0, -5});
    other->transform().setLocalEulerAngles({0, 180, 0});
    Vec3 pos = ch.leaf->transform().position();
    Quat rot = ch.leaf->transform().rotation();
    // Without a second argument the world placement is kept, so the leaf's local values have to be
    // recomputed for the new parent.
    ASSERT_TRUE(ch.leaf->transform().setParent(&other->transform()));
    EXPECT_TRUE(near(ch.leaf->transform().position(), pos));
    EXPECT_TRUE(sameRotation(ch.leaf->transform().rotation(), rot));
    EXPECT_EQ(ch.mid->transform().childCount(), 0);

    Vec3 local = ch.mid->transform().localPosition();
    // With false the local numbers stay exactly as they were, and the world placement follows the
    // new parent instead.
    ASSERT_TRUE(ch.mid->transform().setParent(&other->transform(), false));
    EXPECT_EQ(ch.mid->transform().localPosition(), local);
    // Under its own descendant: refused, nothing changes.
    EXPECT_FALSE(other->transform().setParent(&ch.leaf->transform()));
    EXPECT_EQ(other->transform().parent(), nullptr);
    EXPECT_EQ(ch.w.log.count("own descendant"), 1);
}

// Turning about a world point moves position as well as orientation.
TEST(TransformTurns, RotateAroundMovesPositionAndOrientation) {
    TestWorld w;
    SceneObject* parent = w.object("P");
    parent->transform().setLocalPosition({0, 1, 0});
    // The parent's offset and scale make world and local positions differ, so a turn worked out in
    // local space would miss the expected point.
    parent->transform().setLocalScale({2, 2, 2});
    Transform& t = w.object("T", parent)->transform();
    t.setPosition({3, 1, 0});
    t.setRotation(Quat::identity());

    // The offset from the pivot is (3,1,0) - (1,1,0) = (2,0,0). A quarter turn about up takes +X
    // to -Z, giving (0,0,-2) and so the position (1,1,-2); forward goes from +Z to +X.
    t.rotateAround({1, 1, 0}, Vec3::up(), 90);
    EXPECT_TRUE(near(t.position(), {1, 1, -2}));
    EXPECT_TRUE(near(t.forward(), Vec3::right()));
    EXPECT_TRUE(near(parent->transform().position(), {0, 1, 0}));

    // A zero axis turns nothing (no NaN either).
    Vec3 pos = t.position();
    Quat rot = t.rotation();
    t.rotateAround({1, 1, 0}, Vec3::zero(), 90);
    t.rotate(Vec3::zero(), 45);
    EXPECT_EQ(t.position(), pos);
    EXPECT_TRUE(sameRotation(t.rotation(), rot, 0));
}

TEST(TransformTurns, RotateInSelfAndWorldSpace) {
    TestWorld w;
    Transform& t = w.object("T")->transform();
    t.setRotation(math::euler(0, 90, 0)); // facing +X
    t.rotate({90, 0, 0}, Space::Self);    // pitch about its own right (world -Z)
    EXPECT_TRUE(near(t.forward(), Vec3::down()));
    t.setRotation(math::euler(0, 90, 0));
    // The same starting pose turned about the world's up axis: forward goes from +X to -Z.
    t.rotate({0, 90, 0}, Space::World); // yaw about world up
    EXPECT_TRUE(near(t.forward(), Vec3::back()));
    // Radians about a local axis of any length.
    t.setRotation(Quat::identity());
    // The axis length 7 must not affect the angle: PI/2 radians is a quarter turn, taking forward
    // from +Z to +X.
    t.rotateLocalAxisRadians({0, 7, 0}, math::PI / 2);
    EXPECT_TRUE(near(t.forward(), Vec3::right()));
}

TEST(TransformTurns, LookAtAndTranslate) {
    TestWorld w;
    Transform& t = w.object("T")->transform();
    t.setPosition({1, 0, 0});
    t.lookAt({1, 0, 5});
    EXPECT_TRUE(near(t.forward(), Vec3::forward()));
    t.lookAt({1, 0, 0}); // at its own position: keeps the rotation
    EXPECT_TRUE(near(t.forward(), Vec3::forward()));
    t.setRotation(math::euler(0, 90, 0));
    // Facing +X, two units along its own forward lead from (1,0,0) to (3,0,0). The world-space
    // move then adds 2 to z whatever the facing.
    t.translate({0, 0, 2}, Space::Self);
    EXPECT_TRUE(near(t.position(), {3, 0, 0}));
    t.translate({0, 0, 2}, Space::World);
    EXPECT_TRUE(near(t.position(), {3, 0, 2}));
}

TEST(TransformTurns, NonFiniteInputIsIgnored) {
    TestWorld w;
    Transform& t = w.object("T")->transform();
    // A finite position other than the default comes first, to show that one NaN component rejects
    // the whole write, y and z included.
    t.setPosition({1, 2, 3});
    t.setPosition({NAN, 0, 0});
    t.setLocalScale({INFINITY, 1, 1});
    t.setRotation({NAN, 0, 0, 1});
    EXPECT_EQ(t.position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(t.localScale(), Vec3::one());
    EXPECT_TRUE(math::isFinite(t.rotation()));
}

TEST(TransformFind, PathsAndSiblings) {
    TestWorld w;
    SceneObject* a = w.object("A");
    SceneObject* b = w.object("B", a);
    SceneObject* c = w.object("C", b);
    SceneObject* b2 = w.object("B2", a);
    // A transform's search starts at its children and leaves out its own name, while the scene's
    // search starts with the root's name.
    EXPECT_EQ(a->transform().find("B/C"), &c->transform());
    EXPECT_EQ(a->transform().find("B/X"), nullptr);
    EXPECT_EQ(w.scene().find("A/B/C"), c);
    EXPECT_EQ(c->transform().path(), "A/B/C");
    EXPECT_EQ(b2->transform().siblingIndex(), 1);
    // Siblings are numbered in creation order, B at 0 and B2 at 1; this puts B2 ahead of B.
    b2->transform().setSiblingIndex(0);
    EXPECT_EQ(a->transform().child(0), &b2->transform());
    // C is a grandchild of A, so the check accepts any ancestor, not just the direct parent.
    EXPECT_TRUE(c->transform().isChildOf(a->transform()));
    EXPECT_EQ(c->transform().root(), &a->transform());
}
