// The steering sample's parts: where the marker may go and how hard the ball is pulled
// (tables of cases), and on a physics world, a ball that rolls after its marker into a
// goal that then moves on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/physics/BoxCollider.h"
#include "host/physics/RigidBody.h"
#include "host/physics/SphereCollider.h"
#include "host/ui/Text.h"
#include "samples/BallSteer.h"
#include "samples/GoalZone.h"
#include "../host/TestWorld.h"

namespace {
// Compares axis by axis, so a failure names the component and, through `what`, the table row. A
// NaN in the result also fails, since no difference with NaN is within the tolerance. EXPECT
// rather than ASSERT lets the remaining rows run.
void expectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}
} // namespace

TEST(BallSteer, TheMarkerStaysOnTheFloorOnTheLeashAndInTheArena) {
    BallSteer s;
    s.leash = 2;
    // With the half sizes below, the floor spans x from -5 to 5 and z from 4 to 12; the second
    // half size is along z.
    s.arenaCentre = {0, 0, 8};
    s.arenaHalfSize = {5, 4};
    s.markerHeight = 0.02f;
    struct Case {
        const char* name;
        Vec3 marker, ball, kept;
    };
    // The leash is measured level, ignoring the ball's height. In the third row the offset (-3,
    // -4) is 5 long and is cut to 2, giving (-1.2, -1.6) and so (-4.2, 6.4). Both wall rows keep
    // the marker within 2 of the ball, so only the wall can move it.
    const Case cases[] = {
        {"near the ball: only put on the floor", {1, 0.7f, 8.5f}, {0, 0.35f, 8}, {1, 0.02f, 8.5f}},
        {"too far ahead: pulled in to the leash", {0, 0, 13}, {0, 0.35f, 8}, {0, 0.02f, 10}},
        {"too far back and left: along the line", {-6, 0, 4}, {-3, 0.35f, 8}, {-4.2f, 0.02f, 6.4f}},
        {"past the east wall", {6.5f, 0, 8}, {4.8f, 0.35f, 8}, {5, 0.02f, 8}},
        {"past the north wall", {0, 0, 13}, {0, 0.35f, 11.5f}, {0, 0.02f, 12}},
        {"not a number: back under the ball", {NAN, 0, 0}, {1, 0.35f, 9}, {1, 0.02f, 9}},
    };
    for (const Case& c : cases) expectNear(s.keepMarker(c.marker, c.ball), c.kept, c.name);
}

TEST(BallSteer, PullsTowardTheMarkerAgainstItsSpeedLevelAndCapped) {
    BallSteer s;
    s.pull = 4;
    s.damping = 2;
    s.maxAcceleration = 10;
    struct Case {
        const char* name;
        Vec3 marker, ball, velocity, a;
    };
    // Expected values are pull times the level offset minus damping times the level velocity: 4 x
    // 1 = 4, and -2 x 1.5 = -3 when braking. In the last row 4 x 10 = 40 is cut to 10.
    const Case cases[] = {
        {"at rest on the marker", {1, 0, 2}, {1, 0.35f, 2}, {}, {}},
        {"a metre to the right", {2, 0, 2}, {1, 0.35f, 2}, {}, {4, 0, 0}},
        {"rolling away: braked", {1, 0, 2}, {1, 0.35f, 2}, {0, 0, 1.5f}, {0, 0, -3}},
        {"falling: no vertical pull", {1, 0, 3}, {1, 2, 2}, {0, -5, 0}, {0, 0, 4}},
        {"far away: capped", {1, 0, 12}, {1, 0.35f, 2}, {}, {0, 0, 10}},
    };
    for (const Case& c : cases) expectNear(s.acceleration(c.marker, c.ball, c.velocity), c.a, c.name);
}

TEST(BallSteer, TheBallRollsAfterItsMarkerIntoTheGoalWhichMovesOn) {
    coretest::TestWorld w;
    w.withPhysics();
    SceneObject* floor = w.object("Floor");
    floor->transform().setPosition({0, -0.5f, 0});
    floor->transform().setLocalScale({40, 1, 40});
    floor->addComponent<BoxCollider>();
    SceneObject* ball = w.object("Ball");
    ball->transform().setPosition({0, 0.35f, 0});
    ball->transform().setLocalScale({0.7f, 0.7f, 0.7f});
    ball->addComponent<SphereCollider>();
    ball->addComponent<RigidBody>();
    SceneObject* marker = w.object("Marker");
    // Level with the goal in x and z, so a ball that follows its marker must enter the goal.
    marker->transform().setPosition({0, 0, 2});
    auto* steer = ball->addComponent<BallSteer>();
    steer->target = &marker->transform();
    steer->arenaHalfSize = {10, 10};
    SceneObject* goal = w.object("Goal");
    goal->transform().setPosition({0, 0.5f, 2});
    // A trigger lets the ball roll in instead of bouncing off.
    goal->addComponent<BoxCollider>()->isTrigger = true;
    SceneObject* next = w.object("Next Spot");
    // Well off the ball's path, so the moved goal is not reached a second time.
    next->transform().setPosition({5, 0.5f, -3});
    SceneObject* panel = w.object("Panel");
    Text* text = panel->addComponent<Text>();
    auto* zone = goal->addComponent<GoalZone>();
    zone->ball = &ball->transform();
    zone->spots.emplace_back(&next->transform());
    zone->text = text;
    std::vector<int> reached;
    GoalZone::OnGoalReached.subscribe(&reached, [&](const std::string&, int n, float) { reached.push_back(n); });
    w.start();
    w.frames(150);
    // The handler holds a reference to the local vector, so it must go before the vector does.
    GoalZone::OnGoalReached.unsubscribe(&reached);
    EXPECT_EQ(reached, (std::vector<int>{1}));
    expectNear(goal->transform().position(), {5, 0.5f, -3}, "the goal moved to the next spot");
    // The marker stayed at z = 2 when the goal left, so the ball should too.
    EXPECT_NEAR(ball->transform().position().z, 2, 0.3f) << "the ball settles on its marker";
    EXPECT_NE(text->text.find("goals: 1"), std::string::npos) << text->text;
    EXPECT_TRUE(w.log.contains("goal 1 in "));
}
