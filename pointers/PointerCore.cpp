/*
 * Runs the steps pointers share on each event: cast a collider ray, send hover notifications,
 * place and colour the reticle, then let a nearer UI hit take the reticle over. The steps
 * communicate through `end`, which castCollider writes only on a hit, so NOT_VALID there means a
 * miss. straightLaser clears it itself, while gazeSteps uses it as found and relies on its caller
 * to clear it. lastHitObject and lastRayHit carry the hover from one event to the next, until
 * another hit replaces them or exitPending clears them.
 */
#include "pointers/PointerCore.h"

#include <algorithm>
#include <cmath>

#include "host/core/Log.h"
#include "host/render/MeshRenderer.h"
#include "input/TactoHelper.h"
#include "input/TactoUtilities.h"
#include "pointers/PointerInputModule.h"

using TC = TactoConstants;

namespace pointercore {

Vec3 reticleScale(Vec3 base, float d, float reticleDistance) {
    // The negated comparison also catches NaN, which `reticleDistance <= 0` would let through.
    if (!(reticleDistance > 0) || !std::isfinite(reticleDistance)) return base;
    // With a reference of 5, a hit at 5 gives 0.6 of the base and one at 1.25 gives 0.3, since
    // sqrt(0.25) is 0.5.
    return base * (0.6f * std::sqrt(std::max(d, 0.0f) / reticleDistance));
}

SceneObject* liveLastHit(const Ref<SceneObject>& lastHitObject) {
    SceneObject* o = lastHitObject.get();
    return (o && !o->isBeingDestroyed()) ? o : nullptr;
}

bool hubPresent() { return TactoHelper::mInstance.get() != nullptr; }

} // namespace pointercore

void PointerRecord::reportOnce(const Component& self, uint32_t bit, const std::string& text) {
    // Faults are remembered by bit, not by text, so a second message under the same bit is
    // dropped. With NoHub logged the mask is 1, and NoLine makes it 3.
    if (m_reported & bit) return;
    m_reported |= bit;
    Log::error(std::string(self.typeName()) + " on \"" + self.transform().path() + "\": " + text);
}

void PointerRecord::setReticleActive(bool on) {
    // A reticle is optional: without one, this and the placing and colouring steps do nothing.
    if (SceneObject* r = reticle.get()) r->setActive(on);
}

void PointerRecord::reticleToHit(Vec3 at, Vec3 P) {
    SceneObject* r = reticle.get();
    if (!r) return;
    r->transform().setPosition(at);
    r->transform().setLocalScale(pointercore::reticleScale(initialReticleSize, math::distance(at, P), reticleDistance));
}

void PointerRecord::reticleToRest(Vec3 at) {
    SceneObject* r = reticle.get();
    if (!r) return;
    r->transform().setPosition(at);
    r->transform().setLocalScale(initialReticleSize);
}

void PointerRecord::colourReticle(const Component& self) {
    SceneObject* r = reticle.get();
    if (!r) return;
    auto* mr = r->getComponent<MeshRenderer>();
    if (!mr) {
        reportOnce(self, pointercore::ReticleWithoutRenderer,
                   "the reticle \"" + r->transform().path() +
                       "\" has no MeshRenderer, so its colour cannot be set (give it one)");
        return;
    }
    if (Material* m = mr->material()) m->setColor(reticleColor);
}

bool PointerRecord::castCollider(Vec3 P, Vec3 F, float length, Transform& pointer) {
    // A zero, negative or NaN length counts as a miss and leaves `end` untouched.
    if (!(length > 0) || !Physics::castRay(P, F, rayHit, length, layersToCheck)) return false;
    end = rayHit.point;
    // A hit that carries no object still sets `end` and returns true, but sends nothing and keeps
    // the earlier hover record.
    if (SceneObject* h = rayHit.object) {
        SceneObject* last = pointercore::liveLastHit(lastHitObject);
        if (!last) TactoUtilities::notifyEvents(rayHit, lastRayHit, nullptr, true, true, false, pointer);
        else if (last == h) TactoUtilities::notifyEvents(rayHit, lastRayHit, last, true, false, false, pointer);
        else TactoUtilities::notifyEvents(rayHit, lastRayHit, last, true, true, true, pointer);
        // The record moves only now because the calls above need the previous object and point.
        lastHitObject = h;
        lastRayHit = rayHit.point;
    }
    return true;
}

void PointerRecord::exitPending(Transform& pointer) {
    if (!colliderRaycast) return;
    if (!lastHitObject.get() && !lastHitObject.wasDestroyed()) return; // nothing recorded
    // A record whose object was destroyed is dropped without a call.
    if (SceneObject* last = pointercore::liveLastHit(lastHitObject))
        TactoUtilities::notifyEvents(rayHit, lastRayHit, last, false, false, true, pointer);
    // Clearing the record makes the exit go out once; further misses return early.
    lastHitObject = nullptr;
    lastRayHit = TC::NOT_VALID;
}

bool PointerRecord::castUI(Vec3 P, Quat R, float& d) {
    PointerInputModule* m = InputModule.get();
    if (!m) return false;
    m->setUIRay(P, R, reticleDistance);
    uiHitPosition = m->getuiHitPosition();
    if (TactoUtilities::equals(uiHitPosition, TC::NOT_VALID)) return false;
    d = math::distance(uiHitPosition, P);
    // On a tie the collider wins: with `end` 2 away, a UI hit at 1.5 is used and one at 2 is not.
    return TactoUtilities::equals(end, TC::NOT_VALID) || math::distance(end, P) > d;
}

void PointerRecord::gazeSteps(Transform& head, const Component& self) {
    const Vec3 P = head.position();
    const Vec3 F = head.forward();
    if (colliderRaycast) castCollider(P, F, reticleDistance, head);
    if (!TactoUtilities::equals(end, TC::NOT_VALID)) {
        reticleToHit(end, P);
    } else {
        exitPending(head);
        reticleToRest(P + F * reticleDistance);
    }
    colourReticle(self);
    float d = 0;
    // Comes last so that a UI hit overrides the placement made above.
    if (UIRaycast && InputModule && castUI(P, head.rotation(), d) && d < reticleDistance) reticleToHit(uiHitPosition, P);
}

void LaserRecord::addLine(SceneObject& on, int points) {
    LineRenderer* l = on.addComponent<LineRenderer>();
    if (laserMaterial) l->setSharedMaterial(laserMaterial);
    l->setStartColor(laserStartColor);
    l->setEndColor(laserEndColor);
    l->setStartWidth(0.01f);
    l->setEndWidth(0.01f);
    // straightLaser writes world positions into the line, so they must not be read relative to its
    // object.
    l->useWorldSpace = true;
    l->setPositionCount(points);
    // The laser is shown by the first motion event that wants it.
    l->setEnabled(false);
    line = l;
}

LineRenderer* LaserRecord::liveLine(const Component& self) {
    LineRenderer* l = line.get();
    if (!l || l->isBeingDestroyed()) {
        reportOnce(self, pointercore::NoLine,
                   "its laser line was removed; the pointer does nothing until the scene is reloaded");
        return nullptr;
    }
    return l;
}

void LaserRecord::follow(Transform& lp, const Motion& motion, float heightOffset) {
    const Vec3 c = motion.currentPos;
    offsetPosition = {c.x, c.y + heightOffset, c.z};
    if (!lp.parent()) {
        // A pointer parented at set-up and unparented since takes its origin now.
        if (TactoUtilities::equals(initialPosition, TC::NOT_VALID)) initialPosition = lp.position();
        lp.setLocalPosition(initialPosition + offsetPosition);
    } else {
        lp.setLocalPosition(offsetPosition);
    }
    lp.setLocalRotation(motion.currentOrientation);
}

void LaserRecord::straightLaser(Transform& lp, LineRenderer& ln, const Motion& motion, const Component& self) {
    ln.setEnabled(true);
    setReticleActive(true);
    // Without this reset, a miss would reuse the previous event's hit point.
    end = TC::NOT_VALID;
    const Vec3 P = lp.position();
    const Vec3 F = lp.forward();
    if (ln.positionCount() != 2) ln.setPositionCount(2);
    ln.setPosition(0, P);
    if (colliderRaycast) castCollider(P, F, reticleDistance, lp);
    Vec3 far;
    if (!TactoUtilities::equals(end, TC::NOT_VALID)) {
        const float d = math::distance(end, P);
        reticleToHit(end, P);
        // The line stops at laserDistance even when the reticle lies farther out: with 0.5, a hit
        // at 3 ends the line at 0.5, and a hit at 0.3 ends it there.
        far = d < laserDistance ? end : P + F * laserDistance;
    } else {
        exitPending(lp);
        reticleToRest(P + F * reticleDistance);
        far = P + F * laserDistance;
    }
    ln.setPosition(1, far);
    colourReticle(self);
    float d = 0;
    // A UI hit moves only the reticle; the line keeps the end set above. The UI ray is skipped
    // while the controller position equals zero.
    if (UIRaycast && InputModule && !TactoUtilities::equals(motion.currentPos, Vec3{}) &&
        castUI(P, lp.rotation(), d) && d < reticleDistance)
        reticleToHit(uiHitPosition, P);
}
