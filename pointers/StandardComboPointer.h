// One pointer for both ways of pointing: the straight laser (on `laserPointer`, which
// follows the controller) while a hand controller is the active device and reports a
// position, and the head gaze (from `hmd`) otherwise. The mode is chosen afresh on every
// motion event; one hover record serves both modes, so an object hovered by the laser
// still gets its HoverExit when the gaze then looks at nothing.
//
// `laserPointer` is switched off in gaze mode, so it must be another object than the
// one this component is on (and not one of its parents).
#pragma once

#include "pointers/PointerCore.h"

struct Motion;

class StandardComboPointer : public Behaviour, public LaserRecord {
public:
    Ref<SceneObject> laserPointer;
    Ref<SceneObject> hmd;
    float laserHeightOffset = 0.0f;

    // State.
    TactoConstants::TOUCH_DEVICE currentDevice = TactoConstants::TOUCH_DEVICE::HMD;

    void localMotion(Motion& motion);

    void onEnable() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardComboPointer>& t);

private:
    bool m_ready = false; // set-up ran and found what it needs
};
