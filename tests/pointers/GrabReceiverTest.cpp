// The grab receiver: the grab's offsets and distance, pushing and pulling, throws from
// scripted motion, twist and swipe turns, locks, contacts, and what happens when the
// object or its pointer is destroyed while held.
#include <gtest/gtest.h>

#include <cmath>

#include "PointerWorld.h"
#include "host/physics/RigidBody.h"
#include "host/physics/SphereCollider.h"
#include "input/StandardBaseMovement.h"
#include "input/TactoHelper.h"
#include "pointers/StandardGrabReceiver.h"

using TC = TactoConstants;

namespace {
ButtonClick button(TC::CONTROLLER_BUTTON b) {
    ButtonClick c;
    c.button = b;
    return c;
}
InputTouch touchAt(Vec2 p) {
    InputTouch t;
    t.currentTouchPosition = p;
    return t;
}
// The button that grabs, and below it the pad click that moves a carried object nearer or farther.
constexpr TC::CONTROLLER_BUTTON kTrigger = TC::CONTROLLER_BUTTON::GearVRTrigger;
constexpr TC::CONTROLLER_BUTTON kPad = TC::CONTROLLER_BUTTON::GearVRTouchClick;

// A crate with a grab receiver and a hand (a bare transform standing for the pointer,
// moved by the test); the receiver is driven through its handlers, and each tick is one
// frame holding exactly one physics step.
struct GrabWorld : PointerWorld {
    SceneObject* crate = nullptr;
    SceneObject* hand = nullptr;
    StandardGrabReceiver* g = nullptr;
    RigidBody* body = nullptr;
    // The velocity passed to each OnRelease, in order, so its size also counts the releases.
    std::vector<Vec3> released;
    int grabs = 0;

    // Leaves the world unstarted so that a test can set the receiver's options before ready().
    // Without withBody, body stays null and the crate is moved by its transform alone.
    explicit GrabWorld(bool withBody = false, Vec3 at = {0, 0, 3}) {
        crate = box("Crate", at, {1, 1, 1}, false);
        if (withBody) {
            body = crate->addComponent<RigidBody>();
            // Gravity is off by default so that the receiver alone moves the crate; the tests
            // about falling switch it on again.
            body->useGravity = false;
        }
        g = crate->addComponent<StandardGrabReceiver>();
        hand = object("Hand");
        // OnRelease and OnGrab are static and outlive this world. The handlers capture this, so
        // the destructor has to remove them, or a grab in the next world would write into a
        // destroyed one. Many tests here build one world per case.
        StandardGrabReceiver::OnRelease.subscribe(
            this, [this](const std::string&, Vec3, Vec3 v) { released.push_back(v); });
        StandardGrabReceiver::OnGrab.subscribe(
            this, [this](const std::string&, Vec3, float) { ++grabs; });
    }
    ~GrabWorld() {
        StandardGrabReceiver::OnRelease.unsubscribe(this);
        StandardGrabReceiver::OnGrab.unsubscribe(this);
    }
    // Call once, after the options are set. The physics step becomes 1/60 s, the length tick()
    // gives its frame, so n ticks are n steps.
    void ready() {
        begin();
        Time::setFixedDelta(1.0f / 60.0f);
    }
    // Frame length equals step length, which is what lets the tests count steps and expect exact
    // distances and angles.
    void tick() { frame(static_cast<double>(Time::fixedDelta())); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            tick();
    }
    // Hover at `hit`, press the grab button, and the hover that starts the carry.
    void grab(Vec3 hit) {
        // The order matters: a press counts if the object is already hovered, and the carry starts
        // with a hover that finds the press armed. Without the second Hover, grabMode would stay
        // false.
        g->Hover(hit, hand->transform());
        ButtonClick b = button(kTrigger);
        g->clickStart(b);
        g->Hover(hit, hand->transform());
    }
    // Same button as in grab(), given straight to the receiver, so the release happens within the
    // call and not in the next frame.
    void release() {
        ButtonClick b = button(kTrigger);
        g->clickEnd(b);
    }
    Vec3 at() const { return crate->transform().position(); }
};
} // namespace

TEST(GrabReceiver, GrabHoldsTheHitPointAtItsDistanceAlongTheRayWithTheObjectsOffset) {
    // Through a real laser: the crate's near face is hit 2.5 m ahead, 0.3 m left of the
    // crate's centre.
    GrabWorld w(false, {0.3f, 0, 3});
    w.laser();
    w.ready();
    w.point({0, 0, 0});
    // The laser must be on the crate a frame before the button goes down, since a press made
    // earlier would not count.
    EXPECT_TRUE(w.g->hovering);
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    w.point({0, 0, 0});
    ASSERT_TRUE(w.g->grabMode);
    EXPECT_EQ(w.grabs, 1);
    // The hand stands at z = 0.001, which leaves 2.499 m to the face at 2.5.
    EXPECT_NEAR(w.g->currentDistance, 2.5f - 0.001f, 1e-3);
    // Crate centre minus hit point: (0.3, 0, 3) - (0, 0, 2.5).
    EXPECT_TRUE(Near(w.g->initialOffset, {0.3f, 0, 0.5f}, 1e-3f));

    // Turned 90 degrees right: the hit point swings onto +x, the crate keeps its offset.
    for (int i = 0; i < 3; ++i)
        w.point({0, 90, 0});
    // Hand, plus 2.499 m along the new ray, plus the offset: (2.799, 0, 0.501). The offset keeps
    // its world direction and is not turned with the hand.
    EXPECT_TRUE(Near(w.at(), Vec3{0, 0, 0.001f} + Vec3{2.499f, 0, 0} + Vec3{0.3f, 0, 0.5f}, 2e-3f));
    EXPECT_TRUE(w.g->grabMode);
    EXPECT_NEAR(w.g->currentDistance, 2.499f, 1e-3) << "measured once per grab";

    w.hold(0);
    // The frame in which the lifted button reaches the receiver; dropped is read after it, once
    // the grab has ended.
    w.point({0, 90, 0});
    EXPECT_FALSE(w.g->grabMode);
    const Vec3 dropped = w.at();
    // The ray swings back to straight ahead. A crate still held would move about 2.5 m with it.
    w.point({0, 0, 0});
    w.point({0, 0, 0});
    EXPECT_TRUE(Near(w.at(), dropped)) << "released, it no longer follows";
    EXPECT_EQ(w.released.size(), 1u);
}

TEST(GrabReceiver, APressMustStartWhileHoveringAndEndsWithItsRelease) {
    GrabWorld w;
    w.ready();
    ButtonClick t = button(kTrigger);
    // Pressed with no hover yet, so the press is not armed and the hover that follows finds
    // nothing to act on.
    w.g->clickStart(t);
    w.g->Hover({0, 0, 2.5f}, w.hand->transform());
    EXPECT_FALSE(w.g->clicking);
    EXPECT_FALSE(w.g->grabMode) << "pressed before the ray came on it";

    // Armed, but released before any hover arrived: the next hover must not pick it up.
    w.g->HoverExit({0, 0, 2.5f}, w.hand->transform());
    w.g->Hover({0, 0, 2.5f}, w.hand->transform());
    w.g->clickStart(t);
    EXPECT_TRUE(w.g->clicking);
    // clickEnd() disarms the press even though no carry had begun, so a quick click between two
    // hovers leaves nothing pending.
    w.g->clickEnd(t);
    EXPECT_FALSE(w.g->clicking);
    w.g->Hover({0, 0, 2.5f}, w.hand->transform());
    EXPECT_FALSE(w.g->grabMode);

    // Other buttons do not grab.
    w.g->clickStart(*new (&t) ButtonClick(button(TC::CONTROLLER_BUTTON::Back)));
    w.g->Hover({0, 0, 2.5f}, w.hand->transform());
    EXPECT_FALSE(w.g->grabMode);
    EXPECT_EQ(w.grabs, 0);
}

TEST(GrabReceiver, TouchpadClickPushesAndPullsWithinTheLimits) {
    // Thumb position while the pad is clicked, physics steps, carrying distance after
    // (from 3 m; sensitivity 1 per step; limits 0.5 and 20).
    struct Case {
        const char* name;
        Vec2 thumb;
        int steps;
        float distance;
    };
    // Without limits, 30 steps up would give 33 and 5 steps down would give -2; they stop at 20
    // and 0.5. The last case has y = 0.5, outside the dead zone, but x is larger, so the thumb
    // counts as sideways.
    const Case cases[] = {
        {"upper half: farther by one per step", {0, 0.8f}, 4, 7},
        {"up to the far limit", {0, 0.8f}, 30, 20},
        {"inside the dead zone: nothing", {0.3f, 0.2f}, 4, 3},
        {"lower half: nearer", {0.3f, -0.6f}, 2, 1},
        {"down to the near limit", {0.3f, -0.6f}, 5, 0.5f},
        {"more sideways than up: nothing", {0.8f, 0.5f}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrabWorld w;
        w.g->allowClickForDepth = true;
        w.ready();
        // Grabbed at its centre, the crate has no offset, so its z equals the carrying distance
        // and both can be checked against one number.
        w.grab({0, 0, 3});
        ASSERT_NEAR(w.g->currentDistance, 3, 1e-5);
        ButtonClick pad = button(kPad);
        // The click arms the change and the touch below says which way; the distance then moves
        // with each physics step while both last.
        w.g->clickStart(pad);
        InputTouch th = touchAt(c.thumb);
        w.g->localTouch(th);
        w.ticks(c.steps);
        EXPECT_NEAR(w.g->currentDistance, c.distance, 1e-4);
        EXPECT_TRUE(Near(w.at(), {0, 0, c.distance}, 1e-3f));
        // Letting go of the pad click stops the change.
        w.g->clickEnd(pad);
        w.ticks(2);
        EXPECT_NEAR(w.g->currentDistance, c.distance, 1e-4);
    }
    {
        SCOPED_TRACE("forced distance wins over the pad");
        GrabWorld w;
        w.g->allowClickForDepth = true;
        w.g->forceDepthToDistance = true;
        // The thumb would push the crate out to 3 + 5 = 8 m in five steps; the forced distance
        // holds it at 1.5.
        w.g->forcedDistance = 1.5f;
        w.ready();
        w.grab({0, 0, 3});
        ButtonClick pad = button(kPad);
        w.g->clickStart(pad);
        InputTouch th = touchAt({0, 0.9f});
        w.g->localTouch(th);
        w.ticks(5);
        EXPECT_TRUE(Near(w.at(), {0, 0, 1.5f}, 1e-3f));
    }
}

TEST(GrabReceiver, ThrowVelocityComesFromTheLastFramesOfScriptedMotion) {
    // The hand slides along +x, 0.02, 0.04, 0.06, 0.08 m per frame of 1/60 s; released
    // after the last. Latest: 0.08 x 60 = 4.8 m/s; average of two: 0.14 / (2 / 60) = 4.2.
    struct Case {
        const char* name;
        TC::DROP_MODE mode;
        float sensitivity;
        bool zeroFrame; // the release comes in a frame of no length
        float vx;
    };
    // Sensitivity scales the result: 4.8 x 1.5 = 7.2 and 4.2 x 0.5 = 2.1. Drop ignores the motion
    // and gives 0.
    const Case cases[] = {
        {"drop", TC::DROP_MODE::Drop, 1, false, 0},
        {"latest", TC::DROP_MODE::ThrowLatestVelocity, 1, false, 4.8f},
        {"latest, sensitivity 1.5", TC::DROP_MODE::ThrowLatestVelocity, 1.5f, false, 7.2f},
        {"average of two", TC::DROP_MODE::ThrowAvgLastTwoFrames, 1, false, 4.2f},
        {"average of two, sensitivity 0.5", TC::DROP_MODE::ThrowAvgLastTwoFrames, 0.5f, false,
         2.1f},
        {"average of two, zero-length frame", TC::DROP_MODE::ThrowAvgLastTwoFrames, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrabWorld w(true);
        // Gravity is on here to show two things: it adds no fall to the velocity while the crate
        // is carried, and it acts as soon as the crate is let go.
        w.body->useGravity = true;
        w.g->dropCondition = c.mode;
        w.g->throwSensitivity = c.sensitivity;
        w.ready();
        w.grab({0, 0, 3});
        float x = 0;
        // The leading 0 gives one frame at rest before the motion starts. The hand then stands at
        // 0.02, 0.06, 0.12 and 0.20, so the last two frames cover 0.20 - 0.06 = 0.14 m.
        for (float step : {0.0f, 0.02f, 0.04f, 0.06f, 0.08f}) {
            x += step;
            w.hand->transform().setPosition({x, 0, 0});
            w.tick();
        }
        // The two newest recorded positions lie one frame apart, so they differ by the last step
        // of 0.08. This must hold before the release, as the latest velocity is built from it.
        EXPECT_NEAR(w.g->lastFramePosition.x - w.g->twoFramesAgoPosition.x, 0.08f, 1e-4);
        // A frame of no length would mean a division by zero in the velocity. The release must
        // give 0, not infinity or NAN.
        if (c.zeroFrame) w.frame(0.0);
        w.release();
        ASSERT_EQ(w.released.size(), 1u);
        const Vec3 v = w.released[0];
        EXPECT_TRUE(math::isFinite(v));
        EXPECT_NEAR(v.x, c.vx, 1e-2);
        EXPECT_NEAR(v.y, 0, 0.05) << "held still between steps: no fall in the history";
        EXPECT_NEAR(w.body->velocity().x, c.vx, 1e-2) << "given to the body";
        // A throw gives the body no spin.
        EXPECT_NEAR(math::length(w.body->angularVelocity()), 0, 1e-5);
        const float x0 = w.at().x;
        w.ticks(6);
        // Six ticks are 0.1 s, so at 4.8 m/s the crate covers 0.48 m. This shows the velocity
        // lasts beyond the release frame.
        EXPECT_NEAR(w.at().x - x0, c.vx * 0.1f, 0.02f) << "and it flies with it";
        EXPECT_LT(w.at().y, -0.01f) << "falling once let go";
    }
    // throwVelocity() on its own, in a world that was never started. A negative or NAN duration
    // gives zero, and 1 m in 0.5 s gives 2 m/s.
    GrabWorld w;
    w.g->dropCondition = TC::DROP_MODE::ThrowLatestVelocity;
    w.g->lastFramePosition = {1, 0, 0};
    EXPECT_TRUE(Near(w.g->throwVelocity(-0.01f), {}));
    EXPECT_TRUE(Near(w.g->throwVelocity(NAN), {}));
    EXPECT_TRUE(Near(w.g->throwVelocity(0.5f), {2, 0, 0}));
}

TEST(GrabReceiver, TwistFollowsTheControllersRollTheShortWayRound) {
    // Roll at the press (of a second grab), roll after, sensitivity, and the object's
    // local z angle then, in [0, 360).
    struct Case {
        float pressRoll, roll, sensitivity, z;
    };
    // The object's angle is minus the shortest turn from press to now, times the sensitivity. In
    // the last row but one, 5 to 355 is -10 the short way, so the result is +10 x 2 = 20.
    const Case cases[] = {
        {0, 30, 1, 330},      // 30 further: -30
        {350, 10, 1, 340},    // across 0/360: -20
        {350, 10, 0.5f, 350}, // -10 (not 170)
        {10, 350, 0.5f, 10},  // +10 (not 190)
        {5, 355, 2, 20},      {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pressRoll << " -> " << c.roll << " x" << c.sensitivity);
        GrabWorld w;
        w.g->twistMode = TC::ROTATION_MODE::TwistLocalZAxis;
        w.g->twistSensitivity = c.sensitivity;
        w.ready();
        // The first grab knows no pointer yet: its reference roll is 0.
        w.hand->transform().setLocalEulerAngles({0, 0, 40});
        w.grab({0, 0, 3});
        w.tick();
        // repeat() brings the negative angle into [0, 360): a roll of 40 gives 320 at sensitivity
        // 1 and 340 at 0.5.
        EXPECT_NEAR(w.crate->transform().localEulerAngles().z,
                    math::repeat(-40 * c.sensitivity, 360), 1e-2)
            << "first grab: minus the roll";
        w.release();
        // Set before the second grab, because the receiver takes its reference roll when the
        // button is pressed. It knows the pointer by now, so the reference is this roll and not 0.
        w.hand->transform().setLocalEulerAngles({0, 0, c.pressRoll});
        w.grab({0, 0, 3});
        EXPECT_NEAR(w.g->initialTwist, math::repeat(c.pressRoll, 360), 1e-3);
        w.tick();
        // The twist is set, not added to the angle left by the first grab, so the object is back
        // at 0 although it was let go at another angle.
        EXPECT_NEAR(w.crate->transform().localEulerAngles().z, 0, 1e-2) << "right after the press";
        w.hand->transform().setLocalEulerAngles({0, 0, c.roll});
        w.tick();
        const float z = w.crate->transform().localEulerAngles().z;
        // Compared through deltaAngle() so that 359.99 counts as close to 0; a plain difference
        // would fail there.
        EXPECT_NEAR(math::deltaAngle(z, c.z), 0, 1e-2) << z;
    }
}

TEST(GrabReceiver, PositionAndRotationLocksHoldThePressTimeValues) {
    GrabWorld w(false, {0, 0.5f, 3});
    w.g->lockYPosition = true;
    w.g->lockYRotation = true;
    w.g->allowSwipeForRotation = true;
    w.ready();
    w.grab({0, 0.2f, 3}); // 0.3 m below the centre
    // Crate centre minus hit point again: 0.5 - 0.2 = 0.3 upwards.
    EXPECT_TRUE(Near(w.g->initialOffset, {0, 0.3f, 0}));
    w.hand->transform().setLocalEulerAngles({-30, 20, 0}); // up and to the right
    // A horizontal swipe would yaw, which the y lock takes back; a vertical one pitches.
    InputTouch t0 = touchAt({0, 0}), t1 = touchAt({0.1f, 0.05f});
    w.g->localTouchStart(t0);
    w.g->localTouch(t1);
    w.tick();
    const Vec3 F = w.hand->transform().forward();
    const float d = w.g->currentDistance;
    // Without the lock, a ray 30 degrees up would carry the crate to about 3.007 x 0.5 + 0.3 = 1.8
    // m. The lock holds it at 0.8.
    EXPECT_NEAR(w.at().y, 0.5f + 0.3f, 1e-4) << "press height plus the press-time offset";
    // x and z still follow the ray, as y is the one axis that is locked. The offset has no part in
    // x or z, so the ray alone gives the value.
    EXPECT_NEAR(w.at().x, F.x * d, 1e-4);
    EXPECT_NEAR(w.at().z, F.z * d, 1e-4);
    const Vec3 e = w.crate->transform().localEulerAngles();
    // The 10 degrees of yaw are taken back, while the pitch checked below goes through: each axis
    // has a lock of its own.
    EXPECT_NEAR(math::deltaAngle(e.y, 0), 0, 1e-2);
    EXPECT_NEAR(math::deltaAngle(e.x, 5), 0, 1e-2) << "0.05 x 100 of pitch";
}

TEST(GrabReceiver, SwipeTurnsTheCarriedObjectAndBlocksLocomotionUntilTheTouchEnds) {
    GrabWorld w;
    auto* mover = w.add<StandardTouchpadController>("Rig");
    w.g->allowSwipeForRotation = true;
    w.g->swipeXSensitivity = 0.5f;
    // Blocking needs both this flag and a movementObject; the mover stands in for the player's
    // locomotion.
    w.g->blockMovementWhenGrabbing = true;
    w.g->movementObject = mover;
    w.ready();
    InputTouch a = touchAt({-0.2f, 0}), b = touchAt({0.0f, 0});
    // The same swipe is made before and after the grab. The first must not block the mover, since
    // nobody is holding the crate.
    w.g->localTouchStart(a);
    w.g->localTouch(b);
    EXPECT_FALSE(mover->blockInput) << "not carrying: no block";
    w.grab({0, 0, 3});
    // The touch starts anew while carrying, since the earlier one belonged to the time before the
    // grab.
    w.g->localTouchStart(a);
    w.g->localTouch(b);
    EXPECT_TRUE(mover->blockInput);
    w.tick();
    EXPECT_NEAR(w.crate->transform().localEulerAngles().y, 10, 1e-2) << "0.2 x 0.5 x 100";
    // No new touch arrives, yet the last swipe goes on turning the crate by 10 degrees with each
    // step.
    w.tick();
    EXPECT_NEAR(w.crate->transform().localEulerAngles().y, 20, 1e-2)
        << "applied every step until changed";
    // The end of the touch does two things: it frees the mover within the call, and it stops the
    // turning, as the unchanged 20 after one more tick shows.
    w.g->localTouchEnd(b);
    EXPECT_FALSE(mover->blockInput);
    w.tick();
    EXPECT_NEAR(w.crate->transform().localEulerAngles().y, 20, 1e-2);
}

TEST(GrabReceiver, ContactsBreakTheGrabOnlyWhenAsked) {
    for (bool breaks : {false, true}) {
        SCOPED_TRACE(breaks ? "collisionsBreakGrab on" : "off");
        GrabWorld w(true);
        // The near face is at 5 - 0.25 = 4.75. Carried at 4.6, the front of the crate would be at
        // 5.1, well inside the wall, so a contact is certain.
        w.box("Wall", {0, 0, 5}, {4, 4, 0.5f}, false);
        w.g->collisionsBreakGrab = breaks;
        w.ready();
        w.grab({0, 0, 3});
        // Pushed into the wall 2 m ahead.
        w.g->currentDistance = 4.6f;
        w.ticks(5);
        EXPECT_EQ(w.g->grabMode, !breaks);
        EXPECT_EQ(w.released.size(), breaks ? 1u : 0u);
        if (breaks) {
            // Breaking the grab also takes the speed out of the body, which had been driven
            // towards the wall.
            EXPECT_NEAR(math::length(w.body->velocity()), 0, 0.05);
            const Vec3 stopped = w.at();
            // The hand moves 2 m aside. A crate still held would follow, far past the 0.2 m
            // allowed for settling after the contact.
            w.hand->transform().setPosition({2, 0, 0});
            w.ticks(3);
            EXPECT_LT(math::distance(w.at(), stopped), 0.2f) << "it no longer follows the hand";
        }
    }
    {
        // An object without a body: the contact ends the grab and touches no body.
        GrabWorld w;
        w.g->collisionsBreakGrab = true;
        w.ready();
        w.grab({0, 0, 3});
        // Called by hand with an empty Collision, which the receiver has to cope with even when it
        // has no body to stop.
        w.g->onContactBegin(Collision{});
        EXPECT_FALSE(w.g->grabMode);
        EXPECT_EQ(w.log.count(LogLevel::Error), 0) << w.log.joined();
    }
    // A free object (thrown, falling) keeps its flight through contacts.
    GrabWorld f(true);
    f.g->collisionsBreakGrab = true;
    f.ready();
    f.body->setVelocity({1, 2, 0});
    // The counterpart of the broken grab above: with nothing held, the contact must not touch the
    // body's velocity.
    f.g->onContactBegin(Collision{});
    EXPECT_TRUE(Near(f.body->velocity(), {1, 2, 0}, 1e-4f));
}

TEST(GrabReceiver, DestroyedWhileHeldEndsTheGrabAndLeavesNothingBehind) {
    using TH = TactoHelper;
    {
        SCOPED_TRACE("the carried object");
        GrabWorld w(true);
        auto* mover = w.add<StandardTouchpadController>("Rig");
        w.g->allowSwipeForRotation = true;
        w.g->blockMovementWhenGrabbing = true;
        w.g->movementObject = mover;
        w.laser();
        w.ready();
        // Counted after ready(), when the receiver has subscribed. One handler fewer on each event
        // after the destruction shows that it removed its own and left the others alone.
        const size_t starts = TH::On_ClickStart.handlerCount(),
                     touches = TH::On_Touch.handlerCount();
        w.point({0, 0, 0});
        w.hold(HeadsetButton::PrimaryIndexTrigger);
        w.point({0, 0, 0});
        ASSERT_TRUE(w.g->grabMode);
        InputTouch a = touchAt({0, 0}), b = touchAt({0.3f, 0});
        w.g->localTouchStart(a);
        w.g->localTouch(b);
        // Without this the check after the destruction would prove nothing, since the mover starts
        // out unblocked.
        ASSERT_TRUE(mover->blockInput);
        // From here on w.g and w.crate must not be used; the remaining checks go through the
        // events, the mover and the log.
        w.crate->destroy();
        w.point({0, 0, 0});
        EXPECT_EQ(TH::On_ClickStart.handlerCount(), starts - 1);
        EXPECT_EQ(TH::On_Touch.handlerCount(), touches - 1);
        EXPECT_FALSE(mover->blockInput) << "locomotion is not left blocked";
        // Button release, touch and motion go on after the object is gone. Each would raise an
        // error if something still referred to it, and the count of 1 allows for the destruction
        // alone.
        w.hold(0);
        w.touch(true, {0.5f, 0});
        for (int i = 0; i < 5; ++i)
            w.point({0, 10.0f * i, 0});
        EXPECT_EQ(w.log.count(LogLevel::Error), 1) << w.log.joined();
        EXPECT_TRUE(w.log.contains("destroyed while it was held"));
    }
    {
        SCOPED_TRACE("the carrying pointer");
        GrabWorld w(true);
        w.body->useGravity = true;
        w.ready();
        // A pointer of its own that can be destroyed, so the steps of GrabWorld::grab() are
        // repeated here with its transform in place of the hand's.
        SceneObject* pointer = w.object("Pointer");
        w.g->Hover({0, 0, 2.5f}, pointer->transform());
        ButtonClick t = button(kTrigger);
        w.g->clickStart(t);
        w.g->Hover({0, 0, 2.5f}, pointer->transform());
        w.ticks(2);
        ASSERT_TRUE(w.g->grabMode);
        const float y0 = w.at().y;
        pointer->destroy();
        w.ticks(20);
        EXPECT_FALSE(w.g->grabMode);
        EXPECT_LT(w.at().y, y0 - 0.1f) << "dropped: it falls";
        // The grab ends as an ordinary release would, with one OnRelease, although no button was
        // let go.
        EXPECT_EQ(w.released.size(), 1u);
        // The player lets go of the button later. The grab is already over, so this must not log a
        // second error.
        w.g->clickEnd(t);
        w.ticks(2);
        EXPECT_EQ(w.log.count(LogLevel::Error), 1) << w.log.joined();
        EXPECT_TRUE(w.log.contains("pointer carrying the object was destroyed"));
    }
    {
        SCOPED_TRACE("its body only");
        GrabWorld w(true);
        w.ready();
        w.grab({0, 0, 3});
        // Removes the component and keeps the crate. w.body is not to be used after this.
        w.scene().destroy(w.body);
        w.tick();
        w.hand->transform().setPosition({1, 0, 0});
        w.ticks(3);
        // The hand moved 1 m to the side and the crate, held at its centre 3 m ahead, came along
        // by its transform.
        EXPECT_TRUE(Near(w.at(), {1, 0, 3}, 1e-3f)) << "carried on without a body";
        w.release();
        // Without a body there is nothing to throw, and the reported velocity is zero. at(0)
        // throws if no release was recorded, where [0] would be undefined.
        EXPECT_TRUE(Near(w.released.at(0), {}));
        EXPECT_EQ(w.log.count(LogLevel::Error), 0) << w.log.joined();
    }
}

TEST(GrabReceiver, AThrownBallLandsRollsAndCanBePickedUpAgain) {
    // Uses PointerWorld directly: a real laser and the headset button drive the receiver here, not
    // calls to its handlers.
    PointerWorld w;
    SceneObject* floor = w.box("Floor", {0, -0.05f, 0}, {40, 0.1f, 40}, false);
    (void)floor;
    SceneObject* ball = w.object("Ball");
    // The floor's top is at y = 0, so a ball of radius 0.15 starts just touching it. The same 0.15
    // is the height expected after landing.
    ball->transform().setPosition({0, 0.15f, 2});
    ball->addComponent<SphereCollider>()->radius = 0.15f;
    auto* rb = ball->addComponent<RigidBody>();
    rb->drag = 0.3f; // comes to rest in the end
    rb->angularDrag = 0.5f;
    auto* g = ball->addComponent<StandardGrabReceiver>();
    g->dropCondition = TC::DROP_MODE::ThrowAvgLastTwoFrames;
    int grabs = 0;
    // Captures the local counter by reference, so it has to be unsubscribed before the test
    // returns.
    StandardGrabReceiver::OnGrab.subscribe(&w, [&](const std::string&, Vec3, float) { ++grabs; });
    auto* laser = w.add<StandardLaserPointer>("Laser");
    laser->transform().setPosition({0, 1.2f, 0});
    laser->colliderRaycast = true;
    laser->layersToCheck = Physics::kAllLayers;
    laser->reticleDistance = 30;
    w.begin();
    // Aims the laser at a point; a frame.
    auto aimAt = [&](Vec3 p) {
        // Turns the direction from the laser to p into the angles that w.point() expects. The
        // laser stands 1.2 m up, so a ball on the floor is aimed at from above.
        const Vec3 from = laser->transform().position();
        w.point(math::toEuler(math::lookRotation(p - from)));
    };
    w.frames(30); // settled on the floor
    // Aim, hold, aim again: the hover has to come a frame before the press, as in
    // GrabWorld::grab().
    aimAt(ball->transform().position());
    ASSERT_TRUE(g->hovering);
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    aimAt(ball->transform().position());
    ASSERT_TRUE(g->grabMode);
    // Lift it and swing it up and to the right, then let go mid-swing.
    for (int i = 0; i < 20; ++i)
        w.point({-10.0f - 1.0f * i, 3.0f * i, 0});
    // The swing moves 1 degree up and 3 to the right per frame and has reached (-29, 57). The
    // release frame goes on to (-30, 60) at the same pace, so the averaged velocity is that of a
    // steady swing.
    w.hold(0);
    w.point({-30, 60, 0});
    ASSERT_FALSE(g->grabMode);
    const Vec3 v = rb->velocity();
    EXPECT_GT(v.x, 1.0f) << "thrown to the right";
    const Vec3 released = ball->transform().position();
    EXPECT_GT(released.y, 1.0f);
    w.hide();
    w.frames(120);
    const Vec3 landed = ball->transform().position();
    EXPECT_NEAR(landed.y, 0.15f, 0.02f) << "on the floor";
    // Heights are set to 0 so that the drop from the release point does not count as distance
    // flown.
    EXPECT_GT(math::distance(Vec3{landed.x, 0, landed.z}, Vec3{released.x, 0, released.z}), 1.0f);
    w.frames(30);
    EXPECT_GT(math::distance(ball->transform().position(), landed), 0.05f) << "rolling on";
    // Another 300 frames for drag to stop the ball. It has to lie still, because the press comes a
    // frame after the first aim.
    w.frames(300);

    aimAt(ball->transform().position());
    w.hold(HeadsetButton::PrimaryIndexTrigger);
    aimAt(ball->transform().position());
    EXPECT_TRUE(g->grabMode) << "picked up again where it came to rest";
    // Exactly two in all: neither the landing nor the rolling started a grab of its own.
    EXPECT_EQ(grabs, 2);
    StandardGrabReceiver::OnGrab.unsubscribe(&w);
    EXPECT_EQ(w.log.count(LogLevel::Error), 0) << w.log.joined();
}
