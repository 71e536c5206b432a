/*
 * Arranges a list of objects evenly on a circle around its own transform, turns the circle and
 * lets the audio level push its radius. Creation fixes the angles and the resting radius, so it
 * has to come before the other calls. Boost and Bump only change the speed and radius fields,
 * which PositionObjects reads the next time it moves the objects.
 */
#include "visuals/CircleWaveform.h"

#include <cmath>

#include "host/time/Time.h"

BS_COMPONENT(CircleWaveform)

void CircleWaveform::Describe(ComponentType<CircleWaveform>& t) {
    t.field("audioIndex", &CircleWaveform::audioIndex)
        .field("frequencyRange", &CircleWaveform::frequencyRange)
        .field("amplitude", &CircleWaveform::amplitude)
        .field("objects", &CircleWaveform::objects)
        .field("rotationSpeed", &CircleWaveform::rotationSpeed)
        .field("radius", &CircleWaveform::radius)
        .field("lerpSpeed", &CircleWaveform::lerpSpeed)
        .field("useAudioFile", &CircleWaveform::useAudioFile)
        .field("useWaveform", &CircleWaveform::useWaveform)
        .method("Boost", &CircleWaveform::Boost)
        .method("Bump", &CircleWaveform::Bump)
        .method("ResetSpeed", &CircleWaveform::ResetSpeed);
}

void CircleWaveform::onCreate() {
    startAngles.clear();
    const size_t n = objects.size();
    if (n == 0)
        Log::error("CircleWaveform on \"" + name() + "\": no objects to place on the circle");
    // Four objects get 0, 90, 180 and 270 degrees; an empty list never reaches the division.
    for (size_t i = 0; i < n; ++i) startAngles.push_back(360.0f / static_cast<float>(n) * static_cast<float>(i));
    rotSpeed = rotationSpeed;
    startRadius = radius;
}

void CircleWaveform::Boost(float multiplier) {
    schedule("ResetSpeed", 0.1f);
    // Boosts compound: at speed 20, two calls with 3 before a reset give 60, then 180.
    rotationSpeed *= multiplier;
}

void CircleWaveform::Bump(bool switchSign) {
    AudioSampler* s = visuals::sampler(*this, audioIndex, m_once);
    if (!s) return;
    if (switchSign) sign = -sign;
    // Measured from startRadius, not the current radius, so bumps don't accumulate. With
    // startRadius 10 and a level term of 2, switching sign each time gives 8, then 12.
    radius = startRadius + visuals::bandLevel(*s, audioIndex, frequencyRange, useAudioFile) * sign *
                               amplitude * s->globalSensitivity;
    if (OnBump.wanted()) OnBump.raise(transform().path(), radius);
}

void CircleWaveform::PositionObjects() {
    // Objects added after creation have no start angle and are left where they are.
    const size_t n = std::min(objects.size(), startAngles.size());
    if (n == 0) return;
    angle = visuals::finite(std::fmod(angle + Time::smoothDelta() * rotationSpeed, 360.0f));
    // A local copy, so the waveform offset adds to any bump without being stored in radius.
    float r = radius;
    if (useWaveform) {
        AudioSampler* s = visuals::sampler(*this, audioIndex, m_once);
        if (!s) return;
        // One read serves every object: within a frame they all see the same level.
        r += visuals::bandLevel(*s, audioIndex, frequencyRange, useAudioFile) * amplitude * s->globalSensitivity;
    }
    // Using the transform's own right and up axes makes the circle tilt with it.
    Vec3 P = transform().position(), R = transform().right(), U = transform().up();
    float f = lerpSpeed * Time::smoothDelta();
    for (size_t i = 0; i < n; ++i) {
        SceneObject* o = objects[i].get();
        // An empty entry leaves a gap; the others keep their angles.
        if (!o) continue;
        float a = (angle + startAngles[i]) * math::DEG2RAD;
        Vec3 target = P + R * (r * std::cos(a)) + U * (r * std::sin(a));
        // Moves a fraction of the remaining distance: lerpSpeed 10 with a 0.02 s delta covers a
        // fifth.
        o->transform().setPosition(math::lerp(o->transform().position(), target, f));
    }
}
