/*
 * Turns or slides an object by a step scaled with elapsed time.
 */
#include "visuals/Rotate.h"

#include "host/time/Time.h"

BS_COMPONENT(Rotate)
BS_COMPONENT(CameraMovement)

void Rotate::onPhysicsStep() {
    if (speed == 0) return;
    transform().rotateAround(transform().position(), transform().up(), speed * Time::delta());
}

void CameraMovement::onFrame() {
    Vec3 p = transform().position();
    // The clamped factor limits one frame's move to speed units.
    transform().setPosition(math::lerp(p, p + transform().right() * speed, lerpSpeed * Time::smoothDelta()));
}
