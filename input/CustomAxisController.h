// CustomAxisController: passes the five analogue-control events on to action lists.
#pragma once

#include "input/TactoHelper.h"

// Hub events arrive in the local handlers, which pass the axis record on unfiltered and unscaled.
class CustomAxisController final : public Behaviour {
public:
    using AxisHandler = ActionList<ControllerAxis&>;
    // The lists receive the record by reference, so actions share the hub's object.
    AxisHandler onLeftStick, onRightStick, onDpad, onLeftTrigger, onRightTrigger;

    void localLeftStick(ControllerAxis& axis) { onLeftStick.invoke(axis); }
    void localRightStick(ControllerAxis& axis) { onRightStick.invoke(axis); }
    void localDpad(ControllerAxis& axis) { onDpad.invoke(axis); }
    void localLeftTrigger(ControllerAxis& axis) { onLeftTrigger.invoke(axis); }
    void localRightTrigger(ControllerAxis& axis) { onRightTrigger.invoke(axis); }
    // Subscriptions last until onDestroy(); this class does not drop them on disabling.
    void onEnable() override { subscribeAll(true); }
    void onDestroy() override { subscribeAll(false); }
    static void Describe(ComponentType<CustomAxisController>& t);

private:
    void subscribeAll(bool on);
    // True while the five subscriptions exist; only subscribeAll() changes it.
    bool m_subscribed = false;
};
