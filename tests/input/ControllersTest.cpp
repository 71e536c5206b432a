// Locomotion controllers and event-to-action bridges, fed by the hub's events.
#include <gtest/gtest.h>

#include "InputTestWorld.h"
#include "host/core/Log.h"
#include "host/time/Time.h"
#include "input/CustomAxisController.h"
#include "input/CustomButtonClickController.h"
#include "input/CustomTouchInputController.h"
#include "input/CustomTouchVoidController.h"
#include "input/StandardBaseMovement.h"

using TC = TactoConstants;

namespace {
// Checks how finger travel, pad position, tilt and trigger values turn into rig movement, and how
// the bridges pass hub events on to their listeners. A test builds an InputWorld, adds a
// component, feeds it input frame by frame, then reads a position, a handler count, a log count or
// a string of letters written by callbacks. Where a setting has to be in place at enable, the
// component goes on an inactive object, is configured, and is then activated. Several expected
// distances are built on kDt, which has to match the default InputWorld::dt.
constexpr float kDt = 1.0f / 60.0f;
}

// Movement follows the travel between two frames, so the first touched frame has nothing to
// compare with. Here 0.06 of travel moves the rig 0.1.
TEST(TouchpadController, DragMovesByTravelAndFirstFrameOnlyRecords) {
    InputWorld w;
    auto* c = w.rig->addComponent<StandardTouchpadController>();
    w.frame(false);
    w.frame(true, {0.0f, 0});
    EXPECT_EQ(w.rig->transform().position(), Vec3(0, 0, 0));
    w.frame(true, {0.06f, 0});
    EXPECT_NEAR(w.rig->transform().position().x, 0.1f, 1e-4);
    // Lifting the finger puts the sentinel back in lastFrameTouch. Without that, the touch at
    // {0.9, 0.9} would count as one long drag from 0.06.
    w.frame(false);
    EXPECT_TRUE(math::approxEqual(c->lastFrameTouch, TC::NOT_TOUCHING));
    w.frame(true, {0.9f, 0.9f}); // a new touch far away starts without movement
    EXPECT_NEAR(w.rig->transform().position().x, 0.1f, 1e-4);
}

// While blocked, the controller neither moves nor updates its stored touch. The stored point stays
// at 0, so the frame after unblocking sees 0.12 of travel and moves 0.2; had the blocked frame
// been recorded, it would move just 0.1.
TEST(TouchpadController, BlockedKeepsLastPosition) {
    InputWorld w;
    auto* c = w.rig->addComponent<StandardTouchpadController>();
    w.frame(false);
    w.frame(true, {0, 0});
    c->blockMovement();
    w.frame(true, {0.06f, 0});
    EXPECT_EQ(w.rig->transform().position().x, 0);
    c->unblockMovement();
    w.frame(true, {0.12f, 0}); // the whole travel since the block
    EXPECT_NEAR(w.rig->transform().position().x, 0.2f, 1e-4);
}

// Speed comes from where the finger rests, not from how far it travelled. {0.1, 0.1} is inside the
// dead zone; at x = 0.5 one frame moves 0.5 * 10 / 60, about 0.083.
TEST(TouchDpadController, DeadZoneAndJoystickSpeed) {
    InputWorld w;
    w.rig->addComponent<StandardTouchDpadController>();
    w.frame(false);
    w.frame(true, {0.1f, 0.1f});
    EXPECT_EQ(w.rig->transform().position(), Vec3(0, 0, 0));
    w.frame(true, {0.5f, 0});
    EXPECT_NEAR(w.rig->transform().position().x, 0.5f * 10 * kDt, 1e-5);
}

TEST(TouchDpadController, IgnoresTouchWhileClickingWhenAsked) {
    InputWorld w;
    auto* c = w.rig->addComponent<StandardTouchDpadController>();
    (void)c;
    // dpadMode is read at enable: make a second controller with the setting.
    SceneObject* o = w.scene->createObject("Other");
    // Inactive while dpadMode is set, so that the enable that follows reads the new value.
    o->setActive(false);
    auto* d = o->addComponent<StandardTouchDpadController>();
    d->dpadMode = TC::DPAD_MODE::RegisterOnlyWhenNotClicking;
    o->setActive(true);
    w.frame(false);
    // Touch events come before button events in a frame: the click starts first.
    w.frame(false, {}, HeadsetButton::PrimaryTouchpad);
    // The click began a frame earlier on purpose: if both started in this frame, the touch event
    // would arrive before isClicking was set.
    w.frame(true, {0.5f, 0}, HeadsetButton::PrimaryTouchpad);
    EXPECT_TRUE(d->isClicking);
    EXPECT_EQ(o->transform().position(), Vec3(0, 0, 0));
    // The touchpad is released here, but this frame's touch event still comes before the click
    // end. Movement is therefore checked after one more frame.
    w.frame(true, {0.5f, 0}, HeadsetButton::PrimaryIndexTrigger); // other buttons do not count
    EXPECT_FALSE(d->isClicking);
    w.frame(true, {0.5f, 0}, HeadsetButton::PrimaryIndexTrigger);
    EXPECT_GT(o->transform().position().x, 0);
}

// The stick direction is taken from the head, which looks down at 45 degrees, yet the rig must go
// forward along z without sinking: y stays at the 1.5 it was given.
TEST(LookDpadController, MovesOverGroundKeepingHeight) {
    InputWorld w;
    SceneObject* head = w.scene->createObject("Head");
    head->transform().setRotation(math::euler(45, 0, 0)); // pitched 45 degrees down
    auto* c = w.rig->addComponent<StandardLookDpadController>();
    c->lookObject = head;
    w.rig->transform().setPosition({0, 1.5f, 0});
    w.frame(false);
    w.frame(true, {0, 0.6f});
    Vec3 p = w.rig->transform().position();
    EXPECT_FLOAT_EQ(p.y, 1.5f);
    EXPECT_GT(p.z, 0);
}

// Three touched frames without a lookObject must give a single log entry, so a wrongly set up
// scene does not flood the log.
TEST(LookDpadController, MissingLookObjectLogsOnce) {
    InputWorld w;
    w.rig->addComponent<StandardLookDpadController>();
    LogCapture cap;
    w.frame(false);
    w.frames(3, true, {0.5f, 0});
    EXPECT_EQ(cap.count("lookObject"), 1);
}

TEST(TiltController, RollAndPitchSigns) {
    // normalizeDegrees: the tilt that makes a full move (scene-settable; 0 is refused).
    struct Case { Vec3 euler; float normalize; float wantX; int errors; };
    // wantX is the move of one frame. A roll of 30 with 90 for a full move gives 30 / 90 / 60 *
    // -100, about -0.56; 330 counts as -30 and gives +0.56; halving normalizeDegrees to 45 doubles
    // the move to about -1.11. With 0 there is no move, and one error for both frames.
    const Case cases[] = {{{0, 0, 30}, 90, 30.0f / 90 * kDt * -100, 0},
                          {{0, 0, 330}, 90, 30.0f / 90 * kDt * 100, 0},
                          {{0, 0, 30}, 45, 30.0f / 45 * kDt * -100, 0},
                          {{0, 0, 30}, 0, 0, 1}};
    for (const Case& c : cases) {
        InputWorld w;
        LogCapture cap;
        auto* tilt = w.rig->addComponent<StandardTiltController>();
        tilt->normalizeDegrees = c.normalize;
        Headset::state().orientation = math::euler(c.euler);
        w.frame(false);
        w.frame(false);
        // Two frames ran with the same tilt, hence twice wantX.
        EXPECT_NEAR(w.rig->transform().position().x, 2 * c.wantX, 1e-3) << c.normalize;
        EXPECT_EQ(cap.count("normalizeDegrees must be above 0"), c.errors) << c.normalize;
    }
}

TEST(TiltController, ARollOfExactly180StaysPositive) {
    // Only a roll above 180 is taken as a tilt the other way: 180 itself is 180, and
    // 180.5 is -179.5. Fed straight through the motion event so the angles are exact.
    struct Case { float roll, pitch, wantRoll, wantPitch; };
    // Pitch wraps by the same rule as roll: 270 is above 180 and becomes 270 - 360 = -90.
    const Case cases[] = {{180, 0, 180, 0}, {180.5f, 0, -179.5f, 0}, {0, 180, 0, 180}, {0, 270, 0, -90}};
    for (const Case& c : cases) {
        InputWorld w;
        auto* tilt = w.rig->addComponent<StandardTiltController>();
        w.frame(false);
        // Read after the frame, so movement from that frame's own motion event is left out of the
        // difference.
        const Vec3 before = w.rig->transform().position();
        Motion m;
        // Euler x is the pitch and z the roll, while the rig moves along x for roll and along y
        // for pitch.
        m.currentOrientationEuler = {c.pitch, 0, c.roll};
        TactoHelper::On_Motion.raise(m);
        const Vec3 moved = w.rig->transform().position() - before;
        // Distance per degree of tilt. The event is raised outside a frame, so Time::delta() is
        // still that of the frame above.
        const float step = Time::delta() * -100 / tilt->normalizeDegrees;
        EXPECT_NEAR(moved.x, c.wantRoll * step, 1e-4f) << c.roll;
        EXPECT_NEAR(moved.y, c.wantPitch * step, 1e-4f) << c.pitch;
    }
}

// A trigger has one value, and it drives both movement axes: fully pressed, x and y each move 1/60
// in one frame.
TEST(AxisController, TriggerFullyPressedMovesByDt) {
    InputWorld w;
    Input::defineAxis({.name = TC::P1_RIGHTTRIGGER, .joystick = 1, .axis = 5});
    auto* c = w.rig->addComponent<StandardAxisController>();
    (void)c;
    SceneObject* o = w.scene->createObject("TriggerRig");
    o->setActive(false);
    auto* a = o->addComponent<StandardAxisController>();
    a->control = TC::CONTROLLER_AXIS::RightTrigger;
    o->setActive(true);
    // Set before the frame, since the controller reads the axis while the frame runs.
    Input::setJoystickAxis(1, 5, 1.0f);
    w.frame(false);
    // The axis value and definitions are shared through static Input calls, so they are put back
    // before the checks and do not carry over into another test.
    Input::setJoystickAxis(1, 5, 0.0f);
    Input::clearAxes();
    EXPECT_NEAR(o->transform().position().x, kDt, 1e-5);
    EXPECT_NEAR(o->transform().position().y, kDt, 1e-5);
}

// 7 stands for a value outside the enum, as a bad setting could hold. Unlike the missing
// lookObject, this is logged on each touched frame: two frames, two entries, and no movement.
TEST(ControllerAction, InvalidActionIsLogged) {
    InputWorld w;
    auto* c = w.rig->addComponent<StandardTouchDpadController>();
    c->action = static_cast<TC::ACTION_TYPE>(7);
    LogCapture cap;
    w.frame(false);
    w.frames(2, true, {0.5f, 0});
    EXPECT_EQ(cap.count("Invalid Action"), 2);
    EXPECT_EQ(w.rig->transform().position(), Vec3(0, 0, 0));
}

TEST(ControllerSubscriptions, EnableDisableCyclesDoNotPileUp) {
    InputWorld w;
    auto* c = w.rig->addComponent<StandardTouchpadController>();
    // Counted with the controller already enabled, so base includes its own handler. Five off and
    // on cycles must end at the same number, and destroying the rig must take away exactly one.
    size_t base = TactoHelper::On_Touch.handlerCount();
    for (int i = 0; i < 5; ++i) {
        c->setEnabled(false);
        c->setEnabled(true);
    }
    EXPECT_EQ(TactoHelper::On_Touch.handlerCount(), base);
    w.scene->destroy(w.rig);
    // The count is read after a further frame, which gives the destroy call time to take effect.
    w.frame(false);
    EXPECT_EQ(TactoHelper::On_Touch.handlerCount(), base - 1);
}

// Unsubscribing has to follow what was subscribed at enable, not the current dpadMode. If it
// looked at the mode, the switch to RegisterAlways would leave the On_ClickStart handler behind
// after the object is gone.
TEST(ControllerSubscriptions, UnsubscribesWhatWasSubscribedEvenIfModeChanged) {
    InputWorld w;
    SceneObject* o = w.scene->createObject("Pad");
    o->setActive(false);
    auto* d = o->addComponent<CustomDpadController>();
    d->dpadMode = TC::REGISTER_MODE::RegisterOnlyWhenClicking;
    // Taken while the object is inactive, so the controller is not counted yet.
    size_t before = TactoHelper::On_ClickStart.handlerCount();
    o->setActive(true);
    EXPECT_EQ(TactoHelper::On_ClickStart.handlerCount(), before + 1);
    d->dpadMode = TC::REGISTER_MODE::RegisterAlways;
    w.scene->destroy(o);
    w.frame(false);
    EXPECT_EQ(TactoHelper::On_ClickStart.handlerCount(), before);
}

TEST(CustomDpadController, FourAndEightWayTable) {
    struct Case { TC::DIRECTION_MODE mode; Vec2 p; std::string want; };
    using D = TC::DIRECTION_MODE;
    // With four directions one axis wins, and a tie such as {0.5, 0.5} goes to the horizontal.
    // With eight, a weaker second axis joins in once it is large enough: 0.2 beside 0.5 is
    // dropped, 0.3 beside 0.5 adds a diagonal.
    const Case cases[] = {
        {D::FourDirectionsOnly, {0.5f, 0.5f}, "R"},   {D::FourDirectionsOnly, {-0.3f, -0.6f}, "D"},
        {D::FourDirectionsOnly, {0.3f, 0.2f}, ""},    {D::EightDirectionsWithDiagonals, {0.5f, 0.2f}, "R"},
        {D::EightDirectionsWithDiagonals, {0.5f, 0.3f}, "RU"},
        {D::EightDirectionsWithDiagonals, {-0.2f, -0.5f}, "D"},
        {D::EightDirectionsWithDiagonals, {-0.3f, -0.5f}, "LD"},
    };
    for (const Case& c : cases) {
        InputWorld w;
        SceneObject* o = w.scene->createObject("Pad");
        o->setActive(false);
        auto* d = o->addComponent<CustomDpadController>();
        d->directionMode = c.mode;
        // Callbacks append their letter as they fire, so "RU" and "LD" also fix the order:
        // horizontal before vertical.
        std::string got;
        d->onLeft.addListener([&](InputTouch&) { got += "L"; });
        d->onRight.addListener([&](InputTouch&) { got += "R"; });
        d->onUp.addListener([&](InputTouch&) { got += "U"; });
        d->onDown.addListener([&](InputTouch&) { got += "D"; });
        o->setActive(true);
        w.frame(false);
        w.frame(true, c.p);
        EXPECT_EQ(got, c.want) << c.p.x << "," << c.p.y;
    }
}

// A press of another button must pass nothing on, neither its start nor its end, which is why a
// released frame follows before the empty string is checked.
TEST(Bridges, ButtonClickPassesOnlyItsButton) {
    InputWorld w;
    SceneObject* o = w.scene->createObject("Bridge");
    o->setActive(false);
    auto* b = o->addComponent<CustomButtonClickController>();
    b->myButton = TC::CONTROLLER_BUTTON::GearVRTrigger;
    std::string got;
    b->onClickStart.addListener([&](ButtonClick&) { got += "S"; });
    b->onClick.addListener([&](ButtonClick&) { got += "c"; });
    b->onClickEnd.addListener([&](ButtonClick&) { got += "E"; });
    b->onQuickClickEnd.addListener([&](ButtonClick&) { got += "Q"; });
    o->setActive(true);
    w.frame(false);
    w.frame(false, {}, HeadsetButton::PrimaryTouchpad);
    w.frame(false);
    EXPECT_EQ(got, "");
    w.frames(2, false, {}, HeadsetButton::PrimaryIndexTrigger);
    w.frame(false);
    // The first held frame gives S and c, the second c, and the release E, then Q because the
    // press was short.
    EXPECT_EQ(got, "SccEQ");
}

// The move from -0.4 to 0.4 travels 0.8 and is a swipe. Its release gives E without Q although the
// touch was brief.
TEST(Bridges, TouchSwipeSequenceAndVoidQuickTap) {
    InputWorld w;
    SceneObject* o = w.scene->createObject("Bridge");
    o->setActive(false);
    auto* b = o->addComponent<CustomTouchInputController>();
    auto* v = o->addComponent<CustomTouchVoidController>();
    std::string got;
    int quick = 0;
    b->onTouchStart.addListener([&](InputTouch&) { got += "S"; });
    b->onSwipe.addListener([&](InputTouch&) { got += "W"; });
    b->onTouchEnd.addListener([&](InputTouch&) { got += "E"; });
    b->onQuickTouchEnd.addListener([&](InputTouch&) { got += "Q"; });
    v->onQuickTouchEnd.addListener([&] { ++quick; });
    o->setActive(true);
    w.frame(false);
    w.frame(true, {-0.4f, 0});
    w.frame(true, {0.4f, 0});
    w.frame(false);
    EXPECT_EQ(got, "SWE");
    // Half a second without touch sets the next tap apart from the swipe.
    w.frames(30, false);
    w.frame(true, {0, 0});
    w.frame(false);
    // The counter ran during the swipe too, so 1 also shows that the swipe's end was not passed on
    // as a quick one.
    EXPECT_EQ(quick, 1);
}

TEST(Bridges, AxisBridgeFiresEveryFrameAlsoAtZero) {
    InputWorld w;
    // Both sticks and the dpad take a pair of axes each and the triggers one each: eight names for
    // five events.
    for (const char* n : {TC::P1_LEFTSTICK_HORIZONTAL, TC::P1_LEFTSTICK_VERTICAL, TC::P1_RIGHTSTICK_HORIZONTAL,
                          TC::P1_RIGHTSTICK_VERTICAL, TC::P1_DPAD_HORIZONTAL, TC::P1_DPAD_VERTICAL,
                          TC::P1_LEFTTRIGGER, TC::P1_RIGHTTRIGGER})
        Input::defineAxis({.name = n});
    SceneObject* o = w.scene->createObject("Bridge");
    o->setActive(false);
    auto* a = o->addComponent<CustomAxisController>();
    int n = 0;
    for (auto* l : {&a->onLeftStick, &a->onRightStick, &a->onDpad, &a->onLeftTrigger, &a->onRightTrigger})
        l->addListener([&](ControllerAxis&) { ++n; });
    o->setActive(true);
    w.frames(3, false);
    Input::clearAxes();
    // Five events on each of three frames. A bridge that skipped zero values would stay at 0 here.
    EXPECT_EQ(n, 15);
}
