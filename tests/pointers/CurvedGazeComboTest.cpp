// The curved laser, the gaze pointer, the combo pointer and the pointer switch.
#include <gtest/gtest.h>

#include "PointerWorld.h"
#include "input/TactoHelper.h"
#include "input/TactoUtilities.h"
#include "pointers/StandardComboPointer.h"
#include "pointers/StandardCurvedLaserPointer.h"
#include "pointers/StandardGazePointer.h"
#include "pointers/pointerSwitch.h"

using TC = TactoConstants;
using V = std::vector<std::string>;

namespace {
// Builds a curved laser that tests colliders on all layers and has a reticle, but does not start
// it. A test can still change fields such as UIRaycast on the returned pointer before it calls
// w.begin().
StandardCurvedLaserPointer* curved(PointerWorld& w, int segments = 20) {
    auto* c = w.add<StandardCurvedLaserPointer>("Curve");
    c->segmentsCount = segments;
    c->colliderRaycast = true;
    c->layersToCheck = Physics::kAllLayers;
    c->reticle = w.reticle();
    return c;
}
} // namespace

TEST(CurvedLaser, OpenSpaceCurveHasAllPointsAndAHiddenReticleAtItsEnd) {
    PointerWorld w;
    auto* c = curved(w);
    w.begin();
    // The second argument is the controller's position. It is a hair off the origin because
    // ComboPointer's cases below treat a controller at exactly (0, 0, 0) as having no position.
    w.point({0, 0, 0}, {0, 0, 0.0001f});
    LineRenderer* line = c->line.get();
    // 20 points bound 19 segments, which is where the 19 in the chord formula comes from.
    ASSERT_EQ(line->positionCount(), 20);
    const Vec3 P = line->position(0);
    // Chord of n unit segments, each turned by a further angle a: sin(n * a / 2) / sin(a / 2).
    // Here n = 19 and a = 5 degrees, so sin(47.5) / sin(2.5) = 0.737 / 0.0436, about 16.9.
    const float chord = std::sin(19 * 2.5f * math::DEG2RAD) / std::sin(2.5f * math::DEG2RAD);
    // With nothing hit, the pointer's reticleDistance is the straight distance from the first
    // point to the last, not the 19 m measured along the curve.
    EXPECT_NEAR(c->reticleDistance, chord, 1e-3);
    EXPECT_NEAR(chord, 16.9f, 0.05f);
    EXPECT_NEAR(math::distance(line->position(19), P), chord, 1e-3);
    // The segments drop from 0 to 90 degrees in steps of 5, so their sum points 45 degrees down.
    // That makes the drop as large as the way forward.
    Vec3 last = line->position(19) - P;
    EXPECT_NEAR(last.z, -last.y, 1e-3) << "as far ahead as below";
    EXPECT_FALSE(c->reticle->isActive());
    // Although hidden, the reticle is still moved to the end of the curve at its unscaled base
    // size.
    EXPECT_TRUE(Near(c->reticle->transform().position(), line->position(19), 1e-3f));
    EXPECT_TRUE(Near(c->reticle->transform().localScale(), {0.1f, 0.1f, 0.1f}));
}

TEST(CurvedLaser, FirstSegmentThatHitsEndsTheCurve) {
    struct Case {
        const char* name;
        bool wall, floor;
        int points;     // of the line
        float endY, endZ; // where it ends (NAN: not checked)
    };
    // Forward reach after 4 segments is 1 + 0.996 + 0.985 + 0.966 = 3.95 m and after 5 it is 4.89,
    // so a wall at 4.4 is met on the 5th. The drop is 1.78 m after 7 segments and 2.36 after 8, so
    // a floor at -2 is met on the 8th. The line has one point more than the segment that hit.
    const Case cases[] = {
        {"a wall 4.4 m ahead: hit on the 5th segment", true, false, 6, NAN, 4.4f},
        {"the floor 2 m below: hit on the 8th segment", false, true, 9, -2.0f, NAN},
        {"wall and floor: only the first hit counts", true, true, 6, NAN, 4.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerWorld w;
        auto* p = curved(w);
        // Centre 4.9 and depth 1 put the near face at z = 4.4. The floor below, with centre -2.5
        // and height 1, has its top at y = -2.
        if (c.wall) w.box("Wall", {0, 0, 4.9f}, {6, 4, 1});
        if (c.floor) w.box("Floor", {0, -2.5f, 0}, {40, 1, 40});
        w.begin();
        w.point({0, 0, 0}, {0, 0, 0.0001f});
        LineRenderer* line = p->line.get();
        ASSERT_EQ(line->positionCount(), c.points);
        Vec3 e = line->position(c.points - 1);
        // A comparison with NAN is false whatever the other value, so EXPECT_NEAR would fail on
        // it. The unchecked coordinate has to be skipped.
        if (!std::isnan(c.endY)) {
            EXPECT_NEAR(e.y, c.endY, 1e-3);
        }
        if (!std::isnan(c.endZ)) {
            EXPECT_NEAR(e.z, c.endZ, 1e-3);
        }
        EXPECT_TRUE(Near(p->end, e));
        EXPECT_TRUE(p->reticle->isActive());
        float d = math::distance(e, line->position(0));
        // A reticle on a hit shrinks with the square root of the distance, relative to the full
        // curve's chord. For the wall, d is about 4.45, so the scale is 0.1 * 0.6 * sqrt(4.45 /
        // 16.9), about 0.031.
        EXPECT_NEAR(p->reticle->transform().localScale().x, 0.1f * 0.6f * std::sqrt(d / p->reticleDistance), 1e-4);
        EXPECT_EQ(w.journal.count(c.wall ? "Wall.HoverEnter" : "Floor.HoverEnter"), 1);
        // Matters in the third case: a curve that went on past the wall would reach the floor on
        // its 8th segment and raise a Floor event.
        EXPECT_EQ(w.journal.count(c.wall ? "Floor." : "Wall."), 0);
    }
}

TEST(CurvedLaser, SegmentCountsOfOneAndBelow) {
    for (int n : {1, 0, -3}) {
        SCOPED_TRACE(n);
        PointerWorld w;
        auto* p = curved(w, n);
        // The near face is at 0.25 m, so a single segment of 1 m would hit it. An empty journal
        // therefore shows that no segment was cast.
        w.box("Wall", {0, 0, 0.5f}, {4, 4, 0.5f});
        w.begin();
        w.point({0, 0, 0}, {0, 0, 0.0001f});
        // A second motion event, so that the log count below shows the complaint is made once and
        // not with each motion.
        w.point({0, 0, 0}, {0, 0, 0.0001f});
        EXPECT_EQ(p->line->positionCount(), 1) << "the single point P";
        EXPECT_TRUE(w.journal.lines.empty()) << "never hits anything";
        EXPECT_EQ(p->reticleDistance, 0.0f);
        // A count of 1 is accepted silently, while 0 and -3 are reported and then behave like 1.
        EXPECT_EQ(w.log.count("segmentsCount is"), n < 1 ? 1 : 0);
    }
}

TEST(CurvedLaser, TurnOffAndOnSwitchFlagsAndTheReticle) {
    PointerWorld w;
    auto* p = curved(w);
    w.box("Floor", {0, -2.5f, 0}, {40, 1, 40});
    w.begin();
    // The curve has to hit the floor first: in open space the reticle is hidden anyway, and the
    // checks below would prove nothing.
    w.point({0, 0, 0});
    ASSERT_TRUE(p->reticle->isActive());
    p->TurnOffLaserAndReticle();
    EXPECT_FALSE(p->reticle->isActive()) << "the reticle goes at once";
    EXPECT_TRUE(p->line->enabled()) << "the line goes with the next motion event";
    w.point({0, 0, 0});
    EXPECT_FALSE(p->line->enabled());
    EXPECT_FALSE(p->reticle->isActive());
    // As with switching off, the reticle reacts within the call, while the line waits for the next
    // motion event.
    p->TurnOnLaserAndReticle();
    EXPECT_TRUE(p->reticle->isActive());
    w.point({0, 0, 0});
    EXPECT_TRUE(p->line->enabled());

    // With the object inactive, TurnOffLaserAndReticle() clears both flags but leaves the reticle
    // as it was, which is still shown from the step before.
    p->object().setActive(false);
    p->TurnOffLaserAndReticle();
    EXPECT_TRUE(p->reticle->isActive()) << "inactive pointer: only the flags change";
    EXPECT_FALSE(p->showLaser);
    EXPECT_FALSE(p->showReticle);
}

TEST(CurvedLaser, UiHitHidesTheReticle) {
    PointerWorld w;
    auto* p = curved(w);
    auto* ui = w.add<FakeUiModule>("UI");
    ui->distance = 3;
    p->UIRaycast = true;
    p->InputModule = ui;
    // The curve would meet this floor about 7 m away and show the reticle there. The UI hit at 3 m
    // is nearer and takes over.
    w.box("Floor", {0, -2.5f, 0}, {40, 1, 40});
    w.begin();
    w.point({0, 0, 0}, {0, 0, 0.0001f});
    EXPECT_FALSE(p->reticle->isActive());
    // The hidden reticle is still placed, at the UI hit.
    EXPECT_NEAR(p->reticle->transform().position().z, 3, 1e-3);
    EXPECT_NEAR(ui->maxDistance, p->reticleDistance, 1e-6) << "the UI ray is as long as the curve's chord";
}

// ---- gaze -----------------------------------------------------------------------------

namespace {
// The component sits on the head object itself, so a test aims the gaze by turning g->transform(),
// with no controller motion involved.
StandardGazePointer* gaze(PointerWorld& w) {
    SceneObject* head = w.object("Head");
    auto* g = head->addComponent<StandardGazePointer>();
    g->colliderRaycast = true;
    g->layersToCheck = Physics::kAllLayers;
    g->reticle = w.reticle();
    return g;
}
} // namespace

TEST(GazePointer, ReticleAtTheGazeOrRestingAhead) {
    PointerWorld w;
    auto* g = gaze(w);
    w.box("A", {0, 0, 3}, {1, 1, 1});
    // No w.point() is needed: the gaze has already placed its reticle once begin() returns.
    w.begin();
    EXPECT_NEAR(g->reticle->transform().position().z, 2.5f, 1e-3);
    // The near face is at 2.5 m and the resting distance is 5, hence sqrt(2.5 / 5) = 0.707. Times
    // 0.6 that is about 0.42 of the base size 0.1.
    EXPECT_NEAR(g->reticle->transform().localScale().x, 0.1f * 0.6f * std::sqrt(0.5f), 1e-4) << "about 0.42";
    g->transform().setLocalEulerAngles({0, 90, 0});
    w.frame();
    // Looking along +x at nothing, the reticle rests at the full 5 m in its base size. Unlike the
    // curved laser's, it stays visible without a hit.
    EXPECT_TRUE(Near(g->reticle->transform().position(), {5, 0, 0}, 1e-3f));
    EXPECT_TRUE(Near(g->reticle->transform().localScale(), {0.1f, 0.1f, 0.1f}));
    EXPECT_TRUE(g->reticle->isActive());
    EXPECT_EQ(w.journal.lines, (V{"A.HoverExit"}));
}

TEST(GazePointer, TurningFromAToBInOneFrame) {
    PointerWorld w;
    auto* g = gaze(w);
    w.box("A", {-1.5f, 0, 3});
    w.box("B", {1.5f, 0, 3});
    w.begin();
    // atan(1.5 / 3) = 26.565 degrees, so this yaw points at the middle of A and the opposite one
    // at the middle of B.
    g->transform().setLocalEulerAngles({0, -26.565f, 0});
    w.frame();
    w.journal.clear();
    g->transform().setLocalEulerAngles({0, 26.565f, 0});
    w.frame();
    // The order is part of the contract: the old object's exit comes first, then Hover before
    // HoverEnter on the new one, all within a single frame.
    EXPECT_EQ(w.journal.lines, (V{"A.HoverExit", "B.Hover", "B.HoverEnter"}));
    EXPECT_EQ(w.scene().find("B")->getComponent<JournalReceiver>()->lastPointer, &g->transform());
}

TEST(GazePointer, UiVersusColliders) {
    struct Case {
        const char* name;
        float ui, wall, reticleAt;
    };
    // A UI hit must be strictly nearer than the collider to win, so the tie at 2.5 goes to the
    // wall. A wall of 0 means there is none. UI at 6 m lies past the resting distance of 5, so the
    // reticle rests at 5.
    const Case cases[] = {
        {"UI nearer takes the reticle", 1.0f, 2.5f, 1.0f},
        {"a collider as near keeps it", 2.5f, 2.5f, 2.5f},
        {"UI alone", 4.0f, 0, 4.0f},
        {"UI beyond reach", 6.0f, 0, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerWorld w;
        auto* g = gaze(w);
        auto* ui = w.add<FakeUiModule>("UI");
        ui->distance = c.ui;
        g->UIRaycast = true;
        g->InputModule = ui;
        // The box is 1 m deep, so its centre lies half a metre behind the wanted hit distance.
        if (c.wall > 0) w.box("Wall", {0, 0, c.wall + 0.5f}, {4, 4, 1});
        w.begin();
        EXPECT_NEAR(g->reticle->transform().position().z, c.reticleAt, 1e-3);
        EXPECT_GT(ui->rays, 0) << "no controller-position test for the gaze";
    }
}

// ---- combo ----------------------------------------------------------------------------

namespace {
// A combo pointer with its hand and head as separate objects, A straight ahead and B to the left.
// The head is turned away from both, so a hover comes from the hand until a test turns the head.
// Pass start = false to change the setup before calling begin().
struct ComboWorld : PointerWorld {
    StandardComboPointer* combo = nullptr;
    SceneObject* hand = nullptr;
    SceneObject* head = nullptr;
    explicit ComboWorld(bool start = true) {
        head = object("Head");
        hand = object("Hand");
        combo = add<StandardComboPointer>("Combo");
        combo->laserPointer = hand;
        combo->hmd = head;
        combo->colliderRaycast = true;
        combo->layersToCheck = Physics::kAllLayers;
        combo->reticle = reticle();
        box("A", {0, 0, 3});
        box("B", {-3, 0, 0});
        head->transform().setLocalEulerAngles({0, 180, 0}); // looking at nothing
        if (start) begin();
    }
};
} // namespace

TEST(ComboPointer, HandWhileTheControllerIsActiveAndPlacedHeadOtherwise) {
    struct Case {
        const char* name;
        uint32_t controller;
        Vec3 position;
        bool handMode;
    };
    const Case cases[] = {
        {"right controller with a position", HeadsetController::RTrackedRemote, {0, 0, 0.001f}, true},
        {"left controller with a position", HeadsetController::LTrackedRemote, {0.1f, 0, 0}, true},
        {"controller at (0, 0, 0): gaze", HeadsetController::RTrackedRemote, {0, 0, 0}, false},
        {"headset touchpad only: gaze", HeadsetController::Touchpad, {0, 0, 0.001f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComboWorld w(false);
        // Set before begin() so that the mode is settled before the first motion. A later change
        // takes effect one frame late, as OneHoverRecordServesBothModes shows.
        w.controller().activeController = c.controller;
        w.begin();
        w.head->transform().setLocalEulerAngles({0, -90, 0}); // the head looks at B
        w.point({0, 0, 0}, c.position);                        // the hand at A
        // The second motion lets the count of 1 below show that staying on an object does not
        // enter it again.
        w.point({0, 0, 0}, c.position);
        EXPECT_EQ(w.hand->isActive(), c.handMode);
        EXPECT_EQ(w.combo->line->enabled(), c.handMode);
        EXPECT_EQ(w.journal.count(c.handMode ? "A.HoverEnter" : "B.HoverEnter"), 1);
        EXPECT_EQ(w.journal.count(c.handMode ? "B." : "A."), 0);
        auto* r = w.scene().find(c.handMode ? "A" : "B")->getComponent<JournalReceiver>();
        // Receivers are given the transform that does the pointing, the hand's or the head's, and
        // not that of the combo object.
        EXPECT_EQ(r->lastPointer, c.handMode ? &w.hand->transform() : &w.head->transform());
    }
}

TEST(ComboPointer, OneHoverRecordServesBothModes) {
    ComboWorld w;
    w.point({0, 0, 0});
    w.point({0, 0, 0});
    // The first motion raises Hover and then HoverEnter; the second raises Hover alone.
    EXPECT_EQ(w.journal.lines, (V{"A.Hover", "A.HoverEnter", "A.Hover"}));
    w.journal.clear();
    w.controller().activeController = HeadsetController::Touchpad;
    w.frame(); // the device is read in the frame hook: this frame still points by hand
    w.frame();
    // One last Hover by hand, then the exit, raised in gaze mode because the head looks away from
    // A. With a separate record for each mode, A would never be told that the pointer had left.
    EXPECT_EQ(w.journal.lines, (V{"A.Hover", "A.HoverExit"}));
    EXPECT_FALSE(w.hand->isActive()) << "gaze mode switches the laser object off";
}

TEST(ComboPointer, StopLaserHidesLineAndReticleButKeepsTheHandActive) {
    ComboWorld w;
    w.point({0, 0, 0});
    w.combo->stopLaser();
    w.point({0, 0, 0});
    // Here stopLaser() differs from gaze mode, which deactivates the hand object.
    EXPECT_TRUE(w.hand->isActive());
    EXPECT_FALSE(w.combo->line->enabled());
    EXPECT_FALSE(w.combo->reticle->isActive());
    w.combo->startLaser();
    w.point({0, 0, 0});
    EXPECT_TRUE(w.combo->line->enabled());
    EXPECT_TRUE(w.combo->reticle->isActive());
}

TEST(ComboPointer, MotionBeforeItsFirstFrameDoesNothing) {
    ComboWorld w(false);
    // Inactive before begin(), so the pointer's own set-up has not run when the click handler
    // switches it on.
    w.combo->object().setActive(false);
    // Switched on from a button handler: its motion handler is subscribed before the
    // hub raises this frame's motion, and its first frame has not run yet.
    w.begin();
    TactoHelper::On_ClickStart.subscribe(&w, [&](ButtonClick&) { w.combo->object().setActive(true); });
    // The click is raised during the next w.point(), which therefore both activates the pointer
    // and sends it a motion before it is set up.
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    w.point({0, 0, 0});
    EXPECT_TRUE(w.journal.lines.empty());
    EXPECT_EQ(w.log.count(LogLevel::Error), 0);
    w.point({0, 0, 0});
    w.point({0, 0, 0});
    EXPECT_EQ(w.journal.count("A.HoverEnter"), 1) << "works once set up: " << ::testing::PrintToString(w.journal.lines);
}

// Gaze mode deactivates the laser object. If that were the combo's own object or a parent of it,
// the pointer would go inactive too and could not switch back to the hand.
TEST(ComboPointer, LaserOnItsOwnObjectOrAParentIsOneErrorAtSetUp) {
    for (bool parent : {false, true}) {
        SCOPED_TRACE(parent ? "a parent" : "its own object");
        ComboWorld w(false);
        if (parent) {
            w.combo->object().transform().setParent(&w.hand->transform());
        } else {
            w.combo->laserPointer = &w.combo->object();
        }
        w.begin();
        w.point({0, 0, 0});
        w.point({0, 0, 0});
        // One error after two further motions: the check belongs to set-up and does not repeat.
        EXPECT_EQ(w.log.count("is this object or one of its parents"), 1);
        EXPECT_TRUE(w.combo->object().isActiveInTree()) << "the pointer did not switch itself off";
        EXPECT_TRUE(w.journal.lines.empty());
    }
}

// ---- switching ------------------------------------------------------------------------

TEST(PointerSwitch, SwitchToCurvedActivatesItAndResetsItsBaseScale) {
    PointerWorld w;
    // Each pointer lives on an object of its own, since the switch works by activating one object
    // and deactivating the other two.
    auto* laser = w.laser();
    auto* g = gaze(w);
    auto* c = curved(w);
    auto* sw = w.add<pointerSwitch>("Switch");
    sw->laserPointer = &laser->object();
    sw->gazePointer = &g->object();
    sw->curvedPointer = &c->object();
    w.begin();
    sw->switchToCurved();
    EXPECT_TRUE(c->object().isActive());
    EXPECT_FALSE(laser->object().isActive());
    EXPECT_FALSE(g->object().isActive());
    w.frames(4); // 0.067 s: not yet
    EXPECT_TRUE(Near(c->initialReticleSize, {0.1f, 0.1f, 0.1f}));
    // Seven frames are about 0.117 s, so the reset comes somewhere between 0.067 and 0.117 s after
    // the switch.
    w.frames(3);
    EXPECT_TRUE(Near(c->initialReticleSize, {2, 2, 2}));
    // Each switch has its own delay and its own base size: 2 for the curve, 0.4 for the gaze, 0.2
    // for the laser.
    sw->switchToGaze();
    w.frames(7);
    EXPECT_TRUE(Near(g->initialReticleSize, {0.4f, 0.4f, 0.4f}));
    EXPECT_FALSE(c->object().isActive());
    sw->switchToLaser();
    w.frames(7);
    EXPECT_TRUE(Near(laser->initialReticleSize, {0.2f, 0.2f, 0.2f}));
    EXPECT_TRUE(laser->object().isActive());
    EXPECT_EQ(w.log.count(LogLevel::Error), 0) << w.log.joined();
}

TEST(PointerSwitch, MissingPointerObjectsAreOneErrorAndSwitchingGoesOn) {
    PointerWorld w;
    auto* laser = w.laser();
    auto* sw = w.add<pointerSwitch>("Switch");
    sw->laserPointer = &laser->object();
    // An existing object without a pointer component, next to a gazePointer left unset: two
    // different faults that must share one message.
    sw->curvedPointer = w.object("NotAPointer");
    w.begin();
    sw->switchToGaze();
    w.frames(8);
    EXPECT_EQ(w.log.count("gazePointer is not set, curvedPointer carries no matching pointer"), 1);
    // Switching to the missing gaze pointer still turns the laser off.
    EXPECT_FALSE(laser->object().isActive());
}

TEST(ComboPointer, MissingLaserOrHeadIsOneErrorAndNothingMoves) {
    for (bool missingHead : {false, true}) {
        SCOPED_TRACE(missingHead ? "no hmd" : "no laserPointer");
        ComboWorld w(false);
        if (missingHead) w.combo->hmd = nullptr;
        else w.combo->laserPointer = nullptr;
        w.begin();
        w.point({0, 0, 0});
        w.point({0, 0, 0});
        EXPECT_EQ(w.log.count(missingHead ? "hmd is not set" : "laserPointer is not set"), 1);
        EXPECT_TRUE(w.journal.lines.empty());
        // A null line shows that set-up stopped before it created anything, so the motions above
        // had nothing to draw or move.
        EXPECT_EQ(w.combo->line.get(), nullptr) << "no line was made";
        EXPECT_TRUE(Near(w.hand->transform().position(), {0, 0, 0}));
    }
}
