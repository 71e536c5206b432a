// CustomButtonClickController: passes one controller button's events (myButton) on to scene-bound action lists.
#pragma once

#include "input/BridgeBase.h"

class CustomButtonClickController final : public ButtonBridge<true> {
public:
    static void Describe(ComponentType<CustomButtonClickController>& t) { describeFields(t); }
};
