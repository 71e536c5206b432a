/*
 * Runs the shared gaze steps from this object's own transform on each frame, without needing the
 * input hub. The first frame stores the object in hmd; until then onFrame returns early.
 */
#include "pointers/StandardGazePointer.h"

using TC = TactoConstants;

BS_COMPONENT(StandardGazePointer)

void StandardGazePointer::Describe(ComponentType<StandardGazePointer>& t) {
    using C = StandardGazePointer;
    t.field("reticle", &C::reticle)
        .field("reticleDistance", &C::reticleDistance)
        .field("reticleColor", &C::reticleColor)
        .field("UIRaycast", &C::UIRaycast)
        .field("InputModule", &C::InputModule)
        .field("colliderRaycast", &C::colliderRaycast)
        .field("layersToCheck", &C::layersToCheck)
        .method("setInitialScale", &C::setInitialScale);
}

void StandardGazePointer::onFirstFrame() {
    hmd = &object();
    if (SceneObject* r = reticle.get()) initialReticleSize = r->transform().localScale();
}

void StandardGazePointer::onFrame() {
    SceneObject* head = hmd.get();
    if (!head) return;
    setReticleActive(true);
    // The previous frame's hit must not survive into this one, so it is cleared before gazeSteps
    // runs.
    end = TC::NOT_VALID;
    gazeSteps(head->transform(), *this);
}
