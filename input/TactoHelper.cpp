/*
 * Polls the touchpad, buttons, sticks and motion sensors once a frame and turns them into events
 * on static members. Readings go into long-lived records that handlers receive by reference, so a
 * handler sees the live record and must not keep it as a snapshot. Touches and clicks follow one
 * scheme: a press starts as quick or double, may turn long or miscellaneous as time passes, and
 * its type at release picks the closing event. The functions at the end give the records their
 * JSON form for the trace.
 */
#include "input/TactoHelper.h"

#include <cmath>

#include "host/Engine.h"
#include "host/ProcessState.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/time/Time.h"

#if __has_include("host/render/Camera.h")
#include "host/render/Camera.h"
// Lets the hub build without the renderer; returnUICamera then returns nullptr.
#define BS_HAVE_CAMERA 1
#endif

using TC = TactoConstants;

BS_COMPONENT(TactoHelper)
BS_COMPONENT(HeadsetManager)

// The hub's shared flags outlive the hub; a new engine starts without a runtime until
// its hub finds one. (The events are cleared with every other event.)
BS_PROCESS_RESET(TactoHelperShared) {
    TactoHelper::isGearVR = false;
    TactoHelper::touchDevice = TactoConstants::TOUCH_DEVICE::HMD;
    TactoHelper::mInstance = nullptr;
}

void TactoHelper::Describe(ComponentType<TactoHelper>& t) {
    t.field("maxPressLength", &TactoHelper::maxPressLength)
        .field("requiredSwipeLength", &TactoHelper::requiredSwipeLength)
        .field("maxQuickTapTime", &TactoHelper::maxQuickTapTime)
        .field("minLongTapTime", &TactoHelper::minLongTapTime)
        .field("maxDoubleTapTime", &TactoHelper::maxDoubleTapTime);
}

namespace {
float now() { return static_cast<float>(Time::now()); }

// onCreate clears the events through this table, so a new event has to be added here too, or
// handlers from an earlier hub would stay on it. The count below must be raised with it, or the
// build stops.
EventBase* const kAllEvents[] = {
    &TactoHelper::On_TouchStart,    &TactoHelper::On_Touch,          &TactoHelper::On_TouchEnd,
    &TactoHelper::On_QuickTouchEnd, &TactoHelper::On_LongTouchStart, &TactoHelper::On_LongTouch,
    &TactoHelper::On_LongTouchEnd,  &TactoHelper::On_DoubleTouchEnd, &TactoHelper::On_SwipeDetected,
    &TactoHelper::On_ClickStart,    &TactoHelper::On_Click,          &TactoHelper::On_ClickEnd,
    &TactoHelper::On_QuickClickEnd, &TactoHelper::On_LongClickStart, &TactoHelper::On_LongClick,
    &TactoHelper::On_LongClickEnd,  &TactoHelper::On_DoubleClickEnd, &TactoHelper::On_LeftStick,
    &TactoHelper::On_RightStick,    &TactoHelper::On_Dpad,           &TactoHelper::On_LeftTrigger,
    &TactoHelper::On_RightTrigger,  &TactoHelper::On_Motion};
static_assert(sizeof(kAllEvents) / sizeof(kAllEvents[0]) == 23);

// Callers spell out the reference type, as in raiseIf<InputTouch&>. Left to deduction, the
// argument would give a plain InputTouch, which conflicts with the event's own parameter, and the
// call would not compile.
template <class... A> void raiseIf(Event<A...>& e, A... a) {
    if (e.wanted()) e.raise(a...);
}
} // namespace

void TactoHelper::onCreate() {
    mInstance = this;
    myTouch = InputTouch{};
    myMotion = Motion{};
    myMotion.currentOrientation = Quat::identity();
    // Drops every handler registered so far, so components have to subscribe after the hub is
    // created.
    for (EventBase* e : kAllEvents) e->clear();
    for (const std::string& name : Headset::supportedDevices())
        if (name == kHeadsetDeviceName) {
            isGearVR = true;
            addComponent<HeadsetManager>();
        }
}

void TactoHelper::onDestroy() {
    // mInstance is a checked reference: it reads as none once this hub is freed.
}

void TactoHelper::onFirstFrame() {
    // This order fixes each button's slot in buttonArray and in m_heldSinceStart, which share an
    // index.
    static constexpr TC::CONTROLLER_BUTTON order[13] = {
        TC::CONTROLLER_BUTTON::AButton,        TC::CONTROLLER_BUTTON::BButton,
        TC::CONTROLLER_BUTTON::XButton,        TC::CONTROLLER_BUTTON::YButton,
        TC::CONTROLLER_BUTTON::LeftBumper,     TC::CONTROLLER_BUTTON::RightBumper,
        TC::CONTROLLER_BUTTON::StartButton,    TC::CONTROLLER_BUTTON::Back,
        TC::CONTROLLER_BUTTON::LeftStickPush,  TC::CONTROLLER_BUTTON::RightStickPush,
        TC::CONTROLLER_BUTTON::GearVRTouchClick, TC::CONTROLLER_BUTTON::GearVRTrigger,
        TC::CONTROLLER_BUTTON::GearVRHMDPadTap};
    for (int i = 0; i < 13; ++i) {
        buttonArray[static_cast<size_t>(i)] = ButtonClick{};
        buttonArray[static_cast<size_t>(i)].button = order[i];
        // A button already down when the hub starts, perhaps from the press that opened the scene,
        // is marked here so that buttons() ignores it until it has been released.
        m_heldSinceStart[static_cast<size_t>(i)] = buttonState(order[i]);
    }
    // The enum's values 0 to 4 must stand in the same order as the src table in analogue(),
    // because both are reached by this index.
    for (int i = 0; i < 5; ++i) {
        axisArray[static_cast<size_t>(i)] = ControllerAxis{};
        axisArray[static_cast<size_t>(i)].axis = static_cast<TC::CONTROLLER_AXIS>(i);
    }
    m_recordsReady = true;
}

// The records must exist before the first reading, and readTouchpad must run before touchGestures,
// which compares its result with the touch state of the last frame.
void TactoHelper::onFrame() {
    if (!m_recordsReady) onFirstFrame();
    readTouchpad();
    touchGestures();
    buttons();
    analogue();
    // Nothing here runs inside an authoring tool, so motion is derived only for listeners.
    if (On_Motion.handlerCount() > 0) deriveMotion();
}

// Without the headset device nothing is read and the touch state stays as it was. In the frame of
// a release neither branch below runs, so the end events still carry the last position touched
// rather than a reading taken after the finger left.
void TactoHelper::readTouchpad() {
    if (!isGearVR) return;
    currentlyTouching = Headset::touchpadTouched();
    uint32_t ac = Headset::activeController();
    touchDevice = (ac == HeadsetController::LTrackedRemote || ac == HeadsetController::RTrackedRemote)
                      ? TC::TOUCH_DEVICE::MotionController
                      : TC::TOUCH_DEVICE::HMD;
    if (currentlyTouching && !previousTouching) {
        // Start and current position begin equal, so the travelled distance starts at 0.
        myTouch.originalTouchPosition = myTouch.currentTouchPosition = Headset::touchpadPosition();
        myTouch.currentTouchBeginTimestamp = now();
    } else if (currentlyTouching && previousTouching) {
        myTouch.currentTouchPosition = Headset::touchpadPosition();
    }
}

// Takes one of three paths: finger up, first frame down, or finger held. Each path updates
// previousTouching as it finishes, after readTouchpad has used the old value to recognise a new
// touch.
void TactoHelper::touchGestures() {
    InputTouch& t = myTouch;
    const float tnow = now();
    if (!currentlyTouching) {
        if (previousTouching) {
            float elapsed = tnow - t.currentTouchBeginTimestamp;
            // The general end event comes first, then at most one specific to the type. All are
            // raised before the record is reset, so handlers can still read positions, type and
            // swipe direction.
            raiseIf<InputTouch&>(On_TouchEnd, t);
            switch (t.touchType) {
            case TC::TOUCH_TYPE::QuickPress:
                // The time is tested again because it may run out between the last held frame and
                // the release. With a limit of 0.3, a touch last seen at 0.29 and released at 0.31
                // is still a QuickPress but raises no quick end.
                if (elapsed < maxQuickTapTime) raiseIf<InputTouch&>(On_QuickTouchEnd, t);
                break;
            case TC::TOUCH_TYPE::LongPress:
                if (elapsed > minLongTapTime) raiseIf<InputTouch&>(On_LongTouchEnd, t);
                break;
            case TC::TOUCH_TYPE::DoublePress:
                // Measured from the start of the first touch to the release of the second. With a
                // limit of 0.5, touches starting at 10.0 and 10.3 form a double if the second ends
                // at 10.4, but not if it ends at 10.6.
                if (tnow - t.previousTouchBeginTimestamp < maxDoubleTapTime)
                    raiseIf<InputTouch&>(On_DoubleTouchEnd, t);
                break;
            default: break;
            }
            // Saved before the reset below wipes them, for the double test of the next touch.
            // Every finished touch is saved whatever its type, so a third quick tap can pair with
            // the second.
            t.previousTouchBeginTimestamp = t.currentTouchBeginTimestamp;
            t.previousTouchOriginalPosition = t.originalTouchPosition;
        }
        // This reset runs in each frame without a touch, not just at the release. It also reopens
        // swipeAllowed for the next touch.
        t.originalTouchPosition = t.currentTouchPosition = TC::NOT_TOUCHING;
        t.currentTouchBeginTimestamp = TC::NO_TIMESTAMP;
        t.touchType = TC::TOUCH_TYPE::Miscellaneous;
        t.swipeType = TC::SWIPE_TYPE::None;
        swipeAllowed = true;
        previousTouching = false;
        return;
    }
    if (!previousTouching) {
        t.swipeType = TC::SWIPE_TYPE::None;
        // A double needs two starts close in both time and place. The sentinel test keeps a touch
        // with no predecessor from being taken for one.
        bool isDouble = t.previousTouchBeginTimestamp != TC::NO_TIMESTAMP &&
                        t.currentTouchBeginTimestamp - t.previousTouchBeginTimestamp < maxDoubleTapTime &&
                        TactoUtilities::determineDistance(t.previousTouchOriginalPosition,
                                                          t.originalTouchPosition) < maxPressLength;
        t.touchType = isDouble ? TC::TOUCH_TYPE::DoublePress : TC::TOUCH_TYPE::QuickPress;
        raiseIf<InputTouch&>(On_TouchStart, t);
        raiseIf<InputTouch&>(On_Touch, t);
        previousTouching = true;
        return;
    }
    // Distance is taken from the start point to the current one, not along the path, so a finger
    // that strays and returns counts as near again.
    float distance = TactoUtilities::determineDistance(t.originalTouchPosition, t.currentTouchPosition);
    float elapsed = tnow - t.currentTouchBeginTimestamp;
    if (t.touchType == TC::TOUCH_TYPE::Miscellaneous && distance < maxPressLength && elapsed < maxQuickTapTime)
        t.touchType = TC::TOUCH_TYPE::QuickPress;
    // LongPress is not in this list, so its start event is not repeated while the press holds. A
    // long press that strayed became Miscellaneous, so it starts again if the finger comes back; a
    // Swipe is not listed either and stays a swipe until release.
    if ((t.touchType == TC::TOUCH_TYPE::Miscellaneous || t.touchType == TC::TOUCH_TYPE::QuickPress ||
         t.touchType == TC::TOUCH_TYPE::DoublePress) &&
        distance < maxPressLength && elapsed > minLongTapTime) {
        t.touchType = TC::TOUCH_TYPE::LongPress;
        raiseIf<InputTouch&>(On_LongTouchStart, t);
    }
    // A long press is closed first, so its start event gets a matching end. Changing the type to
    // Swipe also keeps the switch below from sending a second one. The direction is worked out
    // again in each frame beyond the limit, but swipeAllowed lets one event through per touch.
    if (distance > requiredSwipeLength) {
        if (t.touchType == TC::TOUCH_TYPE::LongPress) raiseIf<InputTouch&>(On_LongTouchEnd, t);
        t.touchType = TC::TOUCH_TYPE::Swipe;
        t.swipeType = TactoUtilities::determineSwipeType(t);
        if (swipeAllowed) {
            raiseIf<InputTouch&>(On_SwipeDetected, t);
            swipeAllowed = false;
        }
    }
    // Withdraws a type the touch no longer fits. With a quick limit of 0.3 and a long limit of
    // 0.5, a still finger is a QuickPress at 0.2, Miscellaneous at 0.4 and a LongPress at 0.6;
    // lifted at 0.4, it raises On_TouchEnd alone.
    switch (t.touchType) {
    case TC::TOUCH_TYPE::QuickPress:
        if (distance > maxPressLength) t.touchType = TC::TOUCH_TYPE::Miscellaneous;
        if (elapsed > maxQuickTapTime) t.touchType = TC::TOUCH_TYPE::Miscellaneous;
        break;
    case TC::TOUCH_TYPE::LongPress:
        // Reached when the finger has moved too far for a press but not far enough for a swipe.
        if (distance > maxPressLength) {
            t.touchType = TC::TOUCH_TYPE::Miscellaneous;
            raiseIf<InputTouch&>(On_LongTouchEnd, t);
        }
        break;
    case TC::TOUCH_TYPE::DoublePress:
        if (distance > maxPressLength) t.touchType = TC::TOUCH_TYPE::Miscellaneous;
        if (elapsed > maxDoubleTapTime) t.touchType = TC::TOUCH_TYPE::Miscellaneous;
        break;
    default: break;
    }
    // Raised after the type is settled, so handlers see this frame's type.
    raiseIf<InputTouch&>(On_Touch, t);
    if (t.touchType == TC::TOUCH_TYPE::LongPress) raiseIf<InputTouch&>(On_LongTouch, t);
    previousTouching = true;
}

// Gives the raw state, down or up, at this moment; buttons() finds the presses and releases by
// comparing frames.
bool TactoHelper::buttonState(TC::CONTROLLER_BUTTON b) const {
    switch (b) {
    case TC::CONTROLLER_BUTTON::AButton: return Input::getJoystickButton(1, 0);
    case TC::CONTROLLER_BUTTON::BButton: return Input::getJoystickButton(1, 1);
    case TC::CONTROLLER_BUTTON::XButton: return Input::getJoystickButton(1, 2);
    case TC::CONTROLLER_BUTTON::YButton: return Input::getJoystickButton(1, 3);
    case TC::CONTROLLER_BUTTON::LeftBumper: return Input::getJoystickButton(1, 4);
    case TC::CONTROLLER_BUTTON::RightBumper: return Input::getJoystickButton(1, 5);
    case TC::CONTROLLER_BUTTON::StartButton: return Input::getJoystickButton(1, 10);
    case TC::CONTROLLER_BUTTON::LeftStickPush: return Input::getJoystickButton(1, 8);
    case TC::CONTROLLER_BUTTON::RightStickPush: return Input::getJoystickButton(1, 9);
    case TC::CONTROLLER_BUTTON::Back:
        // The headset's own Back (the hand controller's button, as the experience scenes
        // read it) as well as a gamepad's and the keyboard's, so a Back bound through
        // the hub answers the same button that leaves a scene.
        return Input::getJoystickButton(1, 11) || Input::getKey(Key::Escape) ||
               Headset::get(HeadsetButton::Back, HeadsetController::Active);
    case TC::CONTROLLER_BUTTON::GearVRTouchClick:
        return isGearVR && Headset::get(HeadsetButton::PrimaryTouchpad);
    case TC::CONTROLLER_BUTTON::GearVRTrigger:
        return isGearVR && Headset::get(HeadsetButton::PrimaryIndexTrigger);
    // The touchpad reading also serves the hand remotes, as readTouchpad shows, so a touch counts
    // as a tap on the headset's own pad when neither remote is active.
    case TC::CONTROLLER_BUTTON::GearVRHMDPadTap: {
        uint32_t ac = Headset::activeController();
        return isGearVR && Headset::touchpadTouched() && ac != HeadsetController::LTrackedRemote &&
               ac != HeadsetController::RTrackedRemote;
    }
    }
    return false;
}

// Follows the scheme of touchGestures for each button on its own, without the tests on position.
void TactoHelper::buttons() {
    const float tnow = now();
    for (size_t i = 0; i < buttonArray.size(); ++i) {
        ButtonClick& b = buttonArray[i];
        b.currentlyPressed = buttonState(b.button);
        // While the button is still held from the start, it raises nothing. Its release is
        // swallowed too, as an end event would have no start before it, and the button works
        // normally from the next frame.
        if (m_heldSinceStart[i]) {
            if (b.currentlyPressed) continue;
            m_heldSinceStart[i] = false;
            continue;
        }
        // Meaningful for a held or just released button. For a new press the start time is not set
        // yet, so that branch leaves this value alone.
        float elapsed = tnow - b.currentClickBeginTimestamp;
        if (b.currentlyPressed && b.previousFramePressed) {
            if (b.clickType == TC::CLICK_TYPE::Miscellaneous && elapsed < maxQuickTapTime)
                b.clickType = TC::CLICK_TYPE::QuickPress;
            // Any type can turn long, a double included. Nothing below takes LongPress away again,
            // so the start event comes once per press and the type lasts until release.
            if (b.clickType != TC::CLICK_TYPE::LongPress && elapsed > minLongTapTime) {
                b.clickType = TC::CLICK_TYPE::LongPress;
                raiseIf<ButtonClick&>(On_LongClickStart, b);
            }
            // A quick or double press that outlasts its limit loses its type. Unless it then
            // reaches the long limit, it ends with On_ClickEnd alone.
            if (b.clickType == TC::CLICK_TYPE::QuickPress && elapsed > maxQuickTapTime)
                b.clickType = TC::CLICK_TYPE::Miscellaneous;
            else if (b.clickType == TC::CLICK_TYPE::DoublePress && elapsed > maxDoubleTapTime)
                b.clickType = TC::CLICK_TYPE::Miscellaneous;
            raiseIf<ButtonClick&>(On_Click, b);
            if (b.clickType == TC::CLICK_TYPE::LongPress) raiseIf<ButtonClick&>(On_LongClick, b);
            b.previousFramePressed = true;
        } else if (b.currentlyPressed) {
            b.currentClickBeginTimestamp = tnow;
            // Compares the starts of two presses: with a limit of 0.5, presses at 2.0 and 2.4 make
            // the second a double.
            b.clickType = (b.previousClickBeginTimestamp != TC::NO_TIMESTAMP &&
                           b.currentClickBeginTimestamp - b.previousClickBeginTimestamp < maxDoubleTapTime)
                              ? TC::CLICK_TYPE::DoublePress
                              : TC::CLICK_TYPE::QuickPress;
            raiseIf<ButtonClick&>(On_ClickStart, b);
            raiseIf<ButtonClick&>(On_Click, b);
            b.previousFramePressed = true;
        } else {
            if (b.previousFramePressed) {
                raiseIf<ButtonClick&>(On_ClickEnd, b);
                switch (b.clickType) {
                case TC::CLICK_TYPE::QuickPress:
                    if (elapsed < maxQuickTapTime) raiseIf<ButtonClick&>(On_QuickClickEnd, b);
                    break;
                case TC::CLICK_TYPE::LongPress:
                    if (elapsed > minLongTapTime) raiseIf<ButtonClick&>(On_LongClickEnd, b);
                    break;
                case TC::CLICK_TYPE::DoublePress:
                    if (tnow - b.previousClickBeginTimestamp < maxDoubleTapTime)
                        raiseIf<ButtonClick&>(On_DoubleClickEnd, b);
                    break;
                default: break;
                }
                // Has to precede the reset of the current timestamp below, or the next press would
                // have nothing to be measured against.
                b.previousClickBeginTimestamp = b.currentClickBeginTimestamp;
            }
            b.currentClickBeginTimestamp = TC::NO_TIMESTAMP;
            b.clickType = TC::CLICK_TYPE::Miscellaneous;
            b.previousFramePressed = false;
        }
    }
}

// Raises the five axis events in every frame in which they are wanted, even with a stick at rest.
// No dead zone is applied here, so that is left to the handlers.
void TactoHelper::analogue() {
    struct Src {
        const char* x;
        const char* y;
        Event<ControllerAxis&>* ev;
    };
    // A trigger has a single axis, named twice here, so both components of its axisValue hold the
    // same number.
    static const Src src[5] = {
        {TC::P1_LEFTSTICK_HORIZONTAL, TC::P1_LEFTSTICK_VERTICAL, &On_LeftStick},
        {TC::P1_RIGHTSTICK_HORIZONTAL, TC::P1_RIGHTSTICK_VERTICAL, &On_RightStick},
        {TC::P1_DPAD_HORIZONTAL, TC::P1_DPAD_VERTICAL, &On_Dpad},
        {TC::P1_LEFTTRIGGER, TC::P1_LEFTTRIGGER, &On_LeftTrigger},
        {TC::P1_RIGHTTRIGGER, TC::P1_RIGHTTRIGGER, &On_RightTrigger}};
    for (size_t i = 0; i < 5; ++i) {
        ControllerAxis& a = axisArray[i];
        a.axisValue = {Input::getAxisRaw(src[i].x), Input::getAxisRaw(src[i].y)};
        raiseIf<ControllerAxis&>(*src[i].ev, a);
    }
}

// Integrates acceleration into velocity and velocity into position. As onFrame calls this when
// On_Motion has handlers, the sums stand still while nobody listens.
void TactoHelper::deriveMotion() {
    Motion& m = myMotion;
    m.lastFrameVel = m.currentVel;
    if (isGearVR) {
        m.currentOrientation = Headset::orientation();
        m.currentOrientationEuler = math::toEuler(m.currentOrientation);
        m.currentAngVel = Headset::angularVelocity();
        m.currentPos = Headset::position();
        m.currentAcc = Headset::acceleration();
    }
    Vec3 a = m.currentAcc;
    // Small readings count as noise and become 0, with a band that differs by side and axis: an x
    // of 0.1 or -0.18 is dropped, while 0.16 passes.
    temp = {(a.x < -0.2f || a.x > 0.15f) ? a.x : 0.0f, (a.y < -0.35f || a.y > 0.3f) ? a.y : 0.0f,
            (a.z < -0.2f || a.z > 0.15f) ? a.z : 0.0f};
    // A reading of 5 or more is discarded as a spike rather than clamped: 6 becomes 0 and 4.9
    // stays.
    for (int i = 0; i < 3; ++i)
        if (!(temp[i] < 5.0f)) temp[i] = 0;
    float dt = Time::delta();
    m.currentVel = m.lastFrameVel + temp * dt;
    int* counters[3] = {&framesVelocitySameX, &framesVelocitySameY, &framesVelocitySameZ};
    for (int i = 0; i < 3; ++i) {
        if (m.currentVel[i] == m.lastFrameVel[i]) ++*counters[i];
        else *counters[i] = 0;
    }
    // Once the noise band has zeroed the acceleration, the velocity would stay at its last value
    // and the position would drift on. So an axis whose velocity is unchanged for two frames
    // running is taken to be at rest: from 0.04, two zero readings bring the counter to 2 and the
    // velocity to 0.
    for (int i = 0; i < 3; ++i)
        if (*counters[i] >= 2) {
            m.lastFrameVel[i] = 0;
            m.currentVel[i] = 0;
            *counters[i] = 0;
        }
    // Comes after the rest test, so a stopped axis adds nothing. The position is scaled by the
    // frame time, whereas the two totals below are plain sums of per-frame values.
    m.posSinceLastReset += m.currentVel * dt;
    m.totalVelSinceLastReset += m.currentVel;
    m.totalAngularVelSinceLastReset += m.currentAngVel;
    // Raised directly, because onFrame has already checked for handlers.
    On_Motion.raise(m);
}

// Starts the sums again from zero on the current hub and notes the time; orientation and sensor
// readings are left alone. Without a hub it does nothing but log, and the static guard keeps
// repeated calls from filling the log.
void TactoHelper::resetMotion() {
    TactoHelper* h = mInstance.get();
    if (!h) {
        static LogOnce once;
        if (once.first(nullptr)) Log::error("TactoHelper.resetMotion: there is no input hub in the scene");
        return;
    }
    Motion& m = h->myMotion;
    m.lastResetTimestamp = now();
    m.posSinceLastReset = {};
    m.lastFrameVel = {};
    m.totalAngularVelSinceLastReset = {};
    m.totalVelSinceLastReset = {};
}

void TactoHelper::recenterController() { Headset::recenter(); }

Camera* TactoHelper::returnUICamera() {
#ifdef BS_HAVE_CAMERA
    // The UI input module registers its camera with the host when it makes it (on its
    // first frame); before that, or in a scene without one, UI is seen through the main
    // camera. Callers handle a scene without any camera (nullptr).
    Engine* e = Engine::instance();
    Scene* s = e ? e->scene() : nullptr;
    if (!s) return nullptr;
    if (Camera* ui = Camera::uiCameraIn(*s)) return ui;
    return Camera::mainIn(*s);
#else
    return nullptr;
#endif
}

static json::Value vec(Vec2 v) {
    auto a = json::Value::makeArray();
    a.add(json::Value::makeNumber(v.x));
    a.add(json::Value::makeNumber(v.y));
    return a;
}

// The traceValue overloads are picked by record type and write a selection of fields, with enums
// as names rather than numbers. Timestamps are left out here and for buttons.
json::Value traceValue(const InputTouch& t) {
    auto o = json::Value::makeObject();
    o.set("currentTouchPosition", vec(t.currentTouchPosition));
    o.set("originalTouchPosition", vec(t.originalTouchPosition));
    o.set("touchType", json::Value::makeString(EnumNames<TC::TOUCH_TYPE>::info().nameOf(static_cast<int>(t.touchType))));
    o.set("swipeType", json::Value::makeString(EnumNames<TC::SWIPE_TYPE>::info().nameOf(static_cast<int>(t.swipeType))));
    return o;
}

json::Value traceValue(const ButtonClick& b) {
    auto o = json::Value::makeObject();
    o.set("button", json::Value::makeString(EnumNames<TC::CONTROLLER_BUTTON>::info().nameOf(static_cast<int>(b.button))));
    o.set("clickType", json::Value::makeString(EnumNames<TC::CLICK_TYPE>::info().nameOf(static_cast<int>(b.clickType))));
    return o;
}

// Writes orientation and angular velocity; the integrated velocity and position do not appear in
// the trace.
json::Value traceValue(const Motion& m) {
    auto o = json::Value::makeObject();
    o.set("currentOrientationEuler", trace_detail::toJson(m.currentOrientationEuler));
    o.set("currentAngVel", trace_detail::toJson(m.currentAngVel));
    return o;
}

json::Value traceValue(const ControllerAxis& a) {
    auto o = json::Value::makeObject();
    o.set("axis", json::Value::makeString(EnumNames<TC::CONTROLLER_AXIS>::info().nameOf(static_cast<int>(a.axis))));
    // For a trigger this shows the same number twice, such as [0.5, 0.5].
    o.set("axisValue", vec(a.axisValue));
    return o;
}
