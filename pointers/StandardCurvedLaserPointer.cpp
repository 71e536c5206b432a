/*
 * Bends a laser into a chain of short straight segments and finds the first one that hits
 * something. A Walker holds the start and facing of the next segment; onFirstFrame walks it once
 * to measure the open curve, curvePoints walks a local one to list the points, and localMotion
 * walks it again on a motion event, casting a ray per segment. The curve's result lands in `end`,
 * which then decides between hover exit with a resting reticle and a reticle at the hit. The UI
 * cast comes last and can override the reticle's place.
 */
#include "pointers/StandardCurvedLaserPointer.h"

#include <algorithm>

#include "input/TactoHelper.h"

using TC = TactoConstants;

BS_COMPONENT(StandardCurvedLaserPointer)

void StandardCurvedLaserPointer::Describe(ComponentType<StandardCurvedLaserPointer>& t) {
    using C = StandardCurvedLaserPointer;
    // atMost limits segmentsCount where it is set through this description; points() clamps it as
    // well, because the field is public and code can assign it directly.
    t.field("heightOffset", &C::heightOffset)
        .field("laserMaterial", &C::laserMaterial)
        .field("laserStartColor", &C::laserStartColor)
        .field("laserEndColor", &C::laserEndColor)
        .field("segmentsCount", &C::segmentsCount)
        .atMost(StandardCurvedLaserPointer::kMaxSegments)
        .field("segmentLength", &C::segmentLength)
        .field("segmentCurveDegrees", &C::segmentCurveDegrees)
        .field("reticle", &C::reticle)
        .field("reticleColor", &C::reticleColor)
        .field("colliderRaycast", &C::colliderRaycast)
        .field("layersToCheck", &C::layersToCheck)
        .field("UIRaycast", &C::UIRaycast)
        .field("InputModule", &C::InputModule)
        .method("TurnOffLaserAndReticle", &C::TurnOffLaserAndReticle)
        .method("TurnOnLaserAndReticle", &C::TurnOnLaserAndReticle)
        .method("setInitialScale", &C::setInitialScale);
}

void StandardCurvedLaserPointer::Walker::start(Vec3 p, Vec3 forward) {
    position = p;
    rotation = math::lookRotation(forward, Vec3::up());
}

// Moves first and bends afterwards, so the first segment runs straight along the pointer and
// segment k is tilted by (k - 1) * degrees. With 5 degrees the third segment points 10 degrees
// below the first.
void StandardCurvedLaserPointer::Walker::advance(float length, float degrees) {
    position += rotation * Vec3::forward() * length;
    // About the walker's own right axis, applied on the world side: a positive angle
    // pitches its forward direction down.
    rotation = math::normalize(math::angleAxis(degrees, rotation * Vec3::right()) * rotation);
}

// Loops and line sizes must use this and not segmentsCount: 0 becomes 1 and 1500 becomes 1000.
// With 1 point the segment loops do not run, so no collider ray is cast.
int StandardCurvedLaserPointer::points() const { return std::clamp(segmentsCount, 1, kMaxSegments); }

void StandardCurvedLaserPointer::curvePoints(Vec3 position, Vec3 forward, std::vector<Vec3>& out) const {
    Walker w;
    w.start(position, forward);
    out.clear();
    out.push_back(position);
    for (int k = 1; k < points(); ++k) {
        w.advance(segmentLength, segmentCurveDegrees);
        out.push_back(w.position);
    }
}

void StandardCurvedLaserPointer::onEnable() {
    if (!pointercore::hubPresent())
        reportOnce(*this, pointercore::NoHub,
                   "there is no input hub (TactoHelper) in the scene, so the pointer gets no motion "
                   "and does nothing (add one to the scene)");
    if (!TactoHelper::On_Motion.isSubscribed(this, &StandardCurvedLaserPointer::localMotion))
        TactoHelper::On_Motion.subscribe(this, &StandardCurvedLaserPointer::localMotion);
}

void StandardCurvedLaserPointer::onDestroy() {
    TactoHelper::On_Motion.unsubscribe(this, &StandardCurvedLaserPointer::localMotion);
}

void StandardCurvedLaserPointer::onFirstFrame() {
    laserPointer = &object();
    if (segmentsCount < 1)
        reportOnce(*this, pointercore::BadSetting,
                   "segmentsCount is " + std::to_string(segmentsCount) +
                       "; a curve has at least 1 point, so 1 is used");
    if (SceneObject* r = reticle.get()) {
        initialReticleSize = r->transform().localScale();
        colourReticle(*this);
        showReticle = true;
    } else {
        showReticle = false;
    }
    const Vec3 P = transform().position();
    previous.start(P, transform().forward());
    // Walks the whole curve with no rays cast. The defaults make 19 steps of length 1 with 5
    // degrees between them, so the straight distance comes to about 16.9, not 19.
    for (int k = 1; k < points(); ++k) previous.advance(segmentLength, segmentCurveDegrees);
    reticleDistance = math::distance(previous.position, P);
    addLine(object(), points());
    if (!transform().parent()) initialPosition = transform().position();
}

// Only the flags change when the object is inactive. The line itself goes dark at the next motion
// event, when localMotion sees showLaser false.
void StandardCurvedLaserPointer::TurnOffLaserAndReticle() {
    showReticle = false;
    showLaser = false;
    if (reticle && object().isActiveInTree()) setReticleActive(false);
}

void StandardCurvedLaserPointer::TurnOnLaserAndReticle() {
    showReticle = true;
    showLaser = true;
    if (reticle && object().isActiveInTree()) setReticleActive(true);
}

void StandardCurvedLaserPointer::localMotion(Motion& motion) {
    SceneObject* lpo = laserPointer.get();
    if (!lpo || !object().isActiveInTree()) return;
    LineRenderer* ln = liveLine(*this);
    if (!ln) return;
    Transform& lp = lpo->transform();
    follow(lp, motion, heightOffset);
    if (TactoUtilities::equals(motion.currentPos, Vec3{}) || !showLaser) {
        ln->setEnabled(false);
        return;
    }
    ln->setEnabled(true);
    end = TC::NOT_VALID;
    const int n = points();
    // A hit on an earlier event may have cut the line short, so the full point count is restored
    // before points beyond that cut are written.
    if (ln->positionCount() != n) ln->setPositionCount(n);
    const Vec3 P = lp.position();
    ln->setPosition(0, P);
    previous.start(P, lp.forward());
    for (int k = 1; k < n; ++k) {
        const Vec3 F = previous.rotation * Vec3::forward();
        // Writes the segment's open end first; a hit then replaces it with the hit point. Segment
        // k runs from point k - 1 to point k, so a hit on segment 3 leaves 4 points.
        ln->setPosition(k, previous.position + F * segmentLength);
        if (colliderRaycast && castCollider(previous.position, F, segmentLength, lp)) {
            ln->setPosition(k, end);
            ln->setPositionCount(k + 1);
            break;
        }
        previous.advance(segmentLength, segmentCurveDegrees);
    }
    // `end` was reset before the loop, so it still holds NOT_VALID only if no segment hit. The
    // walker has then gone through all its steps and stands at the curve's last point, where the
    // reticle rests.
    if (TactoUtilities::equals(end, TC::NOT_VALID)) {
        exitPending(lp);
        if (reticle) {
            setReticleActive(false);
            reticleToRest(previous.position);
        }
    } else if (reticle && showReticle) {
        setReticleActive(true);
        reticleToHit(end, P);
    }
    float d = 0;
    // The UI ray is straight, from the pointer along its own rotation, and does not follow the
    // bend.
    if (UIRaycast && InputModule && !TactoUtilities::equals(motion.currentPos, Vec3{}) &&
        castUI(P, lp.rotation(), d)) {
        setReticleActive(false);
        // Only a UI hit nearer than the open curve's straight reach takes the reticle; with the
        // default shape, one at 18 is ignored because 18 exceeds 16.9.
        if (d < reticleDistance) reticleToHit(uiHitPosition, P);
    }
}
