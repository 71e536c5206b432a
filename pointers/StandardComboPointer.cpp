/*
 * Drives one pointer either as a controller laser or as a head gaze while the hub's motion events
 * arrive. onFirstFrame checks the references, adds the line and only then sets m_ready; until that
 * flag is set, localMotion returns without touching anything. onFrame copies the hub's active
 * device, and localMotion reads that copy when it picks straightLaser or gazeSteps, so the choice
 * follows the device as of the pointer's latest frame.
 */
#include "pointers/StandardComboPointer.h"

#include "input/TactoHelper.h"

using TC = TactoConstants;

BS_COMPONENT(StandardComboPointer)

void StandardComboPointer::Describe(ComponentType<StandardComboPointer>& t) {
    using C = StandardComboPointer;
    t.field("laserPointer", &C::laserPointer)
        .field("hmd", &C::hmd)
        .field("laserHeightOffset", &C::laserHeightOffset)
        .field("laserMaterial", &C::laserMaterial)
        .field("laserStartColor", &C::laserStartColor)
        .field("laserEndColor", &C::laserEndColor)
        .field("laserDistance", &C::laserDistance)
        .field("reticle", &C::reticle)
        .field("reticleColor", &C::reticleColor)
        .field("reticleDistance", &C::reticleDistance)
        .field("UIRaycast", &C::UIRaycast)
        .field("InputModule", &C::InputModule)
        .field("colliderRaycast", &C::colliderRaycast)
        .field("layersToCheck", &C::layersToCheck)
        .method("startLaser", &C::startLaser)
        .method("stopLaser", &C::stopLaser)
        .method("setInitialScale", &C::setInitialScale);
}

void StandardComboPointer::onEnable() {
    if (!pointercore::hubPresent())
        reportOnce(*this, pointercore::NoHub,
                   "there is no input hub (TactoHelper) in the scene, so the pointer gets no motion "
                   "and does nothing (add one to the scene)");
    // The subscription is dropped only in onDestroy, so enabling again must not add a second
    // handler. While the object is inactive the handler stays subscribed and localMotion turns the
    // events away.
    if (!TactoHelper::On_Motion.isSubscribed(this, &StandardComboPointer::localMotion))
        TactoHelper::On_Motion.subscribe(this, &StandardComboPointer::localMotion);
}

void StandardComboPointer::onDestroy() {
    TactoHelper::On_Motion.unsubscribe(this, &StandardComboPointer::localMotion);
}

void StandardComboPointer::onFrame() { currentDevice = TactoHelper::touchDevice; }

void StandardComboPointer::onFirstFrame() {
    if (SceneObject* r = reticle.get()) initialReticleSize = r->transform().localScale();
    SceneObject* lp = laserPointer.get();
    // With both references missing the report names laserPointer, since hmd is named only when lp
    // was found. Returning here leaves m_ready false, and nothing else sets it.
    if (!lp || !hmd) {
        reportOnce(*this, pointercore::MissingReference,
                   std::string(lp ? "hmd" : "laserPointer") + " is not set, so the pointer does nothing");
        return;
    }
    if (lp == &object() || transform().isChildOf(lp->transform())) {
        reportOnce(*this, pointercore::SelfReference,
                   "laserPointer \"" + lp->transform().path() +
                       "\" is this object or one of its parents; gaze mode switches it off, which "
                       "would switch this pointer off too, so the pointer does nothing (use a child "
                       "or separate object)");
        return;
    }
    addLine(*lp, 2);
    if (!lp->transform().parent()) initialPosition = lp->transform().position();
    m_ready = true;
}

void StandardComboPointer::localMotion(Motion& motion) {
    // Before set-up (a motion event can come before this pointer's first frame) there is
    // no line yet.
    if (!m_ready || !object().isActiveInTree()) return;
    SceneObject* lpo = laserPointer.get();
    SceneObject* head = hmd.get();
    if (!lpo || !head) return;
    LineRenderer* ln = liveLine(*this);
    if (!ln) return;
    setReticleActive(true);
    // A position equal to the zero vector counts as no position, so a hand controller that reports
    // (0, 0, 0) gets the gaze.
    if (currentDevice != TC::TOUCH_DEVICE::HMD && !TactoUtilities::equals(motion.currentPos, Vec3{})) {
        Transform& lp = lpo->transform();
        // follow runs before the laserInteraction check, so the laser object keeps tracking the
        // controller even while its line and reticle are hidden.
        follow(lp, motion, laserHeightOffset);
        if (!laserInteraction) {
            ln->setEnabled(false);
            lpo->setActive(false);
            lpo->setActive(true);
            setReticleActive(false);
            return;
        }
        // Gaze mode leaves this object inactive, so it has to be switched on again before the
        // laser is drawn.
        lpo->setActive(true);
        straightLaser(lp, *ln, motion, *this);
        return;
    }
    // Clears the end point a previous laser event may have left, so that gazeSteps starts with no
    // hit recorded.
    end = TC::NOT_VALID;
    ln->setEnabled(false);
    lpo->setActive(false);
    gazeSteps(head->transform(), *this);
}
