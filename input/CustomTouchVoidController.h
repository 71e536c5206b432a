// CustomTouchVoidController: passes every touchpad event on to scene-bound action lists.
#pragma once

#include "input/BridgeBase.h"

class CustomTouchVoidController final : public TouchBridge<false> {
public:
    static void Describe(ComponentType<CustomTouchVoidController>& t) { describeFields(t); }
};
