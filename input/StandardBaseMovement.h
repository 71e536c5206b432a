// Locomotion controllers: move, turn or scale their own object from hub events.
//
// Controllers subscribe when enabled and unsubscribe when destroyed; disabled ones keep
// receiving events. Enabling again after a disable does not subscribe twice, and the
// unsubscribe removes exactly the handlers that were subscribed (even if a setting that
// chose them changed meanwhile), so no registration outlives its component.
#pragma once

#include "host/core/Log.h"
#include "input/TactoHelper.h"

// Touchpad movers that other components (grab) can freeze.
class StandardBaseMovement : public Behaviour {
public:
    virtual void blockMovement() = 0;
    virtual void unblockMovement() = 0;
};

// Applies v to the transform as `action` says; an unknown action logs "Invalid Action".
void applyControllerAction(Transform& t, TactoConstants::ACTION_TYPE action, Vec3 v);

class StandardTouchpadController : public StandardBaseMovement {
public:
    TactoConstants::AXIS axisHorizontal = TactoConstants::AXIS::XAxis;
    TactoConstants::AXIS axisVertical = TactoConstants::AXIS::YAxis;
    TactoConstants::ACTION_TYPE action = TactoConstants::ACTION_TYPE::Position;
    float sensitivity = 1;
    bool blockInput = false;
    Vec2 lastFrameTouch = TactoConstants::NOT_TOUCHING;
    Vec3 actionVector3;
    float horizontal = 0, vertical = 0;

    void blockMovement() override { blockInput = true; }
    void unblockMovement() override { blockInput = false; }
    void localAxis(InputTouch& touch);
    void localAxisEnd(InputTouch& touch);
    void onEnable() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardTouchpadController>& t);

private:
    bool m_subscribed = false;
};

// What the touch d-pad and the look d-pad share: the touchpad read as a joystick around
// its centre (dead zone, sensitivity), the block, and the optional click gate
// (RegisterOnlyWhenNotClicking: ignore the touchpad while it is clicked), whose click
// handlers are subscribed only when the mode asks for them at enable.
class StandardDpadBase : public StandardBaseMovement {
public:
    float deadZone = 0.2f;
    float sensitivity = 1;
    TactoConstants::DPAD_MODE dpadMode = TactoConstants::DPAD_MODE::RegisterAlways;
    bool blockInput = false;
    bool isClicking = false;
    Vec3 actionVector3;
    float horizontal = 0, vertical = 0;

    void blockMovement() override { blockInput = true; }
    void unblockMovement() override { blockInput = false; }
    virtual void localAxis(InputTouch& touch) = 0;
    void localClickStart(ButtonClick& click);
    void localClickEnd(ButtonClick& click);
    void onEnable() override;
    void onDestroy() override;

protected:
    // True when this touch is to be ignored (blocked, or the click gate is closed).
    bool gated() const;
    // horizontal/vertical from the finger's offset from the pad centre (factor 10).
    void readPad(const InputTouch& touch);
    template <class T> static void describeDpad(ComponentType<T>& t) {
        t.field("deadZone", &T::deadZone)
            .field("sensitivity", &T::sensitivity)
            .field("dpadMode", &T::dpadMode)
            .method("blockMovement", &T::blockMovement)
            .method("unblockMovement", &T::unblockMovement);
    }

private:
    bool m_subscribed = false, m_clickSubscribed = false;
};

class StandardTouchDpadController : public StandardDpadBase {
public:
    TactoConstants::AXIS axisHorizontal = TactoConstants::AXIS::XAxis;
    TactoConstants::AXIS axisVertical = TactoConstants::AXIS::YAxis;
    TactoConstants::ACTION_TYPE action = TactoConstants::ACTION_TYPE::Position;

    void localAxis(InputTouch& touch) override;
    static void Describe(ComponentType<StandardTouchDpadController>& t);
};

class StandardLookDpadController : public StandardDpadBase {
public:
    Ref<SceneObject> lookObject;
    Vec3 previousPos;

    void localAxis(InputTouch& touch) override;
    static void Describe(ComponentType<StandardLookDpadController>& t);

private:
    LogOnce m_missing;
};

class StandardTiltController : public Behaviour {
public:
    TactoConstants::AXIS tiltHorizontal = TactoConstants::AXIS::XAxis;
    TactoConstants::AXIS tiltVertical = TactoConstants::AXIS::YAxis;
    TactoConstants::ACTION_TYPE action = TactoConstants::ACTION_TYPE::Position;
    float sensitivity = 1;
    float normalizeDegrees = 90;
    Vec3 actionVector3;
    float horizontal = 0, vertical = 0;

    void localMotion(Motion& motion);
    void onEnable() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardTiltController>& t);

private:
    bool m_subscribed = false;
    LogOnce m_badRange;
};

class StandardAxisController : public Behaviour {
public:
    TactoConstants::CONTROLLER_AXIS control = TactoConstants::CONTROLLER_AXIS::LeftStick;
    TactoConstants::AXIS axisHorizontal = TactoConstants::AXIS::XAxis;
    TactoConstants::AXIS axisVertical = TactoConstants::AXIS::YAxis;
    TactoConstants::ACTION_TYPE action = TactoConstants::ACTION_TYPE::Position;
    float sensitivity = 0.01f;
    Vec3 actionVector3;
    float horizontal = 0, vertical = 0;

    void localAxis(ControllerAxis& axis);
    void onEnable() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardAxisController>& t);

private:
    Event<ControllerAxis&>* m_subscribedTo = nullptr;
};

class CustomDpadController : public Behaviour {
public:
    using TouchHandler = ActionList<InputTouch&>;
    float deadZone = 0.4f;
    TactoConstants::DIRECTION_MODE directionMode = TactoConstants::DIRECTION_MODE::FourDirectionsOnly;
    TactoConstants::REGISTER_MODE dpadMode = TactoConstants::REGISTER_MODE::RegisterAlways;
    TouchHandler onLeft, onRight, onUp, onDown;
    bool isClicking = false;

    void localAxis(InputTouch& touch);
    void localClickStart(ButtonClick& click);
    void localClickEnd(ButtonClick& click);
    void onEnable() override;
    void onDestroy() override;
    static void Describe(ComponentType<CustomDpadController>& t);

private:
    bool m_subscribed = false, m_clickSubscribed = false;
};
