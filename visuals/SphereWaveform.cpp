/*
 * Places objects on a sphere once, then each frame turns them and eases them towards a radius that
 * can follow the audio level. onFirstFrame must get through its placement before onFrame does
 * anything, because it fixes the resting radius, the resting speed and the turning axes. Waveform
 * and Bump only write radius; the objects approach it gradually through PositionObjects or the
 * combined loop in onFrame.
 */
#include "visuals/SphereWaveform.h"

#include "host/core/Random.h"
#include "host/time/Time.h"
#include "visuals/ObjectSphere.h"

BS_COMPONENT(SphereWaveform)

void SphereWaveform::Describe(ComponentType<SphereWaveform>& t) {
    t.field("audioIndex", &SphereWaveform::audioIndex)
        .field("frequencyRange", &SphereWaveform::frequencyRange)
        .field("amplitude", &SphereWaveform::amplitude)
        .field("objects", &SphereWaveform::objects)
        .field("rotationSpeed", &SphereWaveform::rotationSpeed)
        .field("rotationAxis", &SphereWaveform::rotationAxis)
        .field("radius", &SphereWaveform::radius)
        .field("lerpSpeed", &SphereWaveform::lerpSpeed)
        .field("useWaveform", &SphereWaveform::useWaveform)
        .field("useAudioFile", &SphereWaveform::useAudioFile)
        .field("rotationType", &SphereWaveform::rotationType)
        .method("Boost", &SphereWaveform::Boost)
        .method("Bump", &SphereWaveform::Bump)
        .method("ResetSpeed", &SphereWaveform::ResetSpeed);
}

void SphereWaveform::onFirstFrame() {
    if (rotationAxis.lengthSquared() == 0)
        Log::warning("WARNING: rotation axis set to 0 on " + name() + " SphereWaveform");
    if (objects.empty()) {
        Log::error("SphereWaveform on \"" + name() + "\": no objects to place on the sphere");
        return;
    }
    Vec3 P = transform().position();
    ObjectSphere::PlaceObjectsAroundSphere(objects, P, radius);
    // Kept apart from radius, which Waveform and Bump overwrite; both add to this value, so levels
    // do not accumulate.
    startRadius = radius;
    axes.clear();
    // Empty references get an axis too, so axes[i] stays matched to objects[i]; Uniform adds none.
    for (auto& r : objects) {
        SceneObject* o = r.get();
        if (rotationType == RotationType::Rand) axes.push_back(Random::onUnitSphere());
        else if (rotationType == RotationType::Cross)
            // Parallel to the axis (or a zero axis): a zero turning axis, which turns nothing.
            axes.push_back(math::cross(visuals::safeNormalize(o ? o->transform().position() - P : Vec3{}),
                                       rotationAxis));
    }
    rotSpeed = rotationSpeed;
    m_placed = true;
}

void SphereWaveform::onFrame() {
    if (!m_placed) return;
    if (rotationType == RotationType::Uniform) {
        // Uniform turns only this object's own transform, so the listed objects turn with it only
        // through parenting.
        Rotate();
        if (useWaveform) Waveform();
        PositionObjects();
        return;
    }
    // Each object turned about its own axis and moved in or out, in one pass: the same
    // result as Rotate() then PositionObjects(), with one placement write per object.
    if (useWaveform) Waveform();
    float deg = visuals::finite(rotationSpeed * Time::smoothDelta());
    float half = deg * 0.5f * math::DEG2RAD;
    float s = std::sin(half), c = std::cos(half);
    Vec3 P = transform().position();
    float f = Time::smoothDelta() * lerpSpeed;
    for (size_t i = 0; i < objects.size(); ++i) {
        SceneObject* o = objects[i].get();
        if (!o) continue;
        Transform& t = o->transform();
        Vec3 p = t.position();
        Quat rot = t.rotation();
        if (deg != 0 && i < axes.size() && axes[i].lengthSquared() > 1e-12f) {
            // Dividing by the axis length makes q a unit quaternion whatever that length is: 90
            // degrees about (0, 2, 0) gives s = c = 0.707 and q = (0, 0.707, 0, 0.707).
            Vec3 a = axes[i] * (s / axes[i].length());
            Quat q{a.x, a.y, a.z, c};
            p = P + q * (p - P);
            rot = q * rot;
        }
        // Only the distance from P is eased: at distance 10, with radius 14 and f 0.02, the object
        // moves to 10.08. An object exactly at P has no direction and stays there.
        Vec3 target = P + visuals::safeNormalize(p - P) * radius;
        t.setPositionAndRotation(math::lerp(p, target, f), rot);
    }
}

void SphereWaveform::Rotate() {
    float deg = visuals::finite(rotationSpeed * Time::smoothDelta());
    if (deg == 0) return;
    Vec3 P = transform().position();
    constexpr float kTiny = 1e-12f;
    if (rotationType == RotationType::Uniform) {
        // This axis is local and follows the object's orientation; the per-object axes below are
        // used as stored.
        Vec3 axis = transform().transformDirection(rotationAxis);
        if (axis.lengthSquared() > kTiny) transform().rotateAround(P, axis, deg);
        return;
    }
    for (size_t i = 0; i < objects.size() && i < axes.size(); ++i) {
        SceneObject* o = objects[i].get();
        if (!o || axes[i].lengthSquared() <= kTiny) continue;
        o->transform().rotateAround(P, axes[i], deg);
    }
}

void SphereWaveform::Waveform() {
    AudioSampler* s = visuals::sampler(*this, audioIndex, m_once);
    if (!s) return;
    radius = startRadius + visuals::bandLevel(*s, audioIndex, frequencyRange, useAudioFile) * amplitude *
                               s->globalSensitivity;
}

void SphereWaveform::PositionObjects() {
    Vec3 P = transform().position();
    float f = Time::smoothDelta() * lerpSpeed;
    for (auto& r : objects) {
        SceneObject* o = r.get();
        if (!o) continue;
        Vec3 p = o->transform().position();
        Vec3 target = P + visuals::safeNormalize(p - P) * radius;
        o->transform().setPosition(math::lerp(p, target, f));
    }
}

// Boosts multiply: two calls with 3 before ResetSpeed runs take 10 to 90, and ResetSpeed restores
// the speed saved in onFirstFrame.
void SphereWaveform::Boost(float multiplier) {
    schedule("ResetSpeed", 0.1f);
    rotationSpeed *= multiplier;
}

// The sign flips before use, so from startRadius 10 with level 0.5, amplitude 2 and sensitivity 1,
// successive switching calls give radius 9, then 11. With useWaveform on, the next successful
// Waveform call replaces the result.
void SphereWaveform::Bump(bool switchSign) {
    AudioSampler* s = visuals::sampler(*this, audioIndex, m_once);
    if (!s) return;
    if (switchSign) sign = -sign;
    radius = startRadius + visuals::bandLevel(*s, audioIndex, frequencyRange, useAudioFile) * sign *
                               amplitude * s->globalSensitivity;
}
