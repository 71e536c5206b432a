// TactoModule: the hand controller's input module for the UI event system. Pointers hand
// it their ray (setUIRay); each pass it aims its own "UI Camera" along that ray, takes
// the first world-space UI element at the centre of that camera's view, reports where
// the ray met it (getuiHitPosition, for the pointer's reticle) and turns the trigger (or
// the headset's pad tap) into pointer down, up, click and drag on it. The touchpad click
// and A submit, Back and B cancel, and the left stick or d-pad move the selection.
//
// It learns about the controller only through the input hub's events. One module holds
// one pointer record, shared by every pointer that feeds it: the last ray before a pass
// wins.
#pragma once

#include "host/ui/EventSystem.h"
#include "input/TactoConstants.h"
#include "pointers/PointerInputModule.h"

class Camera;

class TactoModule : public PointerInputModule {
public:
    float repeatEventRate = 0.25f; // seconds between two navigation or submit/cancel events
    TactoConstants::INPUT_MODULE_BUTTON_MODE buttonMode = TactoConstants::INPUT_MODULE_BUTTON_MODE::FireAtRepeatRate;

    // State.
    Ref<Camera> UICamera;
    Vec2 leftStick, dpad;
    Vec2 pos;
    Vec2 lastPosition;
    InputTouch touchpad; // the module's own copy of the latest touch record
    bool submit = false, cancel = false;
    bool submitForOneFrame = false, cancelForOneFrame = false;
    double lastEvent = 0; // wall clock (UTC seconds) of the latest navigation or submit/cancel
    Vec3 rayOrigin;
    Quat rayOrientation = Quat::identity();
    bool triggerDownThisFrame = false, triggerUpThisFrame = false;
    UiHit result;
    Vec3 uiHitPosition = TactoConstants::NOT_VALID;
    float uiMaxDistance = 0;

    void setUIRay(Vec3 origin, Quat orientation, float distance) override;
    Vec3 getuiHitPosition() const override { return uiHitPosition; }
    // The module's pointer record (made on the first pass).
    const PointerEventData& eventData() const { return m_eventData; }

    // Hub handlers.
    void localClickStart(ButtonClick& click);
    void localClickEnd(ButtonClick& click);
    void localLeftStick(ControllerAxis& axis);
    void localDpad(ControllerAxis& axis);
    void localTouch(InputTouch& touch);
    void localTouchEnd(InputTouch& touch);

    // The event system's side.
    bool shouldActivate() const override;
    void activateModule(EventSystem& es) override;
    void deactivateModule(EventSystem& es) override;
    void process(EventSystem& es) override;
    void passedOver() override;

    void onCreate() override;
    void onEnable() override;
    void onFirstFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<TactoModule>& t);

private:
    void makeCamera();
    bool sendMoveEvent(EventSystem& es);
    bool sendSubmitEvent(EventSystem& es);
    void rayPass(EventSystem& es);
    void buttons(EventSystem& es);

    PointerEventData m_eventData;
    bool m_hasEventData = false;
    Ref<SceneObject> m_lastPress;  // the element pressed before, for counting clicks
    Ref<SceneObject> m_rawPress;   // what the ray was on when the trigger went down
    bool m_subscribed = false;
    bool m_rayMoved = false; // setUIRay gave another ray since the last pass
};
