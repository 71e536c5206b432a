/*
 * Turns a list of objects by the change in one shared angle. Each frame eases that angle towards a
 * target set by the level, then applies the difference to the objects, so their starting rotations
 * are kept. Random axes are drawn once, on the first frame.
 */
#include "visuals/ObjectRotationWaveform.h"

#include "host/core/Random.h"
#include "host/time/Time.h"

BS_COMPONENT(ObjectRotationWaveform)

void ObjectRotationWaveform::Describe(ComponentType<ObjectRotationWaveform>& t) {
    t.inherit<BandReactive>()
        .field("objects", &ObjectRotationWaveform::objects)
        .field("rotationAxis", &ObjectRotationWaveform::rotationAxis)
        .field("minAngle", &ObjectRotationWaveform::minAngle)
        .field("maxAngle", &ObjectRotationWaveform::maxAngle)
        .field("lerpSpeed", &ObjectRotationWaveform::lerpSpeed)
        .field("localRotation", &ObjectRotationWaveform::localRotation)
        .field("randomAxis", &ObjectRotationWaveform::randomAxis);
}

void ObjectRotationWaveform::onFirstFrame() {
    randomAxes.clear();
    for (size_t i = 0; i < objects.size(); ++i) randomAxes.push_back(Random::insideUnitSphere());
}

void ObjectRotationWaveform::RotateObjects() {
    AudioSampler* s = reachSampler();
    if (!s) return;
    float t = level(*s);
    float old = currentAngle;
    // With the default angles 0 and 360, a level of 0.5 gives a target of 180.
    float target = minAngle + t * (maxAngle - minAngle);
    float next = visuals::finite(math::lerp(old, target, Time::smoothDelta() * lerpSpeed));
    currentAngle = next;
    // Only the step is applied, because the objects already carry the earlier turns: going from
    // 100 to 108 turns them by 8.
    float d = next - old;
    Vec3 pivot = transform().position();
    for (size_t i = 0; i < objects.size(); ++i) {
        SceneObject* o = objects[i].get();
        if (!o) continue;
        if (randomAxis && i >= randomAxes.size()) continue; // no axis was drawn for it
        Vec3 axis = randomAxis ? randomAxes[i] : rotationAxis;
        if (localRotation) o->transform().rotateLocalAxisRadians(axis, d);
        else o->transform().rotateAround(pivot, axis, d);
    }
}
