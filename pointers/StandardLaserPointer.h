// The straight laser pointer: follows the hand controller on every motion event of the
// input hub, casts a physics ray along its forward direction, draws a short laser line,
// places the reticle where the ray ends (or at rest reticleDistance ahead) and tells
// the receivers on the object it points at (hover, enter, exit). With UIRaycast on it
// hands the same ray to the UI input module, and a nearer UI hit takes the reticle.
//
// The pointer's own object is the laser: parentless, it moves by the controller
// position relative to where it stood when first placed; parented (e.g. under the
// player rig), it takes the controller position as its local position.
#pragma once

#include "pointers/PointerCore.h"

struct Motion;

class StandardLaserPointer : public Behaviour, public LaserRecord {
public:
    float heightOffset = 0.0f;

    // State.
    Ref<SceneObject> laserPointer; // own object, set on the first frame

    void localMotion(Motion& motion);

    void onEnable() override;
    void onFirstFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardLaserPointer>& t);
};
