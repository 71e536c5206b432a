// CustomButtonVoidController: passes one controller button's events (myButton) on to scene-bound action lists.
#pragma once

#include "input/BridgeBase.h"

class CustomButtonVoidController final : public ButtonBridge<false> {
public:
    static void Describe(ComponentType<CustomButtonVoidController>& t) { describeFields(t); }
};
