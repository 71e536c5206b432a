// Records and constants of the controller layer: the touch, button, axis and motion
// records the input hub hands to every handler, the sentinels that mark "no touch",
// "no time" and "no point", the named input axes and every enumeration.
#pragma once

#include "host/core/Json.h"
#include "host/math/Math.h"
#include "host/scene/Registry.h"

struct TactoConstants {
    TactoConstants() = delete;

    // Fills a position field that holds no touch. touchGestures() writes it to the current and the
    // original position on frames without a finger, so code that keeps a position across frames
    // has to test for it before subtracting, or the offset comes out near 99.
    static constexpr Vec2 NOT_TOUCHING{-99.0f, -99.0f};
    // The hub tests for this with an exact float comparison, which holds because the constant
    // itself is assigned. Store the constant, not a computed value.
    static constexpr float NO_TIMESTAMP = -99.0f;
    static constexpr Vec3 NOT_VALID{-999.0f, -999.0f, -999.0f};
    static constexpr float MINUMUM_NOISE_THRESHOLD = 0.02f;
    static constexpr int CONSECUTIVE_FRAMES_MOVE_VELOCITY_TO_ZERO = 3;

    static constexpr const char* P1_LEFTSTICK_HORIZONTAL = "TKTO_LeftStick_Horizontal";
    static constexpr const char* P1_LEFTSTICK_VERTICAL = "TKTO_LeftStick_Vertical";
    static constexpr const char* P1_RIGHTSTICK_HORIZONTAL = "TKTO_RightStick_Horizontal";
    static constexpr const char* P1_RIGHTSTICK_VERTICAL = "TKTO_RightStick_Vertical";
    static constexpr const char* P1_DPAD_HORIZONTAL = "TKTO_Dpad_Horizontal";
    static constexpr const char* P1_DPAD_VERTICAL = "TKTO_Dpad_Vertical";
    static constexpr const char* P1_LEFTTRIGGER = "TKTO_LeftTrigger";
    static constexpr const char* P1_RIGHTTRIGGER = "TKTO_RightTrigger";

    // Has to stay 0 to 4 without gaps: the hub casts a loop index to this type to label its axis
    // records, and analogue() pairs the same slots with its own table of sources.
    enum class CONTROLLER_AXIS : int32_t { LeftStick = 0, RightStick = 1, DPad = 2, LeftTrigger = 3, RightTrigger = 4 };
    // The number is not the slot in the hub's buttonArray: Back is 9 here but sits in slot 7
    // there, so find a button by its record's button field. Values 10 to 12 recur in the two
    // condition enums below and have to stay equal to them.
    enum class CONTROLLER_BUTTON : int32_t {
        AButton = 0, BButton = 1, XButton = 2, YButton = 3, LeftBumper = 4, RightBumper = 5,
        StartButton = 6, LeftStickPush = 7, RightStickPush = 8, Back = 9,
        GearVRTouchClick = 10, GearVRTrigger = 11, GearVRHMDPadTap = 12
    };
    enum class BUTTON_CONDITION : int32_t { GearVRTouchClickPressed = 10, GearVRTriggerPressed = 11, GearVRHmdPressed = 12 };
    // TouchpadTouched, 13, has no partner in CONTROLLER_BUTTON, which ends at 12, so no
    // ButtonClick record can match it.
    enum class ACTION_CONDITION : int32_t {
        GearVRTouchClickPressed = 10, GearVRTriggerPressed = 11, GearVRHmdPressed = 12, TouchpadTouched = 13
    };
    enum class TELEPORT_MODE : int32_t { AlwaysShowLaser = 0, ShowLaserOnConditionStart = 1 };
    enum class DIRECTION_MODE : int32_t { FourDirectionsOnly = 0, EightDirectionsWithDiagonals = 1 };
    enum class COMPONENT_AXIS : int32_t { XAxis = 0, YAxis = 1, ZAxis = 2 };
    enum class TOUCH_DEVICE : int32_t { HMD = 0, MotionController = 1 };
    // The type can change while the finger stays down. Miscellaneous is a press that fits no
    // gesture at the moment, for example one held past the quick limit but not yet long; Swipe
    // lasts until the finger lifts.
    enum class TOUCH_TYPE : int32_t { Miscellaneous = 0, QuickPress = 1, LongPress = 2, DoublePress = 3, Swipe = 4 };
    enum class CLICK_TYPE : int32_t { Miscellaneous = 0, QuickPress = 1, LongPress = 2, DoublePress = 3 };
    enum class SWIPE_TYPE : int32_t { None = 0, Left = 1, Right = 2, Up = 3, Down = 4 };
    // Each negative axis is its positive partner plus 3, so NegativeYAxis is 1 + 3 = 4.
    enum class AXIS : int32_t {
        XAxis = 0, YAxis = 1, ZAxis = 2, NegativeXAxis = 3, NegativeYAxis = 4, NegativeZAxis = 5, None = 6
    };
    enum class ACTION_TYPE : int32_t { Position = 0, Rotation = 1, LocalPosition = 2, LocalRotation = 3, LocalScale = 4 };
    enum class INPUT_MODULE_BUTTON_MODE : int32_t { FireAtRepeatRate = 0, FireOnceAtButtonUp = 1, FireOnceAtButtonDown = 2 };
    enum class DPAD_MODE : int32_t { RegisterAlways = 0, RegisterOnlyWhenNotClicking = 1 };
    // Value 1 is the reverse of value 1 in DPAD_MODE: here the pad counts only while clicked,
    // there only while not clicked. A number stored for one must not be reused for the other.
    enum class REGISTER_MODE : int32_t { RegisterAlways = 0, RegisterOnlyWhenClicking = 1 };
    enum class ROTATION_MODE : int32_t { None = 0, TwistLocalXAxis = 1, TwistLocalYAxis = 2, TwistLocalZAxis = 3 };
    enum class DROP_MODE : int32_t { Drop = 0, ThrowLatestVelocity = 1, ThrowAvgLastTwoFrames = 2 };
};

// These lists carry no numbers, so the names stand in the order of the enumerators, which count up
// from 0. Inserting or moving an enumerator needs the same change in its list.
BS_ENUM_NAMES(TactoConstants::CONTROLLER_AXIS, "LeftStick", "RightStick", "DPad", "LeftTrigger", "RightTrigger")
BS_ENUM_NAMES(TactoConstants::CONTROLLER_BUTTON, "AButton", "BButton", "XButton", "YButton",
              "LeftBumper", "RightBumper", "StartButton", "LeftStickPush", "RightStickPush", "Back",
              "GearVRTouchClick", "GearVRTrigger", "GearVRHMDPadTap")
BS_ENUM_NAMES(TactoConstants::TELEPORT_MODE, "AlwaysShowLaser", "ShowLaserOnConditionStart")
BS_ENUM_NAMES(TactoConstants::DIRECTION_MODE, "FourDirectionsOnly", "EightDirectionsWithDiagonals")
BS_ENUM_NAMES(TactoConstants::COMPONENT_AXIS, "XAxis", "YAxis", "ZAxis")
BS_ENUM_NAMES(TactoConstants::TOUCH_DEVICE, "HMD", "MotionController")
BS_ENUM_NAMES(TactoConstants::TOUCH_TYPE, "Miscellaneous", "QuickPress", "LongPress", "DoublePress", "Swipe")
BS_ENUM_NAMES(TactoConstants::CLICK_TYPE, "Miscellaneous", "QuickPress", "LongPress", "DoublePress")
BS_ENUM_NAMES(TactoConstants::SWIPE_TYPE, "None", "Left", "Right", "Up", "Down")
BS_ENUM_NAMES(TactoConstants::AXIS, "XAxis", "YAxis", "ZAxis", "NegativeXAxis", "NegativeYAxis",
              "NegativeZAxis", "None")
BS_ENUM_NAMES(TactoConstants::ACTION_TYPE, "Position", "Rotation", "LocalPosition", "LocalRotation", "LocalScale")
BS_ENUM_NAMES(TactoConstants::INPUT_MODULE_BUTTON_MODE, "FireAtRepeatRate", "FireOnceAtButtonUp", "FireOnceAtButtonDown")
BS_ENUM_NAMES(TactoConstants::DPAD_MODE, "RegisterAlways", "RegisterOnlyWhenNotClicking")
BS_ENUM_NAMES(TactoConstants::REGISTER_MODE, "RegisterAlways", "RegisterOnlyWhenClicking")
BS_ENUM_NAMES(TactoConstants::ROTATION_MODE, "None", "TwistLocalXAxis", "TwistLocalYAxis", "TwistLocalZAxis")
BS_ENUM_NAMES(TactoConstants::DROP_MODE, "Drop", "ThrowLatestVelocity", "ThrowAvgLastTwoFrames")

// Conditions are matched by number, so they only need numeric reading from scenes.
template <> struct EnumNames<TactoConstants::BUTTON_CONDITION> {
    // Each name is paired with its number because these values start at 10, so a place in the list
    // cannot give the number. The static is built on the first call and lives on, which keeps the
    // returned reference valid.
    static const EnumInfo& info() {
        static const EnumInfo i{{{"GearVRTouchClickPressed", 10}, {"GearVRTriggerPressed", 11}, {"GearVRHmdPressed", 12}}};
        return i;
    }
};
template <> struct EnumNames<TactoConstants::ACTION_CONDITION> {
    static const EnumInfo& info() {
        static const EnumInfo i{{{"GearVRTouchClickPressed", 10}, {"GearVRTriggerPressed", 11},
                                 {"GearVRHmdPressed", 12}, {"TouchpadTouched", 13}}};
        return i;
    }
};

// The hub reuses one record for touch after touch and hands it out by reference. A handler that
// needs the values later has to copy them, and a change it makes is seen by the code that runs
// after it.
struct InputTouch {
    Vec2 currentTouchPosition = TactoConstants::NOT_TOUCHING;
    // Tap, long press and swipe distances are measured from this landing point, not from the
    // previous frame.
    Vec2 originalTouchPosition = TactoConstants::NOT_TOUCHING;
    // Filled on release together with previousTouchBeginTimestamp. Both survive the idle frames,
    // since the next touch needs them to be judged a double press.
    Vec2 previousTouchOriginalPosition = TactoConstants::NOT_TOUCHING;
    float currentTouchBeginTimestamp = TactoConstants::NO_TIMESTAMP;
    float previousTouchBeginTimestamp = TactoConstants::NO_TIMESTAMP;
    TactoConstants::TOUCH_TYPE touchType = TactoConstants::TOUCH_TYPE::Miscellaneous;
    TactoConstants::SWIPE_TYPE swipeType = TactoConstants::SWIPE_TYPE::None;
};

// Each button has its own record in the hub, so two buttons held together are timed apart.
// previousFramePressed separates a new press from a held one.
struct ButtonClick {
    TactoConstants::CONTROLLER_BUTTON button = TactoConstants::CONTROLLER_BUTTON::AButton;
    float currentClickBeginTimestamp = TactoConstants::NO_TIMESTAMP;
    float previousClickBeginTimestamp = TactoConstants::NO_TIMESTAMP;
    bool currentlyPressed = false;
    bool previousFramePressed = false;
    TactoConstants::CLICK_TYPE clickType = TactoConstants::CLICK_TYPE::Miscellaneous;
};

// The SinceLastReset fields are running sums: the hub extends them frame by frame while On_Motion
// has handlers, and resetMotion() puts them back to zero.
struct Motion {
    float lastResetTimestamp = 0;
    Quat currentOrientation{0, 0, 0, 0}; // all zero until the hub sets identity
    Vec3 currentOrientationEuler;
    Vec3 currentAngVel;
    Vec3 currentPos;
    Vec3 currentAcc;
    Vec3 currentVel;
    Vec3 lastFrameVel;
    Vec3 posSinceLastReset;
    Vec3 totalVelSinceLastReset;
    Vec3 totalAngularVelSinceLastReset;
};

// For a trigger both components of axisValue come from the same input axis, so reading either one
// is enough.
struct ControllerAxis {
    TactoConstants::CONTROLLER_AXIS axis = TactoConstants::CONTROLLER_AXIS::LeftStick;
    Vec2 axisValue;
};

// How the records show in the trace (--trace-events).
json::Value traceValue(const InputTouch& t);
json::Value traceValue(const ButtonClick& b);
json::Value traceValue(const Motion& m);
json::Value traceValue(const ControllerAxis& a);
