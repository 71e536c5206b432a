// CustomTouchInputController: passes every touchpad event on to scene-bound action lists.
#pragma once

#include "input/BridgeBase.h"

class CustomTouchInputController final : public TouchBridge<true> {
public:
    static void Describe(ComponentType<CustomTouchInputController>& t) { describeFields(t); }
};
