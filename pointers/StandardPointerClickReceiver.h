// Makes an object clickable with a pointer: while a pointer's ray rests on it, the
// hub's gestures of one button (trigger, touchpad click or the headset's pad tap) fire
// scene-bound action lists with the hit position and the button record.
//
// Hover calls and button events only latch flags; the lists fire from this component's
// own frame hook, from what was latched since the previous one, and every flag is
// cleared there. So hovering must be reported anew every frame for anything to fire,
// and a release after the ray has left the object fires nothing.
#pragma once

#include "host/scene/ActionList.h"
#include "input/TactoConstants.h"
#include "pointers/StandardBaseReceiver.h"

class StandardPointerClickReceiver : public StandardBaseReceiver {
public:
    using HitHandler = ActionList<Vec3, ButtonClick&>;
    TactoConstants::BUTTON_CONDITION buttonCondition = TactoConstants::BUTTON_CONDITION::GearVRTriggerPressed;
    HitHandler onHoverClick;
    HitHandler onHoverClickStart;
    HitHandler onHoverClickEnd;
    HitHandler onHoverQuickClickEnd;
    HitHandler onHoverDoubleClickEnd;
    HitHandler onHoverLongClick;
    HitHandler onHoverLongClickStart;
    HitHandler onHoverLongClickEnd;

    void Hover(Vec3 hitPosition, Transform& pointerTransform) override;
    void HoverEnter(Vec3 hitPosition, Transform& pointerTransform) override {}
    void HoverExit(Vec3 hitPosition, Transform& pointerTransform) override;

    void clickEndMethod(ButtonClick& button);
    void clickMethod(ButtonClick& button);
    void clickStartMethod(ButtonClick& button);
    void longClickMethod(ButtonClick& button);
    void longClickEndMethod(ButtonClick& button);
    void longClickStartMethod(ButtonClick& button);
    void doubleClickEndMethod(ButtonClick& button);
    void quickClickEndMethod(ButtonClick& button);

    void onEnable() override;
    void onFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardPointerClickReceiver>& t);

private:
    bool matches(const ButtonClick& b) const;
    void latch(const ButtonClick& b);
    void clear();
    void subscribeAll(bool on);

    bool isHovering = false;
    bool clickStart = false;
    bool clicking = false;
    bool clickEnd = false;
    bool longClicking = false;
    bool longClickStart = false;
    bool longClickEnd = false;
    bool quickClickEnd = false;
    bool doubleClickEnd = false;
    ButtonClick* currentButton = nullptr;
    Vec3 currentPosition = TactoConstants::NOT_VALID;
    ButtonClick m_button;
    bool m_subscribed = false;
};
