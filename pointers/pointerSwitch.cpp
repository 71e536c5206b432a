/*
 * Swaps which of three pointer objects is active and later restores the reticle scale of the
 * chosen one. Each switch method passes activate() the object to show first and the two to hide
 * after it, then starts a routine that waits before it touches the pointer component. The
 * references are checked at the first frame, where a bad one is logged and the component carries
 * on.
 */
#include "pointers/pointerSwitch.h"

#include "host/core/Log.h"
#include "pointers/StandardCurvedLaserPointer.h"
#include "pointers/StandardGazePointer.h"
#include "pointers/StandardLaserPointer.h"

BS_COMPONENT(pointerSwitch)

void pointerSwitch::Describe(ComponentType<pointerSwitch>& t) {
    t.field("laserPointer", &pointerSwitch::laserPointer)
        .field("gazePointer", &pointerSwitch::gazePointer)
        .field("curvedPointer", &pointerSwitch::curvedPointer)
        .method("switchToLaser", &pointerSwitch::switchToLaser)
        .method("switchToGaze", &pointerSwitch::switchToGaze)
        .method("switchToCurved", &pointerSwitch::switchToCurved);
}

void pointerSwitch::onFirstFrame() {
    // Complaints about all three references are joined with commas, so one error line covers them.
    std::string missing;
    auto check = [&](const Ref<SceneObject>& o, const char* name, bool hasPointer) {
        if (!o) missing += std::string(missing.empty() ? "" : ", ") + name + " is not set";
        else if (!hasPointer) missing += std::string(missing.empty() ? "" : ", ") + name + " carries no matching pointer";
    };
    // The && keeps getComponent from being called through an unset reference.
    check(laserPointer, "laserPointer", laserPointer && laserPointer->getComponent<StandardLaserPointer>());
    check(gazePointer, "gazePointer", gazePointer && gazePointer->getComponent<StandardGazePointer>());
    check(curvedPointer, "curvedPointer", curvedPointer && curvedPointer->getComponent<StandardCurvedLaserPointer>());
    if (!missing.empty() && !m_reported) {
        m_reported = true;
        Log::error("pointerSwitch on \"" + transform().path() + "\": " + missing +
                   "; switching to those pointers does nothing");
    }
}

void pointerSwitch::activate(Ref<SceneObject>& on, Ref<SceneObject>& off1, Ref<SceneObject>& off2) {
    // The other two go off before the chosen one comes on, so the switch itself never has two
    // pointers on at once.
    if (SceneObject* o = off1.get()) o->setActive(false);
    if (SceneObject* o = off2.get()) o->setActive(false);
    if (SceneObject* o = on.get()) o->setActive(true);
}

void pointerSwitch::switchToLaser() {
    activate(laserPointer, gazePointer, curvedPointer);
    startRoutine(setInitialScaleLaser(0.1f));
}

void pointerSwitch::switchToGaze() {
    activate(gazePointer, laserPointer, curvedPointer);
    startRoutine(setInitialScaleGaze(0.1f));
}

void pointerSwitch::switchToCurved() {
    activate(curvedPointer, gazePointer, laserPointer);
    startRoutine(setInitialScaleCurved(0.1f));
}

Routine pointerSwitch::setInitialScaleLaser(float delay) {
    // The reference is resolved after the wait, so the object it holds by then counts. A second
    // switch within the delay cannot mix up the scales, because each routine writes to its own
    // pointer.
    co_await seconds(delay);
    if (SceneObject* o = laserPointer.get())
        if (auto* p = o->getComponent<StandardLaserPointer>()) p->setInitialScale({0.2f, 0.2f, 0.2f});
}

Routine pointerSwitch::setInitialScaleGaze(float delay) {
    co_await seconds(delay);
    if (SceneObject* o = gazePointer.get())
        if (auto* p = o->getComponent<StandardGazePointer>()) p->setInitialScale({0.4f, 0.4f, 0.4f});
}

Routine pointerSwitch::setInitialScaleCurved(float delay) {
    co_await seconds(delay);
    if (SceneObject* o = curvedPointer.get())
        if (auto* p = o->getComponent<StandardCurvedLaserPointer>()) p->setInitialScale({2.0f, 2.0f, 2.0f});
}
