// Keeps three pointer objects (straight laser, gaze, curved laser) and activates
// exactly one on request, then, 0.1 s later, resets that pointer's reticle base scale
// (0.2 for the laser, 0.4 for the gaze, 2 for the curve, in each axis). Which pointer is
// active is simply which object is; each keeps its own hover record while off.
// Menu buttons and click receivers call the switch operations.
#pragma once

#include "host/scene/Scene.h"

class pointerSwitch : public Behaviour {
public:
    Ref<SceneObject> laserPointer;
    Ref<SceneObject> gazePointer;
    Ref<SceneObject> curvedPointer;

    void switchToLaser();
    void switchToGaze();
    void switchToCurved();

    void onFirstFrame() override;
    static void Describe(ComponentType<pointerSwitch>& t);

private:
    Routine setInitialScaleLaser(float delay);
    Routine setInitialScaleGaze(float delay);
    Routine setInitialScaleCurved(float delay);
    void activate(Ref<SceneObject>& on, Ref<SceneObject>& off1, Ref<SceneObject>& off2);
    bool m_reported = false;
};
