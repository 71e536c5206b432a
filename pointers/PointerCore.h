// The parts every pointer shares: its ray settings and hover record, the collider ray
// with its hover bookkeeping, the reticle's placement, scale and colour, the UI ray, and
// (for hand-controller pointers) following the controller and drawing the laser line.
//
// The pointers are components of their own (StandardLaserPointer, StandardCurvedLaser-
// Pointer, StandardGazePointer, StandardComboPointer); each also derives from one of the
// two records here, so the fields keep the names scene authors know and the steps are
// written once.
#pragma once

#include <cstdint>
#include <memory>

#include "host/math/Math.h"
#include "host/physics/Physics.h"
#include "host/render/LineRenderer.h"
#include "host/scene/SceneObject.h"
#include "input/TactoConstants.h"
#include "pointers/PointerInputModule.h"

class Material;

namespace pointercore {

// Local scale of a reticle at a hit `d` metres away: base x 0.6 x sqrt(d / reference).
// A reference distance that is not positive keeps the base scale.
Vec3 reticleScale(Vec3 base, float d, float reticleDistance);

// The object last hovered, or none when it has been destroyed (or is being destroyed):
// a destroyed object gets no HoverExit, and a new hit then counts as an enter.
SceneObject* liveLastHit(const Ref<SceneObject>& lastHitObject);

// Whether the scene's input hub exists (pointers that follow the controller need it).
bool hubPresent();

// "One error line once" per pointer and fault.
enum FaultBit : uint32_t {
    NoHub = 1u << 0,
    NoLine = 1u << 1,
    ReticleWithoutRenderer = 1u << 2,
    MissingReference = 1u << 3,
    BadSetting = 1u << 4,
    SelfReference = 1u << 5,
};

} // namespace pointercore

// Settings and state of every pointer: the reticle, the collider ray and the UI ray.
struct PointerRecord {
    Ref<SceneObject> reticle;
    float reticleDistance = 5.0f;
    Color reticleColor = Color::white();
    bool UIRaycast = false;
    Ref<PointerInputModule> InputModule;
    bool colliderRaycast = false;
    uint32_t layersToCheck = 0;

    RaycastHit rayHit;
    Vec3 end = TactoConstants::NOT_VALID;
    Vec3 initialReticleSize{1, 1, 1};
    Vec3 uiHitPosition = TactoConstants::NOT_VALID;
    Ref<SceneObject> lastHitObject;
    Vec3 lastRayHit = TactoConstants::NOT_VALID;

    void setInitialScale(Vec3 scale) { initialReticleSize = scale; }

protected:
    // Logs `text` (prefixed with the component and its object) the first time `bit` comes.
    void reportOnce(const Component& self, uint32_t bit, const std::string& text);
    uint32_t m_reported = 0;

    SceneObject* reticleObject() const { return reticle.get(); }
    void setReticleActive(bool on);
    // Reticle at a hit `at`, scaled by its distance from P.
    void reticleToHit(Vec3 at, Vec3 P);
    // Reticle resting at `at` with its base scale.
    void reticleToRest(Vec3 at);
    void colourReticle(const Component& self);

    // The collider ray from P along F, `length` long. On a hit: `end` = the hit point and
    // the hover bookkeeping (one notifyEvents call), then the record moves to the hit.
    // Returns true on a hit.
    bool castCollider(Vec3 P, Vec3 F, float length, Transform& pointer);
    // No collider hit this event: the pending HoverExit, only while colliderRaycast is on.
    void exitPending(Transform& pointer);
    // The UI ray: asks the module and stores `uiHitPosition`. True when the UI hit is
    // used (the module met a UI element and no collider hit is as near or nearer); `d`
    // is its distance from P.
    bool castUI(Vec3 P, Quat R, float& d);

    // The head-gaze steps after the reticle is shown: collider ray of reticleDistance
    // from the head, reticle at the hit (scaled) or resting ahead (base scale) with the
    // pending HoverExit, its colour, and the UI ray.
    void gazeSteps(Transform& head, const Component& self);
};

// Settings and state of the hand-controller pointers: the laser line and following the
// controller.
struct LaserRecord : PointerRecord {
    std::shared_ptr<Material> laserMaterial;
    Color laserStartColor = Color::white();
    Color laserEndColor = Color::white();
    float laserDistance = 0.5f;

    bool laserInteraction = true;
    Ref<LineRenderer> line;
    Vec3 offsetPosition;
    Vec3 initialPosition = TactoConstants::NOT_VALID;

    void startLaser() { laserInteraction = true; }
    void stopLaser() { laserInteraction = false; }

protected:
    // Adds the laser line to `on`: laserMaterial, the two colours, widths 0.01, `points`
    // world-space positions.
    void addLine(SceneObject& on, int points);
    // The line, or none with one error line when it has been removed.
    LineRenderer* liveLine(const Component& self);
    // Moves and turns `lp` to the controller: parentless objects move relative to the
    // world position they had when first placed; parented ones take the controller
    // position as their local position.
    void follow(Transform& lp, const Motion& motion, float heightOffset);
    // The straight laser from the shown line on: line start, collider ray, reticle,
    // line end, reticle colour, UI ray.
    void straightLaser(Transform& lp, LineRenderer& ln, const Motion& motion, const Component& self);
};
