// The teleport receiver: where the rig lands, when (lockout, release frame), the laser
// switching of the release mode, and what bad input leaves behind.
#include <gtest/gtest.h>

#include "PointerWorld.h"
#include "input/TactoHelper.h"
#include "pointers/StandardCurvedLaserPointer.h"
#include "pointers/StandardTeleportReceiver.h"

using TC = TactoConstants;

namespace {
// A floor (a flat box whose top is at y = 0) with a teleport receiver, a rig, and a
// curved laser at 1.5 m that points down onto the floor when turned down.
struct TeleportWorld : PointerWorld {
    // Starts at {-3, 0, -3}, a spot none of the tests aim at, so a rig still standing there has
    // not been moved, while any jump shows up in rigAt().
    SceneObject* rig = nullptr;
    SceneObject* floorObj = nullptr;
    StandardTeleportReceiver* tp = nullptr;
    StandardCurvedLaserPointer* curve = nullptr;
    // The positions OnTeleport was raised with, oldest first. Tests use the size as the count of
    // jumps, so a second jump to the same place is still noticed.
    std::vector<Vec3> jumps;

    // Without arguments the receiver waits for the trigger and the laser is shown all the time.
    // Condition and mode are set here, before a test calls begin(), because the receiver's
    // subscriptions follow the condition it starts with.
    explicit TeleportWorld(TC::ACTION_CONDITION cond = TC::ACTION_CONDITION::GearVRTriggerPressed,
                           TC::TELEPORT_MODE mode = TC::TELEPORT_MODE::AlwaysShowLaser) {
        rig = object("Rig");
        rig->transform().setPosition({-3, 0, -3});
        floorObj = box("Floor", {0, -0.05f, 0}, {40, 0.1f, 40}, false);
        tp = floorObj->addComponent<StandardTeleportReceiver>();
        tp->teleportCondition = cond;
        tp->teleportMode = mode;
        tp->teleportObject = rig;
        curve = add<StandardCurvedLaserPointer>("Curve");
        curve->transform().setPosition({0, 1.5f, 0});
        curve->colliderRaycast = true;
        curve->layersToCheck = Physics::kAllLayers;
        curve->reticle = reticle();
        tp->laser = curve;
        // The event is static and the handler captures this world, with `this` also serving as the
        // key. The destructor has to remove it again, or a jump in a later test would write into a
        // world that is gone.
        StandardTeleportReceiver::OnTeleport.subscribe(
            this, [this](const std::string&, Vec3 p) { jumps.push_back(p); });
    }
    ~TeleportWorld() { StandardTeleportReceiver::OnTeleport.unsubscribe(this); }
    // Runs frames until the scene clock has passed `t` seconds.
    void until(double t) {
        // Steps whole frames, so the clock ends on the first frame at or just past `t`. A time
        // already reached runs no frame at all.
        while (Time::now() < t)
            frame();
    }
    // One frame with the controller pitched down by `pitch` degrees (laser shown).
    void aimDown(float pitch) { point({pitch, 0, 0}); }
    Vec3 rigAt() const { return rig->transform().position(); }
};
} // namespace

// Checks the jump twice: first with a direct Hover call, whose hit point is known exactly, then
// with the curve finding its own hit point and calling the receiver.
TEST(TeleportReceiver, HoverWithTheConditionMovesTheRigToTheRaisedHitPoint) {
    TeleportWorld w;
    // Added to the height of the hit point: a hit at y = 0 puts the rig at y = 1.6.
    w.tp->yAxisOffset = 1.6f;
    w.begin();
    // Past the 2 s lockout, which also holds from the start of the clock, so the first hover may
    // jump.
    w.until(2.5);
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    w.hide(); // the hub sees the press (its click event) in this frame
    // Stops the test here if the press has not arrived, so that a missing jump below can only come
    // from Hover itself.
    ASSERT_TRUE(w.tp->conditionsMet());
    Transform& pointer = w.curve->transform();
    w.tp->Hover({1, 0, 4}, pointer);
    EXPECT_TRUE(Near(w.rigAt(), {1, 1.6f, 4}));
    ASSERT_EQ(w.jumps.size(), 1u);
    EXPECT_TRUE(Near(w.jumps[0], {1, 1.6f, 4}));
    // The lockout is measured from this stamp, so it has to be the scene time of the jump.
    EXPECT_NEAR(w.tp->lastTeleport, Time::now(), 1e-4);

    // Through the curve: pitched 30 degrees down from 1.5 m it meets the floor ahead.
    w.until(5.0);
    // The trigger has been held since the first part and 2.5 s have passed since that jump, so a
    // single frame with the curve on the floor is enough for the second one.
    w.aimDown(30);
    ASSERT_EQ(w.jumps.size(), 2u);
    EXPECT_NEAR(w.rigAt().y, 1.6f, 1e-3);
    EXPECT_NEAR(w.rigAt().x, 0, 1e-3);
    // A straight ray would meet the floor 1.5 / tan 30 = 2.6 m ahead. The loose bound leaves room
    // for the bend of the curve.
    EXPECT_GT(w.rigAt().z, 1.0f);
    // The curve's end is the raw hit point, so the 1.6 m offset is taken off the rig before the
    // two are compared.
    EXPECT_TRUE(Near(w.rigAt() - Vec3{0, 1.6f, 0}, w.curve->end, 1e-4f)) << "the curve's hit point";
}

TEST(TeleportReceiver, HeldConditionJumpsAtMostOncePerLockout) {
    // Hover times (scene clock) with the trigger held, lockout 2 s; which of them jump.
    struct Case {
        const char* name;
        std::vector<double> hovers;
        std::vector<bool> jumps;
    };
    // With jumps at 2.5 s, a hover at 4.4 s is 1.9 s later and refused, and one at 4.6 s is 2.1 s
    // later and taken. In the last case a lockout restarted by the refusal at 4.4 s would leave
    // only 0.2 s at 4.6 s, and the third hover would fail.
    const Case cases[] = {
        {"nothing until the clock passes the lockout", {0.5, 1.9, 2.05}, {false, false, true}},
        {"1.9 s apart: once", {2.5, 4.4}, {true, false}},
        {"2.1 s apart: twice", {2.5, 4.6}, {true, true}},
        {"a refused hover does not restart the lockout", {2.5, 4.4, 4.6}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no jump or running lockout carries over from the one
        // before.
        TeleportWorld w;
        w.begin();
        w.hold(HeadsetButton::PrimaryIndexTrigger);
        Transform& pointer = w.curve->transform();
        for (size_t i = 0; i < c.hovers.size(); ++i) {
            w.until(c.hovers[i]);
            const size_t before = w.jumps.size();
            // Each hover has its own x (1, 2, 3), so the rig's position tells which hover moved
            // it.
            const Vec3 at{static_cast<float>(i) + 1, 0, 2};
            w.tp->Hover(at, pointer);
            EXPECT_EQ(w.jumps.size() > before, c.jumps[i])
                << "hover " << i << " at " << Time::now();
            if (c.jumps[i]) {
                EXPECT_TRUE(Near(w.rigAt(), at));
            }
        }
    }
}

// In this mode the press only shows the curve; the release is what jumps, and only if the curve is
// over the floor. Three releases are tried: over the floor, away from it, and over it within the
// lockout.
TEST(TeleportReceiver, ReleaseModeWithTheTriggerShowsTheCurveWhileHeldAndJumpsOnRelease) {
    TeleportWorld w(TC::ACTION_CONDITION::GearVRTriggerPressed,
                    TC::TELEPORT_MODE::ShowLaserOnConditionStart);
    w.begin();
    w.until(2.5);
    w.aimDown(30);
    EXPECT_FALSE(w.curve->showLaser) << "hidden until the trigger is pressed";
    EXPECT_FALSE(w.curve->line->enabled());

    w.hold(HeadsetButton::PrimaryIndexTrigger);
    // The first frame brings the press in and the second lets the curve draw with its changed
    // flag, so the checks wait for both.
    w.aimDown(30);
    w.aimDown(30);
    EXPECT_TRUE(w.curve->showLaser) << "shown by the frame hook once the press is seen";
    EXPECT_TRUE(w.curve->line->enabled());
    EXPECT_TRUE(w.jumps.empty()) << "no jump while held";
    // Noted while the curve is still shown. The aim does not change before the release, so this is
    // where the rig must land.
    const Vec3 aimed = w.curve->end;

    w.hold(0);
    w.aimDown(30);
    w.aimDown(30);
    ASSERT_EQ(w.jumps.size(), 1u) << "the release over the floor jumps";
    EXPECT_TRUE(Near(w.rigAt(), aimed, 1e-4f));
    EXPECT_FALSE(w.curve->showLaser) << "and hides the curve";
    // showLaser is the wish and the line renderer what is drawn, so the line gets one more frame
    // to follow.
    w.aimDown(30);
    EXPECT_FALSE(w.curve->line->enabled());

    // Released while the curve points up, away from the floor: only hidden.
    w.until(6.0);
    // More than 3 s after the jump, so the lockout cannot be the reason that the next release
    // moves nothing.
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    // Positive pitch turns the controller down, as in aimDown, so -80 points it steeply up.
    w.point({-80, 0, 0});
    w.point({-80, 0, 0});
    EXPECT_TRUE(w.curve->showLaser);
    w.hold(0);
    w.point({-80, 0, 0});
    w.point({-80, 0, 0});
    EXPECT_EQ(w.jumps.size(), 1u);
    EXPECT_FALSE(w.curve->showLaser);

    // A release within the lockout is not kept for later.
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    w.aimDown(30);
    w.hold(0);
    // Stamped after the trigger is let go but before the frame that sees the release. The earlier
    // jump's lockout is long over, so without this line the release would simply jump.
    w.tp->lastTeleport = static_cast<float>(Time::now()); // as if it had just jumped
    w.aimDown(30);
    // Runs beyond the 2 s lockout, so a release that had been remembered would get its chance to
    // jump here.
    w.until(Time::now() + 2.5);
    EXPECT_EQ(w.jumps.size(), 1u);
}

TEST(TeleportReceiver, TouchConditionShowsTheCurveWhileTouchingAndJumpsOnTouchEnd) {
    TeleportWorld w(TC::ACTION_CONDITION::TouchpadTouched,
                    TC::TELEPORT_MODE::ShowLaserOnConditionStart);
    w.begin();
    w.until(2.5);
    w.aimDown(40);
    EXPECT_FALSE(w.curve->showLaser) << "hidden until the first touch";
    // Pressed and released in full, so both halves of a foreign button are shown to neither reveal
    // the curve nor jump.
    w.hold(HeadsetButton::PrimaryIndexTrigger); // not the condition: nothing
    w.aimDown(40);
    w.hold(0);
    w.aimDown(40);
    EXPECT_FALSE(w.curve->showLaser);
    EXPECT_TRUE(w.jumps.empty());

    w.touch(true, {0.2f, 0.5f});
    w.aimDown(40);
    w.aimDown(40);
    EXPECT_TRUE(w.curve->showLaser);
    // The receiver keeps the pad position of the touch. It is widened to a Vec3 with z = 0 only to
    // use the same Near comparison.
    EXPECT_TRUE(Near(Vec3{w.tp->touchPos.x, w.tp->touchPos.y, 0}, {0.2f, 0.5f, 0}));
    const Vec3 aimed = w.curve->end;
    w.touch(false);
    w.aimDown(40);
    w.aimDown(40);
    ASSERT_EQ(w.jumps.size(), 1u);
    EXPECT_TRUE(Near(w.rigAt(), aimed, 1e-4f));
    EXPECT_FALSE(w.curve->showLaser);
}

TEST(TeleportReceiver, OtherButtonsChangeNothing) {
    // Each condition against every other button of the hub.
    const TC::ACTION_CONDITION conds[] = {TC::ACTION_CONDITION::GearVRTouchClickPressed,
                                          TC::ACTION_CONDITION::GearVRTriggerPressed};
    for (auto cond : conds) {
        TeleportWorld w(cond);
        w.begin();
        w.until(2.5);
        // Whatever of trigger, touchpad click and Back is not the condition: touchpad and Back for
        // the trigger, trigger and Back for the touchpad click.
        const uint32_t other = cond == TC::ACTION_CONDITION::GearVRTriggerPressed
                                   ? HeadsetButton::PrimaryTouchpad | HeadsetButton::Back
                                   : HeadsetButton::PrimaryIndexTrigger | HeadsetButton::Back;
        // A real pad cannot be clicked without a thumb on it, so the touch goes with the click.
        if (other & HeadsetButton::PrimaryTouchpad) w.touch(true, {0, 0});
        w.hold(other);
        w.aimDown(30);
        w.aimDown(30);
        // Checked besides the rig, since a flag wrongly set would otherwise only show at a later
        // hover.
        EXPECT_FALSE(w.tp->clicking);
        EXPECT_TRUE(w.jumps.empty());
        EXPECT_TRUE(Near(w.rigAt(), {-3, 0, -3}));
    }
}

TEST(TeleportReceiver, BadInputLeavesTheRigWhereItWasWithOneErrorLine) {
    {
        SCOPED_TRACE("a hit point that is not valid");
        TeleportWorld w;
        w.begin();
        w.until(2.5);
        w.hold(HeadsetButton::PrimaryIndexTrigger);
        w.hide();
        for (int i = 0; i < 3; ++i)
            w.tp->Hover(TC::NOT_VALID, w.curve->transform());
        // NaN compares unequal to everything, itself included, so a comparison with NOT_VALID
        // alone would let this point through.
        w.tp->Hover({NAN, 0, 1}, w.curve->transform());
        EXPECT_TRUE(Near(w.rigAt(), {-3, 0, -3}));
        // Four refused hovers, one line: the error is not repeated each frame while the laser
        // stays on a bad point.
        EXPECT_EQ(w.log.count(LogLevel::Error), 1) << w.log.joined();
        EXPECT_TRUE(w.log.contains("not valid"));
        w.tp->Hover({2, 0, 2}, w.curve->transform());
        EXPECT_TRUE(Near(w.rigAt(), {2, 0, 2})) << "the refused point did not start the lockout";
    }
    {
        SCOPED_TRACE("no teleport object, in both modes");
        for (auto mode :
             {TC::TELEPORT_MODE::AlwaysShowLaser, TC::TELEPORT_MODE::ShowLaserOnConditionStart}) {
            TeleportWorld w(TC::ACTION_CONDITION::GearVRTriggerPressed, mode);
            w.tp->teleportObject = nullptr;
            w.begin();
            w.until(2.5);
            // Three full presses, so an error logged per press would give a count of 3 instead of
            // 1.
            for (int i = 0; i < 3; ++i) {
                w.hold(HeadsetButton::PrimaryIndexTrigger);
                w.aimDown(30);
                w.aimDown(30);
                w.hold(0);
                w.aimDown(30);
            }
            EXPECT_TRUE(w.jumps.empty());
            EXPECT_TRUE(Near(w.rigAt(), {-3, 0, -3}));
            EXPECT_EQ(w.log.count(LogLevel::Error), 1) << w.log.joined();
            EXPECT_TRUE(w.log.contains("no teleportObject"));
        }
    }
    {
        SCOPED_TRACE("the rig destroyed meanwhile; then the laser too");
        TeleportWorld w(TC::ACTION_CONDITION::GearVRTriggerPressed,
                        TC::TELEPORT_MODE::ShowLaserOnConditionStart);
        w.begin();
        // Destroyed after the start, so the references were good when the receiver began and have
        // to be checked again when used.
        w.rig->destroy();
        w.curve->object().destroy();
        w.frame();
        w.until(2.5);
        for (int i = 0; i < 3; ++i) {
            w.hold(HeadsetButton::PrimaryIndexTrigger);
            w.frame();
            // The floor's transform stands in as the pointer, because the curve's own went with
            // its object.
            w.tp->Hover({1, 0, 1}, w.floorObj->transform());
            w.hold(0);
            w.frame();
        }
        EXPECT_TRUE(w.jumps.empty());
        // One line for the rig and one for the laser, however often the trigger is pressed.
        EXPECT_EQ(w.log.count(LogLevel::Error), 1 + 1) << w.log.joined();
        EXPECT_TRUE(w.log.contains("teleportObject has been destroyed"));
        EXPECT_TRUE(w.log.contains("laser has been destroyed"));
    }
}

TEST(TeleportReceiver, DestroyRemovesThePairThatWasSubscribedEvenAfterTheConditionChanged) {
    using TH = TactoHelper;
    TeleportWorld w(TC::ACTION_CONDITION::GearVRTriggerPressed);
    w.begin();
    // Taken with the receiver already subscribed. The events are static and may have other
    // handlers, so the checks below compare differences and not absolute counts.
    const size_t click = TH::On_Click.handlerCount(), clickEnd = TH::On_ClickEnd.handlerCount();
    const size_t touch = TH::On_Touch.handlerCount(), touchEnd = TH::On_TouchEnd.handlerCount();
    EXPECT_TRUE(TH::On_Click.isSubscribed(w.tp, &StandardTeleportReceiver::click));
    w.tp->setEnabled(false);
    w.tp->setEnabled(true);
    EXPECT_EQ(TH::On_Click.handlerCount(), click) << "re-enabling subscribes nothing more";

    // Changed while the click pair is subscribed. A receiver that looked at its present condition
    // when destroyed would go to the touch pair and leave click handlers pointing at a dead
    // object.
    w.tp->teleportCondition = TC::ACTION_CONDITION::TouchpadTouched;
    w.tp->object().destroy();
    w.frame();
    // The click pair loses one handler each and the touch pair none.
    EXPECT_EQ(TH::On_Click.handlerCount(), click - 1);
    EXPECT_EQ(TH::On_ClickEnd.handlerCount(), clickEnd - 1);
    EXPECT_EQ(TH::On_Touch.handlerCount(), touch);
    EXPECT_EQ(TH::On_TouchEnd.handlerCount(), touchEnd);
}
