// Ray casts: masks, distances, volumes, bodies and compound shapes.
#include "tests/host/physics/PhysicsFixture.h"

// Casts rays along a row of four targets on the Z axis and checks which one answers, how far away
// it is, and which object, collider and normal the hit reports. SetUp lays the row out again for
// each test, so the expected distances follow from the positions and sizes given there. The tests
// then vary the mask, the length, the treatment of volumes, the ray itself and, last, the scene.
class RaycastTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // Along +Z from the origin: a wall at z 5 (layer 1), a volume at z 10 (layer 2),
        // a body at z 15 (layer 3), a sphere at z 20 (layer 0).
        SceneObject* wall = scene->createObject("Wall", Vec3{0, 0, 5}, Quat{});
        // Boxes are centred on their object, so the near face is at 5 - 1/2 = 4.5; the volume's is
        // at 10 - 2/2 = 9 in the same way.
        wall->addComponent<BoxCollider>()->size = {4, 4, 1};
        wall->setLayer(1);
        SceneObject* vol = scene->createObject("Volume", Vec3{0, 0, 10}, Quat{});
        auto* v = vol->addComponent<BoxCollider>();
        v->size = {4, 4, 2};
        v->isTrigger = true;
        vol->setLayer(2);
        SceneObject* body = scene->createObject("Body", Vec3{0, 0, 15}, Quat{});
        body->setLayer(3);
        auto* rb = body->addComponent<RigidBody>();
        // Without gravity and kinematic, the body is still at z 15 after the step below.
        rb->useGravity = false;
        rb->isKinematic = true;
        // The body has no collider of its own, only those of its children. Their positions are
        // world ones even with a parent: Part's near face is at 15 - 1 = 14.
        SceneObject* part = scene->createObject("Part", Vec3{0, 0, 15}, Quat{}, &body->transform());
        part->setLayer(3);
        part->addComponent<BoxCollider>()->size = {2, 2, 2};
        // The wall and the volume end at y 2 and Part at y 1, so a ray along y 3 meets only this
        // box.
        SceneObject* part2 = scene->createObject("Part2", Vec3{0, 3, 15}, Quat{}, &body->transform());
        part2->setLayer(3);
        part2->addComponent<BoxCollider>();
        SceneObject* sph = scene->createObject("Sphere", Vec3{0, 0, 20}, Quat{});
        sph->addComponent<SphereCollider>()->radius = 1;
        steps(1);
    }
};

// One ray from the origin along +Z. The distance is read only when a hit is expected, so rows
// without one put 0.
struct RayCase {
    const char* what;
    uint32_t mask;
    float maxDistance;
    TriggerHits triggers;
    const char* hitObject; // nullptr: no hit
    float distance;
};

TEST_F(RaycastTest, NearestHitByMaskAndDistance) {
    const RayCase cases[] = {
        {"everything", Physics::kAllLayers, INFINITY, TriggerHits::Hit, "Wall", 4.5f},
        {"wall masked out", ~(1u << 1), INFINITY, TriggerHits::Hit, "Volume", 9.0f},
        {"volumes ignored", ~(1u << 1), INFINITY, TriggerHits::Ignore, "Body", 14.0f},
        {"only layer 3", 1u << 3, INFINITY, TriggerHits::Hit, "Body", 14.0f},
        {"only layer 0", 1u << 0, INFINITY, TriggerHits::Hit, "Sphere", 19.0f},
        {"too short", Physics::kAllLayers, 4.4f, TriggerHits::Hit, nullptr, 0},
        {"just long enough", Physics::kAllLayers, 4.6f, TriggerHits::Hit, "Wall", 4.5f},
        {"nothing on layer 7", 1u << 7, INFINITY, TriggerHits::Hit, nullptr, 0},
        {"zero length", Physics::kAllLayers, 0.0f, TriggerHits::Hit, nullptr, 0},
    };
    for (const RayCase& c : cases) {
        RaycastHit hit;
        bool got = Physics::castRay({0, 0, 0}, {0, 0, 1}, hit, c.maxDistance, c.mask, c.triggers);
        if (!c.hitObject) {
            EXPECT_FALSE(got) << c.what;
            continue;
        }
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(hit.object->name(), c.hitObject) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
        // The ray starts at the origin with a unit direction, so the point's z equals the
        // distance. The face it meets looks back along -Z, and so does the sphere where the ray
        // meets it head on.
        EXPECT_NEAR(hit.point.z, c.distance, 1e-3f) << c.what;
        EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f) << c.what;
    }
}

TEST_F(RaycastTest, HitOnABodysChildNamesTheBodyAndTheChildCollider) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::castRay({0, 3, 0}, {0, 0, 1}, hit, INFINITY, 1u << 3));
    // The hit's object is the one carrying the rigid body, while the collider still tells which
    // child was struck.
    EXPECT_EQ(hit.object->name(), "Body");
    EXPECT_EQ(hit.collider->object().name(), "Part2");
    EXPECT_NEAR(hit.distance, 14.5f, 1e-3f);
    ASSERT_NE(hit.rigidBody, nullptr);
    EXPECT_EQ(hit.transform(), &hit.rigidBody->transform());
}

TEST_F(RaycastTest, AllHitsComeNearestFirst) {
    auto hits = Physics::castRayAll({0, 0, 0}, {0, 0, 2}); // direction length does not matter
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].object->name(), "Wall");
    EXPECT_EQ(hits[1].object->name(), "Volume");
    EXPECT_EQ(hits[2].object->name(), "Body");
    EXPECT_EQ(hits[3].object->name(), "Sphere");
    // The sphere's near side is at 20 - 1 = 19. Counted in lengths of the direction it would be
    // 9.5.
    EXPECT_NEAR(hits[3].distance, 19.0f, 1e-3f);
    // The wall at 4.5 and the volume at 9 lie within 12, the body at 14 does not; ignoring volumes
    // leaves one.
    EXPECT_EQ(Physics::castRayAll({0, 0, 0}, {0, 0, 1}, 12.0f, Physics::kAllLayers, TriggerHits::Ignore).size(), 1u);
}

TEST_F(RaycastTest, BadRaysHitNothing) {
    // In turn: no direction, a NaN origin, a negative length, and a sound ray with every target
    // behind it.
    EXPECT_FALSE(Physics::castRay({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(Physics::castRay({NAN, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(Physics::castRay({0, 0, 0}, {0, 0, 1}, -1.0f));
    EXPECT_FALSE(Physics::castRay({0, 0, 0}, {0, 0, -1}));
}

TEST_F(RaycastTest, NewCollidersAreHitBeforeTheNextStepAndInactiveOnesAreNot) {
    SceneObject* near = scene->createObject("Near", Vec3{0, 0, 2}, Quat{});
    near->addComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::castRay({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.object, near);
    // No step runs after this either, so the next cast must already pass through to the wall.
    near->setActive(false);
    ASSERT_TRUE(Physics::castRay({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.object->name(), "Wall");
}
