// TactoHelper: the input event hub. Placed once in every scene that uses the hand
// controller; every frame it polls the headset runtime and the engine input, recognises
// touch and button gestures, reads the analogue controls and the controller motion, and
// raises the 23 shared events. Controllers, bridges and pointers subscribe to the events
// instead of polling the controller.
//
// This is the chief header of the controller layer.
#pragma once

#include <array>

#include "host/core/Event.h"
#include "host/scene/Scene.h"
#include "input/TactoConstants.h"
#include "input/TactoUtilities.h"

class Camera;

class TactoHelper : public Behaviour {
public:
    // Settings (touchpad units and seconds).
    float maxPressLength = 0.1f;
    float requiredSwipeLength = 0.6f;
    float maxQuickTapTime = 0.2f;
    float minLongTapTime = 1.0f;
    float maxDoubleTapTime = 0.5f;

    // Shared state.
    static inline Ref<TactoHelper> mInstance;
    static inline bool isGearVR = false;
    static inline TactoConstants::TOUCH_DEVICE touchDevice = TactoConstants::TOUCH_DEVICE::HMD;

    // The 23 events; handlers get the hub's live records.
    static inline Event<InputTouch&> On_TouchStart{"On_TouchStart"};
    static inline Event<InputTouch&> On_Touch{"On_Touch"};
    static inline Event<InputTouch&> On_TouchEnd{"On_TouchEnd"};
    static inline Event<InputTouch&> On_QuickTouchEnd{"On_QuickTouchEnd"};
    static inline Event<InputTouch&> On_LongTouchStart{"On_LongTouchStart"};
    static inline Event<InputTouch&> On_LongTouch{"On_LongTouch"};
    static inline Event<InputTouch&> On_LongTouchEnd{"On_LongTouchEnd"};
    static inline Event<InputTouch&> On_DoubleTouchEnd{"On_DoubleTouchEnd"};
    static inline Event<InputTouch&> On_SwipeDetected{"On_SwipeDetected"};
    static inline Event<ButtonClick&> On_ClickStart{"On_ClickStart"};
    static inline Event<ButtonClick&> On_Click{"On_Click"};
    static inline Event<ButtonClick&> On_ClickEnd{"On_ClickEnd"};
    static inline Event<ButtonClick&> On_QuickClickEnd{"On_QuickClickEnd"};
    static inline Event<ButtonClick&> On_LongClickStart{"On_LongClickStart"};
    static inline Event<ButtonClick&> On_LongClick{"On_LongClick"};
    static inline Event<ButtonClick&> On_LongClickEnd{"On_LongClickEnd"};
    static inline Event<ButtonClick&> On_DoubleClickEnd{"On_DoubleClickEnd"};
    static inline Event<ControllerAxis&> On_LeftStick{"On_LeftStick"};
    static inline Event<ControllerAxis&> On_RightStick{"On_RightStick"};
    static inline Event<ControllerAxis&> On_Dpad{"On_Dpad"};
    static inline Event<ControllerAxis&> On_LeftTrigger{"On_LeftTrigger"};
    static inline Event<ControllerAxis&> On_RightTrigger{"On_RightTrigger"};
    static inline Event<Motion&> On_Motion{"On_Motion"};

    // Shared operations (act on mInstance).
    static void resetMotion();
    static void recenterController();
    // The UI camera of the scene's UI input module, else the main camera.
    static Camera* returnUICamera();

    // Records, for inspection.
    const InputTouch& touch() const { return myTouch; }
    const Motion& motion() const { return myMotion; }
    const std::array<ButtonClick, 13>& buttons() const { return buttonArray; }
    const std::array<ControllerAxis, 5>& axes() const { return axisArray; }
    bool touching() const { return currentlyTouching; }

    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<TactoHelper>& t);

private:
    void readTouchpad();
    void touchGestures();
    void buttons();
    void analogue();
    void deriveMotion();
    bool buttonState(TactoConstants::CONTROLLER_BUTTON b) const;

    bool swipeAllowed = false;
    bool currentlyTouching = false;
    bool previousTouching = false;
    Vec3 temp;
    int framesVelocitySameX = 0, framesVelocitySameY = 0, framesVelocitySameZ = 0;
    InputTouch myTouch;
    Motion myMotion;
    std::array<ControllerAxis, 5> axisArray{};
    std::array<ButtonClick, 13> buttonArray{};
    bool m_recordsReady = false;
    // Buttons already held when the records were filled: the press began in the scene
    // before (a Back that left it), so it raises nothing here until it is let go.
    std::array<bool, 13> m_heldSinceStart{};
};

// The headset runtime's manager component, added by the hub when the runtime is there.
class HeadsetManager : public Behaviour {};
