// The input hub's gesture rules, driven frame by frame on the 60 fps virtual clock.
#include <gtest/gtest.h>

#include "InputTestWorld.h"
#include "host/core/Log.h"
#include "input/TactoUtilities.h"

using TC = TactoConstants;
using Names = std::vector<std::string>;

namespace {
// One bit of the headset's button mask, so it can be joined to others with |, as the held-Back
// test does.
constexpr uint32_t kTrigger = HeadsetButton::PrimaryIndexTrigger;
}

TEST(TactoRecords, ConstructedWithSentinels) {
    // A fresh record holds -99 in its positions and begin times, far from the pad positions
    // (within 1 of the centre) and the clock times that these tests feed in.
    InputTouch t;
    EXPECT_EQ(t.currentTouchPosition, Vec2(-99, -99));
    EXPECT_EQ(t.originalTouchPosition, Vec2(-99, -99));
    EXPECT_EQ(t.previousTouchOriginalPosition, Vec2(-99, -99));
    EXPECT_EQ(t.currentTouchBeginTimestamp, -99.0f);
    EXPECT_EQ(t.previousTouchBeginTimestamp, -99.0f);
    EXPECT_EQ(t.touchType, TC::TOUCH_TYPE::Miscellaneous);
    EXPECT_EQ(t.swipeType, TC::SWIPE_TYPE::None);
    ButtonClick b;
    EXPECT_EQ(b.button, TC::CONTROLLER_BUTTON::AButton);
    EXPECT_EQ(b.currentClickBeginTimestamp, -99.0f);
    EXPECT_FALSE(b.currentlyPressed || b.previousFramePressed);
    // The numbers are pinned, not just the names: a value inserted before Back would shift it off
    // 9. The trigger must also have the same number in both enums.
    EXPECT_EQ(static_cast<int>(TC::CONTROLLER_BUTTON::Back), 9);
    EXPECT_EQ(static_cast<int>(TC::BUTTON_CONDITION::GearVRTriggerPressed),
              static_cast<int>(TC::CONTROLLER_BUTTON::GearVRTrigger));
}

TEST(TactoUtilities, SwipeDirections) {
    struct Case { Vec2 d; TC::SWIPE_TYPE want; };
    // The larger component decides, and a tie goes to the vertical: {0.5, 0.5} is Up and {-0.5,
    // -0.5} is Down, while {-0.7, 0.1} is Left.
    const Case cases[] = {{{0, 0.7f}, TC::SWIPE_TYPE::Up},     {{0, -0.7f}, TC::SWIPE_TYPE::Down},
                          {{0.5f, 0.5f}, TC::SWIPE_TYPE::Up},  {{-0.7f, 0.1f}, TC::SWIPE_TYPE::Left},
                          {{0.8f, -0.2f}, TC::SWIPE_TYPE::Right}, {{-0.5f, -0.5f}, TC::SWIPE_TYPE::Down}};
    for (const Case& c : cases) {
        InputTouch t;
        t.originalTouchPosition = {0.1f, 0.1f};
        t.currentTouchPosition = t.originalTouchPosition + c.d;
        EXPECT_EQ(TactoUtilities::determineSwipeType(t), c.want) << c.d.x << "," << c.d.y;
    }
}

TEST(TactoUtilities, ControllerVector3) {
    using A = TC::AXIS;
    // The first value goes to the first axis and the second to the second. A negative axis flips
    // the sign, so 0.25 on NegativeZAxis gives z = -0.25.
    EXPECT_EQ(TactoUtilities::getControllerVector3(0.5f, 0.25f, A::XAxis, A::NegativeZAxis), Vec3(0.5f, 0, -0.25f));
    // Two values on the same axis add up: 0.5 + 0.25 = 0.75.
    EXPECT_EQ(TactoUtilities::getControllerVector3(0.5f, 0.25f, A::YAxis, A::YAxis), Vec3(0, 0.75f, 0));
    // None drops its value, so the 0.5 appears nowhere in the result.
    EXPECT_EQ(TactoUtilities::getControllerVector3(0.5f, 0.25f, A::None, A::NegativeXAxis), Vec3(-0.25f, 0, 0));
}

TEST(TactoHelperTouch, OneFrameTap) {
    InputWorld w;
    EventLog log;
    log.all();
    // An idle frame comes first so that the hub sees the finger go down. A touch that is already
    // down in the first frame is treated differently, as TouchAlreadyDownAtStartRaisesNoSwipe
    // shows.
    w.frame(false);
    w.frame(true, {0.2f, 0.2f});
    EXPECT_EQ(log.take(), (Names{"TouchStart", "Touch"}));
    // take() empties the log, so this list holds the release frame alone. The general end event
    // comes before the quick one.
    w.frame(false);
    EXPECT_EQ(log.take(), (Names{"TouchEnd", "QuickTouchEnd"}));
}

TEST(TactoHelperTouch, TapReleasedAtQuickLimitIsNotQuick) {
    InputWorld w;
    w.dt = 0.1;
    EventLog log;
    log.all();
    w.frame(false);
    w.frame(true);           // t = 0.1, touch begins
    w.frame(true);           // t = 0.2, held 0.1
    w.frame(false);          // t = 0.3, released after 0.2: not strictly below
    // Only the quick event depends on the time limit; the plain TouchEnd comes with the release
    // either way.
    EXPECT_EQ(log.count("QuickTouchEnd"), 0);
    EXPECT_EQ(log.count("TouchEnd"), 1);
}

TEST(TactoHelperTouch, LongPressStartsOnceAndEndsOnRelease) {
    InputWorld w;
    EventLog log;
    log.all();
    w.frame(false);
    // 90 frames are 1.5 s. With the long press reached after 1 s, about 30 frames are left for
    // LongTouch, so the bound of 20 below does not hang on the exact frame.
    w.frames(90, true, {0.1f, 0});
    EXPECT_EQ(log.count("LongTouchStart"), 1);
    EXPECT_GT(log.count("LongTouch"), 20);
    // LongTouch always follows Touch in the same frame.
    for (size_t i = 0; i < log.names.size(); ++i)
        if (log.names[i] == "LongTouch") {
            EXPECT_EQ(log.names[i - 1], "Touch");
        }
    log.take();
    w.frame(false);
    EXPECT_EQ(log.take(), (Names{"TouchEnd", "LongTouchEnd"}));
}

TEST(TactoHelperTouch, DoubleTapWindowAndDistance) {
    // The gap runs from the start of the first tap to the start of the second, in seconds.
    struct Case { float gap; Vec2 second; bool doubleEnd; TC::TOUCH_TYPE type; };
    const Case cases[] = {
        {0.3f, {0.2f, 0.2f}, true, TC::TOUCH_TYPE::DoublePress},    // same spot, released in time
        {0.3f, {0.35f, 0.2f}, false, TC::TOUCH_TYPE::QuickPress},   // 0.15 apart: a new tap
    };
    for (const Case& c : cases) {
        InputWorld w;
        EventLog log;
        log.all();
        w.frame(false);
        w.frames(3, true, {0.2f, 0.2f});
        // 0.3 s is 18 frames at 60 fps. The first tap used 3 of them, so 15 idle frames remain and
        // the second tap begins exactly 18 frames after the first.
        w.frames(static_cast<int>(c.gap * 60) - 3, false);
        w.frame(true, c.second);
        // The type is already settled in the frame where the second tap goes down; DoubleTouchEnd
        // has to wait for the release.
        EXPECT_EQ(w.hub->touch().touchType, c.type);
        w.frame(false);
        EXPECT_EQ(log.count("DoubleTouchEnd"), c.doubleEnd ? 1 : 0);
    }
}

TEST(TactoHelperTouch, SecondTapReleasedLateIsNoDoubleEnd) {
    InputWorld w;
    EventLog log;
    log.all();
    w.frame(false);
    w.frames(2, true);
    w.frames(16, false);  // second tap begins 0.3 s after the first
    w.frames(20, true);   // released 0.63 s after the first began
    w.frame(false);
    // Taps begun 0.3 s apart at one spot do count as double in the test above, so here it is the
    // late release that withholds the event. Each release still raises its own TouchEnd, hence
    // two.
    EXPECT_EQ(log.count("DoubleTouchEnd"), 0);
    EXPECT_EQ(log.count("TouchEnd"), 2);
}

TEST(TactoHelperTouch, SwipeOncePerTouchWithDirection) {
    InputWorld w;
    EventLog log;
    log.all();
    w.frame(false);
    w.frame(true, {0, -0.3f});
    // Only 0.3 from the start, short of the swipe length of 0.6, so the swipe must come from the
    // next frame. The frame after that is 0.9 away and must not raise a second one.
    w.frame(true, {0, 0.0f});
    w.frame(true, {0, 0.45f}); // 0.75 up from the start
    w.frame(true, {0, 0.6f});
    EXPECT_EQ(log.count("SwipeDetected"), 1);
    ASSERT_EQ(log.swipes.size(), 1u);
    EXPECT_EQ(log.swipes[0], TC::SWIPE_TYPE::Up);
    EXPECT_EQ(w.hub->touch().touchType, TC::TOUCH_TYPE::Swipe);
    w.frame(true, {0, -0.3f}); // back at the start: still a swipe
    EXPECT_EQ(w.hub->touch().touchType, TC::TOUCH_TYPE::Swipe);
}

TEST(TactoHelperTouch, LongPressThenSlideAway) {
    InputWorld w;
    EventLog log;
    log.all();
    w.frame(false);
    w.frames(70, true, {0, 0});
    log.take();
    w.frame(true, {0.7f, 0});
    // One step of 0.7 passes both the press length (0.1) and the swipe length (0.6). The long
    // touch is closed before the swipe is reported, and Touch still follows, but without a
    // LongTouch.
    EXPECT_EQ(log.take(), (Names{"LongTouchEnd", "SwipeDetected", "Touch"}));
}

TEST(TactoHelperTouch, LongPressThatDriftsWithoutSwipingEndsAndStartsAgain) {
    // Held 70 frames (past the 1 s long press), then slid 0.2: past the press length
    // (0.1), short of a swipe (0.6). The long touch ends, the press is no long press now;
    // slid back, it becomes one again.
    InputWorld w;
    EventLog log;
    log.all();
    w.frame(false);
    w.frames(70, true, {0, 0});
    ASSERT_EQ(w.hub->touch().touchType, TC::TOUCH_TYPE::LongPress);
    log.take();
    w.frame(true, {0.2f, 0});
    EXPECT_EQ(log.take(), (Names{"LongTouchEnd", "Touch"}));
    EXPECT_EQ(w.hub->touch().touchType, TC::TOUCH_TYPE::Miscellaneous);
    w.frame(true, {0.2f, 0});
    EXPECT_EQ(log.take(), (Names{"Touch"})); // no long touch while away
    // 0.02 from the start is within the press length again. The long touch restarts in this very
    // frame, so the hold time still counts from the first contact and no new 1 s wait is needed.
    w.frame(true, {0.02f, 0});
    EXPECT_EQ(log.take(), (Names{"LongTouchStart", "Touch", "LongTouch"}));
    EXPECT_EQ(w.hub->touch().touchType, TC::TOUCH_TYPE::LongPress);
    EXPECT_EQ(log.count("SwipeDetected"), 0);
    w.frame(false);
    EXPECT_EQ(log.take(), (Names{"TouchEnd", "LongTouchEnd"}));
}

TEST(TactoHelperTouch, TouchAlreadyDownAtStartRaisesNoSwipe) {
    InputWorld w;
    EventLog log;
    log.all();
    // There is no idle frame before this on purpose: the finger is down from the first frame. The
    // slide of 0.8 that follows would otherwise be long enough for a swipe.
    w.frame(true, {0, 0});
    w.frame(true, {0.8f, 0});
    EXPECT_EQ(log.count("SwipeDetected"), 0);
}

TEST(TactoHelperTouch, NoRuntimeNoTouch) {
    // No backend declared a headset: the hub finds no runtime, even when an earlier test
    // in this process had one (the engine starts from blank shared state).
    { InputWorld earlier; }
    // The plain test world is used because InputWorld brings a headset runtime with it, as the
    // block above relies on.
    coretest::TestWorld w;
    TactoHelper* hub = w.add<TactoHelper>("Hub");
    w.start();
    EventLog log;
    log.all();
    // A touch and a present controller are both supplied, so the missing runtime is the only thing
    // left to keep the hub silent.
    w.touch(true);
    w.controller().present = true;
    w.frames(2);
    EXPECT_FALSE(TactoHelper::isGearVR);
    EXPECT_FALSE(hub->touching());
    EXPECT_EQ(log.count("TouchStart"), 0);
}

TEST(TactoHelperButtons, TriggerHeldTwoSeconds) {
    InputWorld w;
    EventLog log;
    log.all();
    w.frame(false);
    w.frames(120, false, {}, kTrigger);
    EXPECT_EQ(log.count("ClickStart"), 1);
    // Click comes in each of the 120 held frames, the first included, while the two start events
    // come once for the whole hold.
    EXPECT_EQ(log.count("Click"), 120);
    EXPECT_EQ(log.count("LongClickStart"), 1);
    EXPECT_GT(log.count("LongClick"), 50);
    log.take();
    w.frame(false);
    // As with touches, the general end event comes before the long one.
    EXPECT_EQ(log.take(), (Names{"ClickEnd", "LongClickEnd"}));
}

TEST(TactoHelperButtons, DoublePressAndQuickRelease) {
    InputWorld w;
    EventLog log;
    log.all();
    w.frame(false);
    // Three pressed frames, one released and twenty idle make 24 frames, which is the 0.4 s
    // between the starts of the two presses.
    w.frames(3, false, {}, kTrigger);
    w.frame(false);
    EXPECT_EQ(log.count("QuickClickEnd"), 1);
    w.frames(20, false);                // second press begins 0.4 s after the first
    w.frames(3, false, {}, kTrigger);  // released 0.45 s after the first began
    w.frame(false);
    EXPECT_EQ(log.count("DoubleClickEnd"), 1);
}

TEST(TactoHelperButtons, EscapeIsBackAndComesBeforeTrigger) {
    InputWorld w;
    EventLog log;
    log.click("ClickStart", TactoHelper::On_ClickStart);
    w.frame(false);
    Input::setKey(Key::Escape, true);
    w.frame(false, {}, kTrigger);
    Input::setKey(Key::Escape, false);
    // Both buttons go down in the same frame, so the order of this list is the order in which the
    // hub raises their events.
    ASSERT_EQ(log.buttons.size(), 2u);
    EXPECT_EQ(log.buttons[0], TC::CONTROLLER_BUTTON::Back);
    EXPECT_EQ(log.buttons[1], TC::CONTROLLER_BUTTON::GearVRTrigger);
}

TEST(TactoHelperButtons, TheHeadsetsBackIsBackToo) {
    // The hand controller's Back button raises the same events as Escape; held over
    // several frames it is one press.
    InputWorld w;
    EventLog log;
    log.click("ClickStart", TactoHelper::On_ClickStart);
    log.click("ClickEnd", TactoHelper::On_ClickEnd);
    w.frame(false);
    w.frames(3, false, {}, HeadsetButton::Back);
    w.frame(false);
    EXPECT_EQ(log.names, (std::vector<std::string>{"ClickStart", "ClickEnd"}));
    // The log notes a button for each event, here one for the start and one for the end.
    ASSERT_EQ(log.buttons.size(), 2u);
    EXPECT_EQ(log.buttons[0], TC::CONTROLLER_BUTTON::Back);
    EXPECT_EQ(log.buttons[1], TC::CONTROLLER_BUTTON::Back);
}

TEST(TactoHelperButtons, APressHeldFromBeforeTheSceneIsNoNewPress) {
    // Back held while the scene opens (it was pressed to leave the one before) raises
    // nothing until let go; the next press is a press. A button pressed after the
    // first frame is not affected.
    coretest::TestWorld world;
    world.withHub();
    // The button must be held before start(), so that the hub's first frame already finds it down.
    world.hold(HeadsetButton::Back);
    world.start();
    EventLog log;
    log.click("ClickStart", TactoHelper::On_ClickStart);
    log.click("ClickEnd", TactoHelper::On_ClickEnd);
    for (int i = 0; i < 5; ++i) world.frame(1.0 / 60);
    // hold() takes the whole mask, so Back is named again to stay down while the trigger is added.
    world.hold(HeadsetButton::Back | kTrigger);
    world.frame(1.0 / 60);
    // Back has now been down for six frames without an entry; the trigger, pressed after the first
    // frame, counts at once.
    EXPECT_EQ(log.buttons, (std::vector<TC::CONTROLLER_BUTTON>{TC::CONTROLLER_BUTTON::GearVRTrigger}));
    world.hold(0);
    world.frame(1.0 / 60);
    EXPECT_EQ(log.names, (std::vector<std::string>{"ClickStart", "ClickEnd"})) << "only the trigger's";
    world.hold(HeadsetButton::Back);
    world.frame(1.0 / 60);
    // The list has run on since the start: the trigger's start and end, then this new press of
    // Back.
    ASSERT_EQ(log.buttons.size(), 3u);
    EXPECT_EQ(log.buttons[2], TC::CONTROLLER_BUTTON::Back);
}

TEST(TactoHelperMotion, AccelerationFilterAndStillness) {
    InputWorld w;
    std::vector<Vec3> vel;
    // The hub integrates motion only while On_Motion has a listener, so this subscription is
    // needed for the velocity as well as for recording it.
    TactoHelper::On_Motion.subscribe(&vel, [&](Motion& m) { vel.push_back(m.currentVel); });
    // These values must be filtered out entirely. The z axis has the higher threshold: 6.0 is
    // dropped there, while 0.3 passes on x below.
    Headset::state().acceleration = {0.1f, 0.2f, 6.0f};
    w.frame(false);
    EXPECT_EQ(vel.back(), Vec3(0, 0, 0));
    Headset::state().acceleration = {-0.3f, 0.4f, -7.0f};
    w.frame(false);
    float dt = 1.0f / 60;
    // Velocity grows by acceleration times frame time: -0.3 / 60 = -0.005 on x and -7 / 60 = about
    // -0.117 on z. The filtered frame before added nothing.
    EXPECT_NEAR(vel.back().x, -0.3f * dt, 1e-6);
    EXPECT_NEAR(vel.back().z, -7.0f * dt, 1e-6);
    // Two frames with no filtered acceleration zero the velocity.
    Headset::state().acceleration = {};
    w.frame(false);
    w.frame(false);
    EXPECT_EQ(vel.back(), Vec3(0, 0, 0));
}

TEST(TactoHelperMotion, NoListenerNoIntegration) {
    InputWorld w;
    // 1 on x is above the 0.3 that passes the filter in the test above, so the zero velocity comes
    // from the missing listener and not from the filter.
    Headset::state().acceleration = {1, 1, 1};
    w.frames(5, false);
    EXPECT_EQ(w.hub->motion().currentVel, Vec3(0, 0, 0));
    EXPECT_EQ(w.hub->motion().currentOrientation, Quat::identity());
}

TEST(TactoHelperMotion, NaNOrientationNeverReachesTheRecord) {
    InputWorld w;
    // The empty listener is there to switch motion tracking on; without it the record would keep
    // its identity orientation and the check would prove nothing.
    TactoHelper::On_Motion.subscribe(&w, [](Motion&) {});
    Headset::state().orientation = {NAN, 0, 0, 1};
    // This has to run before the frame, since the hub reads the headset state during it.
    Headset::sanitize();
    w.frame(false);
    EXPECT_TRUE(math::isFinite(w.hub->motion().currentOrientation));
}

TEST(TactoHelperShared, ResetMotionWithoutHubLogsOnce) {
    // The instance is shared by the whole process, so it is cleared here to make sure that
    // resetMotion() finds no hub.
    TactoHelper::mInstance = nullptr;
    LogCapture cap;
    TactoHelper::resetMotion();
    TactoHelper::resetMotion();
    // Two calls, one error: the missing hub is reported the first time only.
    EXPECT_EQ(cap.count(LogLevel::Error), 1);
}

TEST(TactoHelperShared, InstanceClearsWhenHubIsDestroyed) {
    {
        InputWorld w;
        EXPECT_EQ(TactoHelper::mInstance.get(), w.hub);
    }
    // The world and its hub died with the block above, and the shared handle must now read as null
    // rather than point at the dead hub.
    EXPECT_EQ(TactoHelper::mInstance.get(), nullptr);
}
