/*
 * Connects five static hub events to this component's handlers, which invoke the matching action
 * lists. The same routine subscribes and unsubscribes, steered by a flag.
 */
#include "input/CustomAxisController.h"

BS_COMPONENT(CustomAxisController)

void CustomAxisController::Describe(ComponentType<CustomAxisController>& t) {
    t.field("onLeftStick", &CustomAxisController::onLeftStick)
        .field("onRightStick", &CustomAxisController::onRightStick)
        .field("onDpad", &CustomAxisController::onDpad)
        .field("onLeftTrigger", &CustomAxisController::onLeftTrigger)
        .field("onRightTrigger", &CustomAxisController::onRightTrigger);
}

void CustomAxisController::subscribeAll(bool on) {
    // Stops a second enable from registering the handlers twice, and a destroy without an enable
    // from removing what was never added.
    if (on == m_subscribed) return;
    m_subscribed = on;
    auto sub = [&](Event<ControllerAxis&>& e, void (CustomAxisController::*fn)(ControllerAxis&)) {
        if (on) e.subscribe(this, fn);
        else e.unsubscribe(this, fn);
    };
    // The lambda sends the same object and method pointer either way, so removal matches
    // registration.
    sub(TactoHelper::On_LeftStick, &CustomAxisController::localLeftStick);
    sub(TactoHelper::On_RightStick, &CustomAxisController::localRightStick);
    sub(TactoHelper::On_Dpad, &CustomAxisController::localDpad);
    sub(TactoHelper::On_LeftTrigger, &CustomAxisController::localLeftTrigger);
    sub(TactoHelper::On_RightTrigger, &CustomAxisController::localRightTrigger);
}
