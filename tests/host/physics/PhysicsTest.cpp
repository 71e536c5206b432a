// Bodies, contacts, volumes, layers, kinematic motion and interpolation.
#include "tests/host/physics/PhysicsFixture.h"

// Drives the physics step from outside: small scenes are built with the fixture's helpers,
// advanced by a fixed number of 0.02 s steps, then compared with values worked out by hand.
// Changes to transforms, layers, shapes and components are made between steps and looked for after
// a later step, while impulses and velocity changes show in the velocity straight away. Event
// tests attach recorders that write to one shared log, so the order of its entries is the order of
// the calls, and clearing it isolates the action under test. The ground's top is at y = 0 and the
// helper's boxes are one unit wide, so a box at rest has its centre at 0.5.
TEST_F(PhysicsTest, FallingBoxComesToRestOnTheGround) {
    ground();
    SceneObject* b = box("Box", {0, 2, 0});
    // Three seconds. The 1.5 m fall takes about 0.55 s, so the remaining time is for the box to
    // lose its speed after landing.
    steps(150);
    Vec3 p = b->transform().position();
    EXPECT_NEAR(p.y, 0.5f, 0.03f);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_LT(b->getComponent<RigidBody>()->velocity().length(), 0.05f);
}

TEST_F(PhysicsTest, GravityOffKeepsABodyFloatingAndImpulsesChangeVelocityByForceOverMass) {
    SceneObject* o = box("Box", {0, 5, 0});
    auto* rb = o->getComponent<RigidBody>();
    rb->useGravity = false;
    rb->mass = 2;
    steps(10);
    EXPECT_NEAR(o->transform().position().y, 5.0f, 1e-4f);
    // An impulse is divided by the mass, 4 / 2 = 2, and can be read back without a step in
    // between. The velocity change below ignores the mass and adds its full 1, giving 3 m/s and so
    // 3 m after one second.
    rb->addForce({4, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-5f);
    rb->addForce({1, 0, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-5f);
    steps(50); // one second
    EXPECT_NEAR(o->transform().position().x, 3.0f, 0.01f);
}

TEST_F(PhysicsTest, ContinuousForceAcceleratesByForceOverMass) {
    SceneObject* o = box("Box", {0, 0, 0});
    auto* rb = o->getComponent<RigidBody>();
    rb->useGravity = false;
    rb->mass = 4;
    for (int i = 0; i < 50; ++i) {
        // A force counts for one step only, so it has to be added again before each one. One step
        // gains 8 / 4 * 0.02 = 0.04 m/s, and fifty of them gain 2 m/s. If forces piled up from
        // step to step the result would be far larger.
        rb->addForce({8, 0, 0}); // 2 m/s^2
        steps(1);
    }
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-3f);
}

TEST_F(PhysicsTest, FrozenAxesDoNotMove) {
    SceneObject* o = box("Box", {0, 0, 0});
    auto* rb = o->getComponent<RigidBody>();
    rb->useGravity = false;
    rb->freezePositionX = true;
    rb->freezeRotationY = true;
    // Velocity is given along a frozen and a free axis at once. In 0.4 s the free y axis covers
    // about 0.4 m, which shows that the body is simulated and that x stands still because of the
    // freeze alone.
    rb->setVelocity({3, 1, 0});
    rb->setAngularVelocity({0, 2, 0});
    steps(20);
    Vec3 p = o->transform().position();
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_GT(p.y, 0.3f);
    EXPECT_NEAR(math::angle(o->transform().rotation(), Quat{}), 0.0f, 0.01f);
}

TEST_F(PhysicsTest, DragSlowsAsOneOverOnePlusDragTimesStep) {
    SceneObject* o = box("Box", {0, 0, 0});
    auto* rb = o->getComponent<RigidBody>();
    rb->useGravity = false;
    rb->drag = 5;
    rb->setVelocity({10, 0, 0});
    steps(10);
    // Each step divides the speed by 1 + 5 * 0.02 = 1.1, so ten steps leave 10 / 1.1^10, about
    // 3.86. The tolerance is tight enough to tell this from exponential decay, which would give 10
    // * e^-1, about 3.68.
    float expected = 10.0f * std::pow(1.0f / (1.0f + 5 * 0.02f), 10.0f);
    EXPECT_NEAR(rb->velocity().x, expected, 0.05f);
}

TEST_F(PhysicsTest, ContactBeginStayEndReachBothSidesInOrder) {
    std::vector<std::string> log;
    SceneObject* g = ground();
    record(g, log, "g");
    // The ball starts with a gap of 0.1 m below it and needs about seven steps to close it. That
    // leaves a little over twenty of the thirty steps for stays, which is what the lower bound
    // further down relies on.
    SceneObject* b = ball("Ball", {0, 0.6f, 0}, 0.5f, false);
    record(b, log, "b");
    steps(30);
    EXPECT_EQ(count(log, "b:begin Ground"), 1);
    EXPECT_EQ(count(log, "g:begin Ball"), 1);
    // The ground was created first, so it is told first.
    auto first = std::find(log.begin(), log.end(), "g:begin Ball");
    ASSERT_NE(first, log.end());
    EXPECT_EQ(*(first + 1), "b:begin Ground");
    int stays = count(log, "b:cstay Ground");
    EXPECT_GT(stays, 20);
    EXPECT_EQ(stays, count(log, "g:cstay Ball"));
    // Here rb is the recorder, not the rigid body. Its last collision is the one the ball
    // received, so the normal and the other collider are seen from the ball's side.
    Recorder* rb = b->getComponent<Recorder>();
    ASSERT_FALSE(rb->last.contacts.empty());
    EXPECT_GT(rb->last.contacts[0].normal.y, 0.9f); // from the ground towards the ball
    EXPECT_EQ(rb->last.collider, g->getComponent<Collider>());
    // Lift it away: exactly one end on each side, then silence.
    b->getComponent<RigidBody>()->useGravity = false;
    b->transform().setPosition({0, 5, 0});
    b->getComponent<RigidBody>()->setVelocity({});
    // Moving the ball sends nothing by itself; the ends come out of the next step. With the log
    // emptied here, a size of two afterwards proves that no further stay or begin slipped in.
    log.clear();
    steps(5);
    EXPECT_EQ(count(log, "b:end Ground"), 1);
    EXPECT_EQ(count(log, "g:end Ball"), 1);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(PhysicsTest, ContactWithAChildColliderNamesTheBodysObject) {
    std::vector<std::string> log;
    SceneObject* g = ground();
    record(g, log, "g");
    SceneObject* body = scene->createObject("Body", Vec3{0, 0.8f, 0}, Quat{});
    body->addComponent<RigidBody>();
    // The position is in world space even though a parent is given: the foot is at 0.3 while the
    // body is at 0.8, so it hangs 0.5 below. With a radius of 0.25 the feet carry the body at 0.25
    // + 0.5 = 0.75.
    SceneObject* foot = scene->createObject("Foot", Vec3{0.5f, 0.3f, 0}, Quat{}, &body->transform());
    foot->addComponent<SphereCollider>()->radius = 0.25f;
    SceneObject* foot2 = scene->createObject("Foot2", Vec3{-0.5f, 0.3f, 0}, Quat{}, &body->transform());
    foot2->addComponent<SphereCollider>()->radius = 0.25f;
    steps(100);
    // One touching pair per foot, named after the body; a rocking body may lift a foot
    // for a step, but every begin is matched by an end until both rest.
    EXPECT_GE(count(log, "g:begin Body"), 2);
    // Begins minus ends is the number of contacts still open, so the check holds however often a
    // foot bounced before settling.
    EXPECT_EQ(count(log, "g:begin Body") - count(log, "g:end Body"), 2);
    EXPECT_NEAR(body->transform().position().y, 0.75f, 0.03f);
    EXPECT_EQ(foot->getComponent<Collider>()->attachedRigidbody(), body->getComponent<RigidBody>());
}

TEST_F(PhysicsTest, TwoStaticOrKinematicObjectsMakeNoContacts) {
    std::vector<std::string> log;
    SceneObject* g = ground();
    record(g, log, "g");
    // The box reaches 0.2 m into the ground from the start, so the shapes do overlap. The silence
    // comes from neither side being dynamic, not from a gap between them.
    SceneObject* k = box("Kin", {0, 0.3f, 0}, true);
    record(k, log, "k");
    steps(10);
    EXPECT_TRUE(log.empty());
}

TEST_F(PhysicsTest, LayersThatDoNotCollideFallThrough) {
    SceneObject* g = ground();
    g->setLayer(3);
    SceneObject* a = box("A", {-2, 1, 0});
    a->setLayer(5);
    SceneObject* b = box("B", {2, 1, 0});
    b->setLayer(4);
    // The table is symmetric: the pair is set as (3, 5) and read back as (5, 3).
    Physics::setLayerCollision(3, 5, false);
    EXPECT_FALSE(Physics::getLayerCollision(5, 3));
    EXPECT_TRUE(Physics::getLayerCollision(3, 4));
    // In 1.2 s a free fall covers about 7 m, so box A ends far below the ground, while box B has
    // only 0.5 m to drop before it lands.
    steps(60);
    EXPECT_LT(a->transform().position().y, -2.0f);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.05f);
    // Turned back on at run time, the next box lands.
    Physics::setLayerCollision(3, 5, true);
    SceneObject* c = box("C", {0, 1, 3});
    c->setLayer(5);
    steps(60);
    EXPECT_NEAR(c->transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, BadLayerIsOneErrorAndChangesNothing) {
    LogCapture cap;
    // Both layer numbers are bad, yet the call as a whole logs a single error.
    Physics::setLayerCollision(-1, 40, false);
    EXPECT_EQ(cap.count(LogLevel::Error), 1);
    EXPECT_TRUE(Physics::getLayerCollision(0, 0));
}

// ---- volumes ---------------------------------------------------------------------------

struct VolumeCase {
    float x;        // centre of a 0.5-radius ball; the volume is a unit box at the origin
    bool inside;
};

TEST_F(PhysicsTest, VolumeEnterAndExitFollowTheShapesNotTheirBounds) {
    std::vector<std::string> log;
    SceneObject* vol = scene->createObject("Volume", Vec3{}, Quat{});
    vol->addComponent<BoxCollider>()->isTrigger = true;
    record(vol, log, "v");
    // A ball coming at the box's corner diagonally: bounds overlap well before the shapes.
    SceneObject* b = ball("Orb", {5, 5, 0}, 0.5f, true);
    steps(2);
    // The ball touches the box at |x| = 0.5 + 0.5 = 1, and the cases lie 0.02 to either side of
    // that. Their order matters, because each one starts from the state the previous one left:
    // out, in, still in, out, in from the far side, out.
    const VolumeCase cases[] = {
        {1.02f, false}, {0.98f, true}, {0.6f, true}, {1.02f, false}, {-0.98f, true}, {-1.02f, false},
    };
    bool inside = false;
    for (const VolumeCase& c : cases) {
        log.clear();
        b->transform().setPosition({c.x, 0, 0});
        steps(1);
        // The event follows from the state before and after the move: out to in is an enter, in to
        // in a stay, in to out an exit, and out to out must be silent.
        std::string want = c.inside ? (inside ? "v:stay Orb" : "v:enter Orb") : (inside ? "v:exit Orb" : "");
        if (want.empty()) {
            EXPECT_TRUE(log.empty()) << "x " << c.x;
        } else {
            EXPECT_EQ(count(log, want), 1) << "x " << c.x << " wants " << want;
        }
        inside = c.inside;
    }
    // Corner: along the diagonal the bounds overlap at d < 1.5 but the sphere only
    // touches the box corner at d < 0.5 + sqrt(0.5).
    log.clear();
    // At 0.9 the ball's bounds begin at 0.4 on both axes and so reach into the box, which ends at
    // 0.5. A test of bounds alone would report an enter here.
    b->transform().setPosition({0.5f + 0.40f, 0.5f + 0.40f, 0}); // corner distance 0.566 > 0.5
    steps(1);
    EXPECT_TRUE(log.empty() || count(log, "v:exit Orb") == 1);
    log.clear();
    steps(1);
    EXPECT_TRUE(log.empty());
    b->transform().setPosition({0.5f + 0.3f, 0.5f + 0.3f, 0}); // 0.424 < 0.5
    steps(1);
    EXPECT_EQ(count(log, "v:enter Orb"), 1);
}

TEST_F(PhysicsTest, VolumeTellsBothSidesAndExitsComeBeforeEntersInAStep) {
    std::vector<std::string> log;
    SceneObject* vol = scene->createObject("Ring", Vec3{}, Quat{});
    vol->addComponent<SphereCollider>()->isTrigger = true;
    record(vol, log, "r");
    SceneObject* a = ball("A", {0, 0, 0}, 0.2f, true);
    record(a, log, "a");
    SceneObject* b = ball("B", {0, 5, 0}, 0.2f, true);
    steps(1);
    EXPECT_EQ(count(log, "r:enter A"), 1);
    EXPECT_EQ(count(log, "a:enter Ring"), 1);
    log.clear();
    a->transform().setPosition({0, -5, 0});
    b->transform().setPosition({0, 0, 0});
    // One ball leaves and the other arrives within this single step. The exit reaches both sides
    // before the enter is sent, so a listener that tracks a single occupant never sees two at
    // once.
    steps(1);
    // An assertion that stops the test, because the lines below index into the log.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "r:exit A");
    EXPECT_EQ(log[1], "a:exit Ring");
    EXPECT_EQ(log[2], "r:enter B");
}

TEST_F(PhysicsTest, DeactivatedObjectLeavesTheVolumeOnTheNextStep) {
    std::vector<std::string> log;
    SceneObject* vol = scene->createObject("Ring", Vec3{}, Quat{});
    vol->addComponent<BoxCollider>()->isTrigger = true;
    record(vol, log, "r");
    SceneObject* a = ball("A", {0, 0, 0}, 0.2f, true);
    steps(3);
    log.clear();
    // The object is switched off but still exists, so the exit can name it. Switching it back on
    // counts as a fresh arrival and gives an enter, not a stay.
    a->setActive(false);
    steps(1);
    EXPECT_EQ(log, std::vector<std::string>{"r:exit A"});
    log.clear();
    a->setActive(true);
    steps(1);
    EXPECT_EQ(log, std::vector<std::string>{"r:enter A"});
    // Destroyed: freed at the end of the frame, so no exit can name it; nothing crashes.
    log.clear();
    scene->destroy(a);
    steps(3);
    EXPECT_EQ(count(log, "r:enter A"), 0);
}

TEST_F(PhysicsTest, StaticVolumeAndStaticColliderDoNotMeet) {
    std::vector<std::string> log;
    SceneObject* vol = scene->createObject("Vol", Vec3{}, Quat{});
    vol->addComponent<BoxCollider>()->isTrigger = true;
    record(vol, log, "v");
    // The wall lies right on top of the volume, but neither has a body. A pair is reported only if
    // at least one side has one; in the tests with a ball, the ball supplies it.
    scene->createObject("Wall", Vec3{}, Quat{})->addComponent<BoxCollider>();
    steps(3);
    EXPECT_TRUE(log.empty());
}

TEST_F(PhysicsTest, DynamicBodyFallsThroughAVolumeAndIsToldOnce) {
    std::vector<std::string> log;
    SceneObject* vol = scene->createObject("Vol", Vec3{0, 0, 0}, Quat{});
    vol->addComponent<BoxCollider>()->isTrigger = true;
    record(vol, log, "v");
    ball("Drop", {0, 3, 0}, 0.25f, false);
    // The ball overlaps the volume while its centre is between 0.75 and -0.75. It gets there after
    // about 34 steps and is out after about 44, so 80 steps cover the whole passage with several
    // stays in the middle.
    steps(80);
    EXPECT_EQ(count(log, "v:enter Drop"), 1);
    EXPECT_EQ(count(log, "v:exit Drop"), 1);
    EXPECT_GE(count(log, "v:stay Drop"), 1);
}

TEST_F(PhysicsTest, VolumeOnABodyFollowsIt) {
    std::vector<std::string> log;
    SceneObject* sensor = scene->createObject("Sensor", Vec3{0, 0, 0}, Quat{});
    auto* rb = sensor->addComponent<RigidBody>();
    rb->useGravity = false;
    sensor->addComponent<SphereCollider>()->isTrigger = true;
    record(sensor, log, "s");
    scene->createObject("Post", Vec3{3, 0, 0}, Quat{})->addComponent<BoxCollider>();
    // At 5 m/s for 1.2 s the sensor travels 6 m, straight through the post at x = 3. Arriving at
    // the full distance shows that a volume detects the post without being slowed by it.
    rb->setVelocity({5, 0, 0});
    steps(60);
    EXPECT_EQ(count(log, "s:enter Post"), 1);
    EXPECT_EQ(count(log, "s:exit Post"), 1);
    EXPECT_NEAR(sensor->transform().position().x, 6.0f, 0.01f); // no contact response
}

// ---- kinematic motion ------------------------------------------------------------------

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformWithoutPushing) {
    ground();
    SceneObject* crate = box("Crate", {0, 0.5f, 0});
    steps(30);
    SceneObject* k = box("Kin", {5, 0.5f, 0}, true);
    steps(2);
    // Writing to the transform must not give the body a speed. Taken as motion, this jump of about
    // 5.8 m in one step would be some 290 m/s, and the crate could be struck by it.
    k->transform().setPosition({0, 0.5f, 3}); // a teleport beside the crate
    steps(2);
    EXPECT_NEAR(k->getComponent<RigidBody>()->position().z, 3.0f, 1e-5f);
    EXPECT_NEAR(crate->transform().position().z, 0.0f, 0.01f);
    EXPECT_LT(crate->getComponent<RigidBody>()->velocity().length(), 0.1f);
}

TEST_F(PhysicsTest, KinematicMovePositionSweepsAndPushes) {
    ground();
    SceneObject* crate = box("Crate", {0, 0.5f, 0});
    SceneObject* k = box("Kin", {-2, 0.5f, 0}, true);
    auto* kb = k->getComponent<RigidBody>();
    steps(20);
    for (int i = 0; i < 50; ++i) {
        // Unlike a write to the transform, this moves the body through the space between, with a
        // speed that contacts can feel. The target is built from the position the last step
        // reached, so each step advances by 0.04 m and fifty of them by 2 m.
        kb->movePosition(kb->position() + Vec3{0.04f, 0, 0}); // 2 m/s
        steps(1);
    }
    EXPECT_NEAR(k->transform().position().x, 0.0f, 1e-4f);
    // The pusher ends at x = 0 with its front face at 0.5, so a crate half a unit deep must have
    // its centre near 1. The bound leaves room for a slight overlap.
    EXPECT_GT(crate->transform().position().x, 0.9f); // pushed ahead
    // movePosition on a dynamic body teleports it at the next step.
    crate->getComponent<RigidBody>()->movePosition({0, 3, 7});
    steps(1);
    EXPECT_NEAR(crate->transform().position().z, 7.0f, 0.01f);
}

TEST_F(PhysicsTest, DynamicBodyMovedByCodeTeleportsAndKeepsVelocity) {
    SceneObject* o = box("Box", {0, 0, 0});
    auto* rb = o->getComponent<RigidBody>();
    rb->useGravity = false;
    rb->setVelocity({1, 0, 0});
    steps(5);
    o->transform().setPosition({10, 0, 0});
    steps(1);
    // The new position is taken over first, then the step adds 1 m/s * 0.02 s. Had the simulation
    // overwritten the move with its own pose, x would be 0.12.
    EXPECT_NEAR(o->transform().position().x, 10.02f, 1e-3f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, InterpolationBlendsBetweenTheLastTwoSteps) {
    SceneObject* o = box("Box", {0, 0, 0});
    auto* rb = o->getComponent<RigidBody>();
    rb->useGravity = false;
    rb->interpolate = true;
    rb->setVelocity({1, 0, 0});
    steps(4); // x = 0.08 after four steps
    // A 0.03 s frame: one step (x 0.10) with half a step left over.
    engine->frame(0.03, 0);
    EXPECT_NEAR(Time::physicsAlpha(), 0.5f, 1e-3f);
    EXPECT_NEAR(o->transform().position().x, 0.09f, 1e-4f);
    // The blend is for display only: the transform shows the halfway point between 0.08 and 0.10,
    // while the body keeps the pose of the last step.
    EXPECT_NEAR(rb->position().x, 0.10f, 1e-4f);
    rb->interpolate = false;
    engine->frame(0.03, 0); // 0.06 s accumulated: two more steps
    // Seven steps at 0.02 m each make 0.14. The blended 0.09 left in the transform must not be
    // taken for a move made by code; if it were, the body would restart from there and end at
    // 0.13.
    EXPECT_NEAR(o->transform().position().x, 0.14f, 1e-4f);
}

TEST_F(PhysicsTest, ConcaveMeshGroundHoldsABall) {
    SceneObject* g = scene->createObject("Floor", Vec3{}, Quat{});
    // The mesh field holds a pointer to a mutable mesh while the primitive is handed out as const,
    // hence the cast. No body is attached, so the triangles can be used as they are.
    g->addComponent<MeshCollider>()->mesh =
        std::const_pointer_cast<Mesh>(Mesh::primitive(PrimitiveKind::Plane));
    SceneObject* b = ball("Ball", {1, 1, 1}, 0.5f, false);
    steps(100);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, CapsuleStandsOnItsEnd) {
    ground();
    SceneObject* o = scene->createObject("Capsule", Vec3{0, 1.5f, 0}, Quat{});
    auto* c = o->addComponent<CapsuleCollider>();
    c->radius = 0.25f;
    // The height includes both round ends, so the centre rests at 2 / 2 = 1. If the caps came on
    // top of it, the centre would rest at 1.25.
    c->height = 2;
    // Rotation about x and z is frozen because a capsule balanced on its round end could tip over,
    // and the height check would then fail.
    o->addComponent<RigidBody>()->freezeRotationX = true;
    o->getComponent<RigidBody>()->freezeRotationZ = true;
    steps(100);
    EXPECT_NEAR(o->transform().position().y, 1.0f, 0.03f);
}

TEST_F(PhysicsTest, ScaledStaticColliderGrowsAtTheNextStep) {
    std::vector<std::string> log;
    SceneObject* vol = scene->createObject("Vol", Vec3{}, Quat{});
    vol->addComponent<BoxCollider>()->isTrigger = true;
    record(vol, log, "v");
    // The ball's near side is at 0.7: outside the box's half width of 0.5, but inside the 1.0 it
    // has once scaled by two. Only the scale changes between the two checks.
    ball("Orb", {0.9f, 0, 0}, 0.2f, true);
    steps(2);
    EXPECT_TRUE(log.empty());
    vol->transform().setLocalScale({2, 2, 2});
    steps(1);
    EXPECT_EQ(count(log, "v:enter Orb"), 1);
}

TEST_F(PhysicsTest, SceneChangeDropsTheWorld) {
    box("Box", {0, 0, 0});
    steps(2);
    engine->setScene(std::make_unique<Scene>("next"));
    steps(2);
    // The ray passes through the place where the old scene's box was, so a hit would mean that its
    // body outlived the scene.
    EXPECT_FALSE(Physics::castRay({0, 5, 0}, {0, -1, 0}));
}

TEST_F(PhysicsTest, TrianglesGivenInCodeMakeAFloorAndConcaveOnAMovingBodyIsItsHull) {
    SceneObject* floor = scene->createObject("Floor", Vec3{}, Quat{});
    // Two triangles of a 10 x 10 square at y = 0, facing up.
    floor->addComponent<MeshCollider>()->setTriangles({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}}, {0, 1, 2, 0, 2, 3});
    // The rock comes down over the diagonal shared by the floor's two triangles, so it has to rest
    // across the seam without catching on it or falling through.
    SceneObject* rock = scene->createObject("Rock", Vec3{0, 2, 0}, Quat{});
    auto* mc = rock->addComponent<MeshCollider>();
    mc->mesh = std::const_pointer_cast<Mesh>(Mesh::primitive(PrimitiveKind::Cube));
    // The capture must exist before the body is added, since it is the body that makes the concave
    // mesh a problem. The floor's mesh has no body and adds no error to the count.
    LogCapture cap;
    rock->addComponent<RigidBody>();
    steps(100);
    EXPECT_EQ(cap.count(LogLevel::Error), 1); // concave on a moving body: once
    EXPECT_NEAR(rock->transform().position().y, 0.5f, 0.04f);
}

TEST_F(PhysicsTest, CapsuleAlongXLiesOnItsSide) {
    ground();
    SceneObject* o = scene->createObject("Log", Vec3{0, 1, 0}, Quat{});
    auto* c = o->addComponent<CapsuleCollider>();
    c->radius = 0.25f;
    c->height = 3;
    c->direction = 0;
    o->addComponent<RigidBody>();
    steps(100);
    EXPECT_NEAR(o->transform().position().y, 0.25f, 0.03f);
    RaycastHit hit;
    // Lying along x with a height of 3, the capsule reaches from -1.5 to 1.5. The ray at 1.4 meets
    // the curved end cap, and the one at 1.6 passes beside it.
    ASSERT_TRUE(Physics::castRay({1.4f, 5, 0}, {0, -1, 0}, hit)); // near its end cap
    EXPECT_EQ(hit.object, o);
    // The length of 4.9 stops the ray at y = 0.1, just above the ground; a longer ray would hit
    // the ground and the miss would prove nothing.
    EXPECT_FALSE(Physics::castRay({1.6f, 5, 0}, {0, -1, 0}, hit, 4.9f)); // past it
}

TEST_F(PhysicsTest, TurningAColliderIntoAVolumeAtRunTimeTakesEffectNextStep) {
    std::vector<std::string> log;
    SceneObject* wall = scene->createObject("Wall", Vec3{}, Quat{});
    auto* c = wall->addComponent<BoxCollider>();
    record(wall, log, "w");
    SceneObject* k = ball("K", {0, 0, 0}, 0.2f, true);
    steps(2);
    EXPECT_TRUE(log.empty()); // a static wall and a kinematic body make no contact
    c->isTrigger = true;
    steps(1);
    EXPECT_EQ(count(log, "w:enter K"), 1);
    // The shape is rebuilt smaller in the same step in which the ball moves away. The overlap
    // known from before has to survive the rebuild so that it still ends in one exit.
    c->size = {0.1f, 0.1f, 0.1f};
    k->transform().setPosition({0, 1, 0});
    steps(1);
    EXPECT_EQ(count(log, "w:exit K"), 1);
}

TEST_F(PhysicsTest, ForceModesScaleByMassAsNamed) {
    struct Case {
        ForceMode mode;
        float dvAfterOneStep; // mass 2, force 4 along x, 0.02 s step
    } cases[] = {
        {ForceMode::Force, 4.0f / 2 * 0.02f},
        {ForceMode::Acceleration, 4.0f * 0.02f},
        {ForceMode::Impulse, 4.0f / 2},
        {ForceMode::VelocityChange, 4.0f},
    };
    // The expected gains are 0.04, 0.08, 2 and 4 m/s: the first two modes are spread over the
    // step's 0.02 s, and only Force and Impulse divide by the mass.
    for (const Case& c : cases) {
        SceneObject* o = box("Box", {0, 0, 0});
        auto* rb = o->getComponent<RigidBody>();
        rb->useGravity = false;
        rb->mass = 2;
        steps(1);
        rb->addForce({4, 0, 0}, c.mode);
        steps(1);
        EXPECT_NEAR(rb->velocity().x, c.dvAfterOneStep, 1e-4f) << static_cast<int>(c.mode);
        // Every case creates its box at the same spot, so the old one is taken out of the world
        // before the next would overlap it.
        o->setActive(false);
    }
}

TEST_F(PhysicsTest, ReparentedBodyTakesTheCollidersBelowIt) {
    ground();
    SceneObject* parent = scene->createObject("Cart", Vec3{0, 2, 0}, Quat{});
    SceneObject* child = scene->createObject("Wheel", Vec3{0, 2, 0}, Quat{}, &parent->transform());
    child->addComponent<SphereCollider>()->radius = 0.5f;
    steps(1);
    EXPECT_EQ(child->getComponent<Collider>()->attachedRigidbody(), nullptr); // static so far
    // A body added to a parent takes over colliders that were already in the world as static ones.
    // The wheel is at the cart's own position, so the cart comes to rest at the wheel's radius,
    // 0.5.
    auto* rb = parent->addComponent<RigidBody>();
    steps(100);
    EXPECT_EQ(child->getComponent<Collider>()->attachedRigidbody(), rb);
    EXPECT_NEAR(parent->transform().position().y, 0.5f, 0.03f);
    rb->setEnabled(false); // the collider stays behind as a static one
    steps(1);
    EXPECT_EQ(child->getComponent<Collider>()->attachedRigidbody(), nullptr);
    RaycastHit hit;
    ASSERT_TRUE(Physics::castRay({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object, child);
}

TEST_F(PhysicsTest, ContinuousBodiesLandWithoutSinkingAndDoNotTunnel) {
    ground();
    struct Case {
        bool continuous;
        // The box lands at about 5.4 m/s, or 0.11 m per step, so without continuous detection it
        // may be found that deep in the ground. The upper bound also proves that the box came down
        // at all.
        float lowestAtLeast, lowestBelow; // of a box dropped from 2 m (rest height 0.5)
        bool passesThinWall;
    } cases[] = {{false, 0.3f, 0.48f, true}, {true, 0.49f, 1.0f, false}};
    float x = -6;
    for (const Case& c : cases) {
        SceneObject* b = box("Box", {x, 2, 0});
        b->getComponent<RigidBody>()->continuous = c.continuous;
        // Higher than any position the box can take, so the first step always replaces it.
        float lowest = 9;
        for (int i = 0; i < 100; ++i) {
            steps(1);
            lowest = std::min(lowest, b->transform().position().y);
        }
        EXPECT_GE(lowest, c.lowestAtLeast) << c.continuous;
        EXPECT_LT(lowest, c.lowestBelow) << c.continuous;
        // A 0.3 m ball at 60 m/s moves 1.2 m per step; the wall is 0.1 m thick.
        SceneObject* wall = scene->createObject("Wall", Vec3{x, 3, 5}, Quat{});
        wall->addComponent<BoxCollider>()->size = {4, 4, 0.1f};
        SceneObject* shot = ball("Shot", {x, 3, 1}, 0.15f, false);
        auto* rb = shot->getComponent<RigidBody>();
        rb->useGravity = false;
        rb->continuous = c.continuous;
        // Without continuous detection the ball is seen at z = 2.2, 3.4, 4.6 and 5.8. At 4.6 it
        // reaches only to 4.75 and at 5.8 it begins at 5.65, so it never overlaps the wall, which
        // spans 4.95 to 5.05.
        rb->setVelocity({0, 0, 60});
        steps(10);
        EXPECT_EQ(shot->transform().position().z > 5, c.passesThinWall) << c.continuous;
        x += 12;
    }
}

TEST_F(PhysicsTest, ReactivatedBodyStartsAtRest) {
    SceneObject* o = box("Box", {0, 10, 0});
    steps(20);
    EXPECT_LT(o->getComponent<RigidBody>()->velocity().y, -3.0f);
    o->setActive(false);
    o->transform().setPosition({0, 10, 0});
    o->setActive(true);
    // The speed is gone as soon as the object is active again, before any step runs. The step
    // after it adds only its own share of gravity, about -0.196 m/s, instead of continuing the
    // earlier fall.
    EXPECT_EQ(o->getComponent<RigidBody>()->velocity(), Vec3{});
    steps(1);
    EXPECT_NEAR(o->getComponent<RigidBody>()->velocity().y, -9.81f * 0.02f, 1e-3f);
}

TEST_F(PhysicsTest, ObjectMovedToAnotherLayerIsFilteredFromTheNextStep) {
    Physics::setLayerCollision(0, 6, false);
    ground();
    SceneObject* b = box("Box", {0, 1, 0});
    steps(40);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.05f);
    // The box is already lying on the ground, so the filter has to release a contact that exists,
    // not just refuse new ones.
    b->setLayer(6);
    steps(40);
    EXPECT_LT(b->transform().position().y, 0.0f);
}

TEST_F(PhysicsTest, KinematicMeshBodyTurnedDynamicFallsAsItsHull) {
    ground();
    SceneObject* o = scene->createObject("Rock", Vec3{0, 3, 0}, Quat{});
    o->addComponent<MeshCollider>()->mesh = std::const_pointer_cast<Mesh>(Mesh::primitive(PrimitiveKind::Cube));
    auto* rb = o->addComponent<RigidBody>();
    rb->isKinematic = true;
    steps(20);
    EXPECT_FLOAT_EQ(o->transform().position().y, 3.0f);
    // The capture starts after the kinematic phase, so it counts only what the switch to dynamic
    // causes.
    LogCapture cap;
    rb->isKinematic = false;
    steps(120);
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.05f);
    EXPECT_EQ(cap.count(LogLevel::Error), 1); // told once that the mesh is used as its hull
}

TEST_F(PhysicsTest, MeshWithoutTrianglesOrWithBadIndicesIsSafe) {
    LogCapture cap;
    SceneObject* empty = scene->createObject("Empty", Vec3{}, Quat{});
    empty->addComponent<MeshCollider>();
    SceneObject* bad = scene->createObject("Bad", Vec3{0, 0, 5}, Quat{});
    // The first triple names a vertex that does not exist and the last index has no partners to
    // form a triple, so no usable triangle is left.
    bad->addComponent<MeshCollider>()->setTriangles({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {0, 1, 7, 2}); // 7: no vertex
    steps(3);
    EXPECT_EQ(cap.count(LogLevel::Error), 1); // the empty one, once
    EXPECT_FALSE(Physics::castRay({0, 0, -5}, {0, 0, 1}, 4.0f));
    // More steps with the same shapes: the error is logged once for the collider, not again on
    // each step.
    steps(3);
    EXPECT_EQ(cap.count(LogLevel::Error), 1);
}

TEST_F(PhysicsTest, SleepingBodyStopsReportingStaysButKeepsItsContact) {
    std::vector<std::string> log;
    ground();
    SceneObject* b = box("Box", {0, 0.5f, 0});
    record(b, log, "b");
    steps(250); // resting long enough to fall asleep
    ASSERT_TRUE(b->getComponent<RigidBody>()->isSleeping());
    log.clear();
    steps(10);
    EXPECT_TRUE(log.empty());
    // Waking resumes the stays, one per step, and sends no new begin, because the contact was kept
    // during sleep and only its reports paused.
    b->getComponent<RigidBody>()->wakeUp();
    steps(2);
    EXPECT_EQ(count(log, "b:cstay Ground"), 2);
    EXPECT_EQ(count(log, "b:begin Ground"), 0);
}

// ---- stacking --------------------------------------------------------------------------

struct StackCase {
    const char* name;
    int boxes;
    float topMass;   // the top box's mass (the others weigh 1)
    float stagger;   // each box set this far off the one below, along x (a leaning tower)
};

TEST_F(PhysicsTest, TowersStandStillAndFallAsleep) {
    // The cases strain the solver in different ways: many contacts in a chain, a mass ratio of ten
    // to one pressing on light boxes, and an offset load. The leaning tower can stand because the
    // five boxes above the lowest have their common centre 0.3 to the side, still within its half
    // width of 0.5.
    const StackCase cases[] = {
        {"straight", 10, 1, 0},
        {"heavy top", 6, 10, 0},
        {"leaning", 6, 1, 0.1f},
    };
    // Side by side on one ground, far enough apart not to touch.
    ground();
    std::vector<std::vector<SceneObject*>> towers;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const StackCase& c = cases[k];
        float z = -4.0f + 4.0f * static_cast<float>(k);
        towers.emplace_back();
        for (int i = 0; i < c.boxes; ++i) {
            // The boxes are created exactly touching, each centre one unit above the last, so the
            // tower is not disturbed by a drop at the start.
            SceneObject* b = box("Box" + std::to_string(i), {c.stagger * static_cast<float>(i), 0.5f + static_cast<float>(i), z});
            if (i == c.boxes - 1) b->getComponent<RigidBody>()->mass = c.topMass;
            towers.back().push_back(b);
        }
    }
    steps(250);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const StackCase& c = cases[k];
        SCOPED_TRACE(c.name);
        float z = -4.0f + 4.0f * static_cast<float>(k);
        for (int i = 0; i < c.boxes; ++i) {
            SceneObject* b = towers[k][static_cast<size_t>(i)];
            Vec3 p = b->transform().position();
            // A tall tower sways a little while it settles (its top by some 7 cm for ten
            // boxes), then sleeps where it stands.
            EXPECT_NEAR(p.x, c.stagger * static_cast<float>(i), 0.1f) << "box " << i;
            EXPECT_NEAR(p.z, z, 0.1f) << "box " << i;
            // Resting boxes sit a little into each other (the solver's slop), never more.
            EXPECT_NEAR(p.y, 0.5f + static_cast<float>(i), 0.03f) << "box " << i;
            EXPECT_LT(math::angle(b->transform().rotation(), Quat{}), 1.0f) << "box " << i;
            EXPECT_TRUE(b->getComponent<RigidBody>()->isSleeping()) << "box " << i;
        }
    }
}

TEST_F(PhysicsTest, PyramidOfBoxesStands) {
    ground();
    std::vector<std::pair<SceneObject*, Vec3>> boxes;
    const int base = 6;
    // Each row has one box fewer and is centred on x = 0. The bottom row runs from -2.625 to 2.625
    // in steps of 1.05 and the next from -2.1 to 2.1, so an upper box is 0.525 to the side of the
    // two that carry it.
    for (int row = 0; row < base; ++row)
        for (int i = 0; i < base - row; ++i) {
            // 5 cm gaps in a row; each box rests on two below.
            Vec3 at{(static_cast<float>(i) - static_cast<float>(base - row - 1) * 0.5f) * 1.05f,
                    0.5f + static_cast<float>(row), 0};
            boxes.emplace_back(box("B", at), at);
        }
    steps(300);
    for (auto& [o, at] : boxes) {
        Vec3 p = o->transform().position();
        EXPECT_NEAR(p.x, at.x, 0.02f);
        EXPECT_NEAR(p.y, at.y, 0.04f);
        EXPECT_NEAR(p.z, 0.0f, 0.02f);
    }
}

TEST_F(PhysicsTest, HeapDroppedInAPitSettlesInsideAndSleeps) {
    ground();
    // The first two walls close the pit along x and the other two along z. They stand at 2 and are
    // 0.5 thick, so their inner faces are at 1.75.
    for (int i = 0; i < 4; ++i) {
        Vec3 at = i < 2 ? Vec3{i == 0 ? -2.0f : 2.0f, 2, 0} : Vec3{0, 2, i == 2 ? -2.0f : 2.0f};
        auto* w = scene->createObject("Wall", at, Quat{})->addComponent<BoxCollider>();
        w->size = i < 2 ? Vec3{0.5f, 4, 4.5f} : Vec3{4.5f, 4, 0.5f};
    }
    std::vector<SceneObject*> heap;
    for (int i = 0; i < 48; ++i) {
        float fi = static_cast<float>(i);
        // Three layers of sixteen boxes in a 4 x 4 grid. Box 21, for example, has column 1, layer
        // 1 and row 1, which puts it at (-0.4, 1.6, -0.4). The tilts also derive from the index,
        // so the heap starts the same way on every run.
        Vec3 at{-1.2f + static_cast<float>(i % 4) * 0.8f, 0.6f + static_cast<float>(i / 16) * 1.0f,
                -1.2f + static_cast<float>((i / 4) % 4) * 0.8f};
        SceneObject* o = scene->createObject("B", at, math::euler(fi * 37, fi * 61, fi * 23));
        o->addComponent<BoxCollider>()->size = {0.6f, 0.6f, 0.6f};
        o->addComponent<RigidBody>();
        heap.push_back(o);
    }
    steps(500);
    int sleeping = 0;
    for (SceneObject* o : heap) {
        Vec3 p = o->transform().position();
        EXPECT_GT(p.y, 0.25f); // none sinks through the floor (0.3 is a box on it)
        // A box lying flat against a wall has its centre 0.3 from the inner face; using 0.29
        // allows it to press in by one centimetre.
        EXPECT_LT(std::fabs(p.x), 1.75f - 0.29f);
        EXPECT_LT(std::fabs(p.z), 1.75f - 0.29f);
        sleeping += o->getComponent<RigidBody>()->isSleeping();
    }
    EXPECT_EQ(sleeping, static_cast<int>(heap.size()));
}

// ---- who is told -----------------------------------------------------------------------

// Each overrides one callback only: the world hands contacts and volumes only to
// components that take them, and one override is enough to be among them.
struct EndsOnly : Behaviour {
    int ends = 0;
    void onContactEnd(const Collision&) override { ++ends; }
};
struct ExitsOnly : Behaviour {
    int exits = 0;
    void onVolumeExit(Collider&) override { ++exits; }
};

TEST_F(PhysicsTest, AComponentWithOneCallbackGetsItAndOthersAreSkipped) {
    // The mask is known at compile time from the overrides a type has. RigidBody overrides neither
    // kind of callback, so it has neither bit.
    static_assert((hookMaskOf<EndsOnly>() & HookContacts) && !(hookMaskOf<EndsOnly>() & HookVolumes));
    static_assert((hookMaskOf<ExitsOnly>() & HookVolumes) && !(hookMaskOf<ExitsOnly>() & HookContacts));
    static_assert(!(hookMaskOf<RigidBody>() & (HookContacts | HookVolumes)));
    ground();
    SceneObject* vol = scene->createObject("Volume", Vec3{5, 3, 0}, Quat{});
    vol->addComponent<BoxCollider>()->isTrigger = true;
    auto* exits = vol->addComponent<ExitsOnly>();
    SceneObject* b = ball("Ball", {0, 0.5f, 0}, 0.5f, false);
    auto* ends = b->addComponent<EndsOnly>();
    steps(10);
    EXPECT_EQ(ends->ends, 0);
    // Up off the ground and into the volume, then out of it.
    auto* rb = b->getComponent<RigidBody>();
    rb->useGravity = false;
    // One move makes two changes: the ground contact ends and the volume is entered. Only the end
    // has a listener here, so the exit count must stay at zero until the ball leaves the volume.
    b->transform().setPosition({5, 3, 0});
    steps(3);
    EXPECT_EQ(ends->ends, 1);
    EXPECT_EQ(exits->exits, 0);
    b->transform().setPosition({5, 8, 0});
    steps(3);
    EXPECT_EQ(exits->exits, 1);
    EXPECT_EQ(ends->ends, 1);
}
