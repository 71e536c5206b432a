/*
 * Connects a pointer object to the input hub's motion event and draws its laser from there.
 * Enabling subscribes the motion handler, which stays subscribed until destruction; the first
 * frame fills in the state that handler relies on. After that each motion moves the pointer, then
 * either hides the line and reticle or goes on to cast and draw the straight laser.
 */
#include "pointers/StandardLaserPointer.h"

#include "input/TactoHelper.h"

using TC = TactoConstants;

BS_COMPONENT(StandardLaserPointer)

void StandardLaserPointer::Describe(ComponentType<StandardLaserPointer>& t) {
    // Only heightOffset is declared in this class; the other members registered here are
    // inherited.
    t.field("heightOffset", &StandardLaserPointer::heightOffset)
        .field("laserMaterial", &StandardLaserPointer::laserMaterial)
        .field("laserStartColor", &StandardLaserPointer::laserStartColor)
        .field("laserEndColor", &StandardLaserPointer::laserEndColor)
        .field("laserDistance", &StandardLaserPointer::laserDistance)
        .field("reticle", &StandardLaserPointer::reticle)
        .field("reticleDistance", &StandardLaserPointer::reticleDistance)
        .field("reticleColor", &StandardLaserPointer::reticleColor)
        .field("UIRaycast", &StandardLaserPointer::UIRaycast)
        .field("InputModule", &StandardLaserPointer::InputModule)
        .field("colliderRaycast", &StandardLaserPointer::colliderRaycast)
        .field("layersToCheck", &StandardLaserPointer::layersToCheck)
        .method("startLaser", &StandardLaserPointer::startLaser)
        .method("stopLaser", &StandardLaserPointer::stopLaser)
        .method("setInitialScale", &StandardLaserPointer::setInitialScale);
}

void StandardLaserPointer::onEnable() {
    if (!pointercore::hubPresent())
        reportOnce(*this, pointercore::NoHub,
                   "there is no input hub (TactoHelper) in the scene, so the pointer gets no motion "
                   "and does nothing (add one to the scene)");
    // Once: the pointer is re-enabled every time its object is switched back on, and a
    // second subscription would run every motion step twice.
    if (!TactoHelper::On_Motion.isSubscribed(this, &StandardLaserPointer::localMotion))
        TactoHelper::On_Motion.subscribe(this, &StandardLaserPointer::localMotion);
}

void StandardLaserPointer::onDestroy() {
    TactoHelper::On_Motion.unsubscribe(this, &StandardLaserPointer::localMotion);
}

void StandardLaserPointer::onFirstFrame() {
    // Until this is set, localMotion returns at its first check, so a motion that arrives before
    // the first frame has no effect.
    laserPointer = &object();
    if (SceneObject* r = reticle.get()) initialReticleSize = r->transform().localScale();
    addLine(object(), 2);
    if (!transform().parent()) initialPosition = transform().position();
}

void StandardLaserPointer::localMotion(Motion& motion) {
    SceneObject* lpo = laserPointer.get();
    // Disabling does not unsubscribe, so an inactive object can still receive motions and must
    // ignore them here.
    if (!lpo || !object().isActiveInTree()) return;
    LineRenderer* ln = liveLine(*this);
    if (!ln) return;
    // Undoes the hiding done by an earlier motion; the check below may hide the reticle again
    // within the same call.
    setReticleActive(true);
    Transform& lp = lpo->transform();
    // Called ahead of the check below, so even a motion that ends up hiding the laser goes through
    // follow.
    follow(lp, motion, heightOffset);
    // A controller position equal to a default Vec3 is handled like laserInteraction being off:
    // straightLaser is not reached.
    if (TactoUtilities::equals(motion.currentPos, Vec3{}) || !laserInteraction) {
        ln->setEnabled(false);
        setReticleActive(false);
        return;
    }
    straightLaser(lp, *ln, motion, *this);
}
