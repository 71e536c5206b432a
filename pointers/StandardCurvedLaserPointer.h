// The curved laser pointer: a laser of straight segments, each bent segmentCurveDegrees
// further down than the one before, so the user can point over obstacles and down onto
// the floor (the pointer for teleporting). Every segment casts its own short ray; the
// first segment that hits ends the curve there. It follows the controller and talks to
// receivers and the UI module as the straight laser does, and a receiver can switch its
// laser and reticle off and on (StandardBaseLaser).
//
// The curve always bends downwards in the vertical plane of the pointer's forward
// direction (a roll of the controller does not tip it sideways), and its shape is rigid
// relative to the pointer: reticleDistance, the straight distance from the pointer to
// the curve's last point, is computed once.
#pragma once

#include "pointers/PointerCore.h"
#include "pointers/StandardBaseLaser.h"

struct Motion;

class StandardCurvedLaserPointer : public StandardBaseLaser, public LaserRecord {
public:
    float heightOffset = 0.0f;
    int segmentsCount = 20; // points of the curve, at most kMaxSegments
    static constexpr int kMaxSegments = 1000;
    float segmentLength = 1.0f;
    float segmentCurveDegrees = 5.0f;

    // State.
    Ref<SceneObject> laserPointer;
    bool showReticle = false;
    bool showLaser = true;

    void localMotion(Motion& motion);
    void TurnOffLaserAndReticle() override;
    void TurnOnLaserAndReticle() override;

    // The curve's points for a pointer at `position` facing `forward`, with no ray cast
    // (the shape the laser takes in open space): `points` receives segmentsCount points.
    void curvePoints(Vec3 position, Vec3 forward, std::vector<Vec3>& points) const;

    void onEnable() override;
    void onFirstFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardCurvedLaserPointer>& t);

private:
    // The walker: where the next segment starts and where it faces.
    struct Walker {
        Vec3 position;
        Quat rotation;
        void start(Vec3 p, Vec3 forward);
        void advance(float length, float degrees);
    };
    int points() const; // segmentsCount, at least 1
    Walker previous;
};
