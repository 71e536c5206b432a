// Circle and sphere waveforms and the placement helpers: geometry tables on moved and
// turned components, the level in the radius, Bump and Boost, turning axes, and empty
// or degenerate settings.
#include <gtest/gtest.h>

#include "tests/visuals/VisualsWorld.h"
#include "visuals/CircleWaveform.h"
#include "visuals/ObjectSphere.h"
#include "visuals/SphereWaveform.h"

using namespace visualstest;

namespace {
// Names run O0, O1, and so on in list order, so objs[i] can be checked against the i-th angle on a
// circle or the i-th point of the sphere spiral. A null parent is handed on to w.object unchanged.
std::vector<SceneObject*> makeObjects(VisualsWorld& w, int n, SceneObject* parent = nullptr) {
    std::vector<SceneObject*> v;
    for (int i = 0; i < n; ++i) v.push_back(w.object("O" + std::to_string(i), parent));
    return v;
}
// Appends in the order given and clears nothing, so the order of src decides which place each
// object is expected to take.
template <class C> void assign(std::vector<Ref<SceneObject>>& dst, const std::vector<SceneObject*>& src) {
    for (SceneObject* o : src) dst.emplace_back(o);
}
} // namespace

// Checks positions against the component's own right and up axes instead of world x and y. With
// the component yawed 90 degrees, a circle laid out in world axes would miss every expected point.
TEST(CircleWaveformTest, FourObjectsAQuarterApartPlusSpinOnATurnedCircle) {
    VisualsWorld w(50);
    w.level(0.25f); // RMS 0.25
    auto* c = w.add<CircleWaveform>("Circle");
    c->transform().setPosition({3, 2, 1});
    c->transform().setEulerAngles({0, 90, 0});
    auto objs = makeObjects(w, 4);
    assign<SceneObject>(c->objects, objs);
    c->lerpSpeed = 1e6f; // land on the target at once
    c->rotationSpeed = 30;
    c->radius = 4;
    w.s->globalSensitivity = 2;
    w.start();
    w.frames(4);
    const Vec3 P{3, 2, 1}, R = c->transform().right(), U = c->transform().up();
    ASSERT_GT(std::fabs(R.z), 0.99f) << "the circle lies in the turned component's plane";
    // The test never sets the amplitude, so one factor 2 is its default and the other is
    // globalSensitivity. The sum is 4 + 0.25 × 2 × 2 = 5.
    const float r = 4 + 0.25f * 2 * 2; // radius + L × amplitude × globalSensitivity
    EXPECT_GT(c->spin(), 0);
    for (int i = 0; i < 4; ++i) {
        // The spin is read back from the component, not worked out from the frame count, so the
        // check does not depend on how many steps have run. With a spin of 12 degrees, say, the
        // objects sit at 12, 102, 192 and 282.
        float a = (c->spin() + 90.0f * float(i)) * math::DEG2RAD;
        expectNear(objs[size_t(i)]->transform().position(), P + R * (r * std::cos(a)) + U * (r * std::sin(a)), 1e-3f,
                   "object on the circle");
    }
}

// The radii show that a bump is measured from the starting radius 10 and does not add to the last
// one: the second step gives 10 + 1 = 11, not 9 + 1.
TEST(CircleWaveformTest, BumpAlternatesBoostResetsAfterATenth) {
    VisualsWorld w(50);
    w.level(0.5f);
    auto* c = w.add<CircleWaveform>("Circle");
    auto objs = makeObjects(w, 2);
    assign<SceneObject>(c->objects, objs);
    c->radius = 10;
    c->useWaveform = false;
    w.start();
    struct Step { bool switchSign; float radius; };
    // Passing true flips the sign and false keeps it, which is why the third step repeats 11. The
    // last true flips back to 10 - 1 = 9.
    const Step steps[] = {{true, 9}, {true, 11}, {false, 11}, {true, 9}}; // L × gain = 0.5 × 2
    for (const Step& s : steps) {
        c->Bump(s.switchSign);
        EXPECT_FLOAT_EQ(c->radius, s.radius);
    }
    // A factor of 3 takes the default speed 10 to 30. The two waits lie on either side of the
    // tenth of a second: 3 frames make 0.06 s, still boosted, and 4 more make 0.14 s, back at 10.
    c->Boost(3);
    EXPECT_FLOAT_EQ(c->rotationSpeed, 30);
    w.frames(3); // 0.06 s
    EXPECT_FLOAT_EQ(c->rotationSpeed, 30);
    w.frames(4);
    EXPECT_FLOAT_EQ(c->rotationSpeed, 10);
}

TEST(SphereWaveformTest, PointsOnTheSphereTable) {
    struct Case { int n; std::vector<Vec3> want; };
    // Expected values for two points: heights lie at the middle of equal slices of the range -1 to
    // 1, so at -0.5 and 0.5, where the ring radius is sqrt(1 - 0.25). phi is the golden angle in
    // radians, the turn from one point to the next.
    const float r2 = std::sqrt(0.75f), phi = 2.3999631f;
    const Case cases[] = {
        {1, {{1, 0, 0}}},
        {2, {{r2, -0.5f, 0}, {std::cos(phi) * r2, 0.5f, std::sin(phi) * r2}}},
        {0, {}},
        {-5, {}},
    };
    for (const Case& c : cases) {
        auto got = ObjectSphere::GetPointsOnSphere(c.n);
        // Must stop the test on a mismatch, because the loop below indexes c.want by the size of
        // got. Zero and negative counts have to give an empty list.
        ASSERT_EQ(got.size(), c.want.size()) << c.n;
        for (size_t i = 0; i < got.size(); ++i) expectNear(got[i], c.want[i], 1e-5f, "sphere point");
    }
    for (Vec3 p : ObjectSphere::GetPointsOnSphere(64)) EXPECT_NEAR(p.length(), 1, 1e-5);
}

// Covers the order within a frame as well as the geometry: the level sets the radius anew from the
// starting value, so nothing builds up between frames.
TEST(SphereWaveformTest, PlacesFacingOutAndBreathesWithTheLevel) {
    VisualsWorld w(50);
    w.level(0.5f);
    auto* sw = w.add<SphereWaveform>("Sphere");
    sw->transform().setPosition({0, 5, 0});
    sw->radius = 2;
    sw->rotationSpeed = 0;
    sw->lerpSpeed = 1e6f;
    auto objs = makeObjects(w, 6);
    assign<SceneObject>(sw->objects, objs);
    w.start(); // first frame: placed at radius 2, then breathed
    auto pts = ObjectSphere::GetPointsOnSphere(6);
    // Gives 2 + 0.5 × 2 = 3. The spiral points have length 1, so scaling by r and adding the
    // component's position gives the world position.
    const float r = 2 + 0.5f * 2; // startRadius + L × amplitude
    for (size_t i = 0; i < 6; ++i) {
        Vec3 p = objs[i]->transform().position();
        expectNear(p, Vec3{0, 5, 0} + pts[i] * r, 1e-4f, "on the sphere along its spiral point");
        EXPECT_NEAR(math::dot(objs[i]->transform().forward(), pts[i]), 1, 1e-4) << "faces outward";
    }
    // Louder: the sphere grows; a Bump is overwritten by the next frame's level.
    w.level(1.0f);
    sw->Bump(true);
    // The bump uses the new level at once: 2 - 1.0 × 2 = 0. The next frame then replaces it with 2
    // + 1.0 × 2 = 4.
    EXPECT_FLOAT_EQ(sw->radius, 0);
    w.frame();
    EXPECT_FLOAT_EQ(sw->radius, 4);
    EXPECT_NEAR(objs[3]->transform().position().y - 5, pts[3].y * 4, 1e-4);
}

TEST(SphereWaveformTest, TurningModesAndDegenerateAxes) {
    struct Case { const char* what; RotationType type; Vec3 axis; bool turns; };
    const Case cases[] = {
        {"uniform", RotationType::Uniform, {0, 1, 0}, true},
        {"uniform zero axis", RotationType::Uniform, {0, 0, 0}, false},
        {"random", RotationType::Rand, {0, 1, 0}, true},
        {"cross", RotationType::Cross, {0, 1, 0}, true},
        {"cross zero axis", RotationType::Cross, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        VisualsWorld w(50);
        // With level and amplitude both at zero the radius stays at 3, so whatever movement is
        // measured below comes from turning alone.
        w.level(0);
        auto* sw = w.add<SphereWaveform>("Sphere");
        sw->transform().setPosition({1, 0, 0});
        sw->radius = 3;
        sw->amplitude = 0;
        sw->rotationSpeed = 90;
        sw->rotationAxis = c.axis;
        sw->rotationType = c.type;
        sw->lerpSpeed = 1e6f;
        // Children, so the uniform turn carries them with the component.
        auto objs = makeObjects(w, 8, &sw->object());
        assign<SceneObject>(sw->objects, objs);
        w.start();
        std::vector<Vec3> before;
        for (auto* o : objs) before.push_back(o->transform().position());
        // Ten frames at 50 fps are 0.2 s, so 90 degrees per second gives about 18 degrees, well
        // above the 0.1 threshold for an object away from the axis.
        w.frames(10);
        float moved = 0;
        for (size_t i = 0; i < objs.size(); ++i) {
            Vec3 p = objs[i]->transform().position();
            EXPECT_TRUE(finite(p)) << c.what;
            EXPECT_NEAR((p - Vec3{1, 0, 0}).length(), 3, 1e-3) << c.what << ": stays on the sphere";
            // Takes the largest shift of the eight, since an object close to its turning axis
            // hardly moves even when the mode works.
            moved = std::max(moved, (p - before[i]).length());
        }
        if (c.turns) EXPECT_GT(moved, 0.1f) << c.what;
        else EXPECT_LT(moved, 1e-4f) << c.what;
        // A zero axis is reported once for the whole run, not once per frame, and in both the
        // uniform and the cross mode.
        EXPECT_EQ(w.log.count("WARNING: rotation axis set to 0 on Sphere SphereWaveform"), c.axis == Vec3{} ? 1 : 0)
            << c.what;
        if (c.type == RotationType::Cross && c.turns) {
            for (size_t i = 0; i < objs.size(); ++i) { // perpendicular to the object's direction and the axis
                // The positions in before were taken after the first frame, yet the product is
                // still 0: turning about a perpendicular axis keeps the direction perpendicular to
                // it.
                EXPECT_NEAR(math::dot(sw->turnAxes()[i], before[i] - Vec3{1, 0, 0}), 0, 1e-4) << c.what;
            }
        }
    }
}

TEST(SphereWaveformTest, CrossAxisParallelToTheObjectTurnsNothing) {
    VisualsWorld w(50);
    w.level(0);
    auto* sw = w.add<SphereWaveform>("Sphere");
    sw->radius = 3;
    sw->amplitude = 0;
    sw->rotationSpeed = 90;
    sw->rotationType = RotationType::Cross;
    // For one point this is (1, 0, 0). Its cross product with the same direction is the zero
    // vector, which gives no axis to turn about although rotationAxis itself is not zero.
    sw->rotationAxis = ObjectSphere::GetPointsOnSphere(1)[0]; // the one object's own direction
    sw->lerpSpeed = 1e6f;
    SceneObject* o = w.object("Solo");
    sw->objects.emplace_back(o);
    w.start();
    Vec3 before = o->transform().position();
    w.frames(10);
    ASSERT_EQ(sw->turnAxes().size(), 1u);
    // Also fails if the axis became NaN by normalising a zero vector, because a comparison with
    // NaN is false.
    EXPECT_LT(sw->turnAxes()[0].length(), 1e-6f);
    expectNear(o->transform().position(), before, 1e-5f, "not turned");
}

TEST(PlacementTest, ObjectCircleLaysObjectsOutwardOnATurnedCircle) {
    VisualsWorld w(50);
    auto* oc = w.add<ObjectCircle>("Ring");
    oc->transform().setPosition({0, 1, 2});
    oc->transform().setEulerAngles({0, 0, 30});
    oc->radius = 2;
    auto objs = makeObjects(w, 4);
    objs[2]->transform().setPosition({9, 9, 9}); // moved first: it is brought to the circle
    assign<SceneObject>(oc->objects, objs);
    w.start();
    const Vec3 P{0, 1, 2}, R = oc->transform().right(), U = oc->transform().up();
    for (int i = 0; i < 4; ++i) {
        float a = 90.0f * float(i) * math::DEG2RAD;
        // Object 0 lies two units along the component's right axis and object 1 two units along
        // its up axis. Both axes are rolled by 30 degrees, so world axes would not match.
        Vec3 want = P + R * (std::cos(a) * 2) + U * (std::sin(a) * 2);
        expectNear(objs[size_t(i)]->transform().position(), want, 1e-4f, "on the circle");
        // Turned about the forward axis by angle − 90: each object's up points outward.
        expectNear(objs[size_t(i)]->transform().up(), math::normalize(want - P), 1e-4f, "up points out");
    }
}

TEST(PlacementTest, EmptyListsAndZeroRadius) {
    VisualsWorld w(50);
    w.add<ObjectSphere>("EmptySphere");
    w.add<ObjectCircle>("EmptyCircle");
    w.add<CircleWaveform>("EmptyWave");
    w.add<SphereWaveform>("EmptyBall");
    // At radius 0 each object coincides with the centre and has no outward direction. The rotation
    // must still come out finite, which is checked below.
    auto* flat = w.add<ObjectSphere>("Flat");
    flat->radius = 0;
    auto objs = makeObjects(w, 3);
    assign<SceneObject>(flat->objectsToPlace, objs);
    auto* dot = w.add<ObjectCircle>("Dot"); // radius 0 is a plain value: all at the centre
    dot->transform().setPosition({1, 1, 1});
    SceneObject* d = w.object("D");
    dot->objects.emplace_back(d);
    w.start();
    w.frames(3);
    // Start and three frames together must log a single message per component, so an empty list is
    // reported without flooding the log.
    for (const char* n : {"EmptySphere", "EmptyCircle", "EmptyWave", "EmptyBall"})
        EXPECT_EQ(w.log.count(std::string("on \"") + n + "\": no objects"), 1) << n;
    for (auto* o : objs) {
        expectNear(o->transform().position(), {0, 0, 0});
        EXPECT_TRUE(math::isFinite(o->transform().rotation()));
    }
    expectNear(d->transform().position(), {1, 1, 1});
}

TEST(PlacementTest, CameraCircleOrbitsAMovingTargetAndLooksAtIt) {
    VisualsWorld w(50);
    SceneObject* target = w.object("Target");
    auto* cam = w.add<CameraCircle>("Cam");
    cam->transform().setPosition({0, 0, -5});
    cam->target = &target->transform();
    cam->rotationSpeed = 45;
    cam->rotationAxis = {0, 1, 0};
    w.start();
    // One second at 45 degrees per second moves the camera an eighth of a turn, to |x| of about 5
    // × sin 45 = 3.5. The test takes the absolute value and so leaves the direction open.
    w.frames(50);
    Vec3 p = cam->transform().position();
    EXPECT_NEAR(p.length(), 5, 1e-3);
    EXPECT_GT(std::fabs(p.x), 1) << "it went round";
    EXPECT_NEAR(math::dot(cam->transform().forward(), math::normalize(-p)), 1, 1e-4);
    target->transform().setPosition({0, 3, 0}); // it follows and faces the moved target
    w.frame();
    EXPECT_NEAR(math::dot(cam->transform().forward(), math::normalize(Vec3{0, 3, 0} - cam->transform().position())),
                1, 1e-4);
    // Clearing the target while running must not crash, and the two frames without one log a
    // single message.
    cam->target = nullptr;
    w.frames(2);
    EXPECT_EQ(w.log.count("CameraCircle on \"Cam\": no target"), 1);
}
