// ObjectRotationWaveform: turns its objects through an angle that follows the level,
// about their own axis (radians) or about the component's position (degrees).
#pragma once

#include "visuals/BandReactive.h"

class ObjectRotationWaveform : public BandReactive {
public:
    std::vector<Ref<SceneObject>> objects;
    Vec3 rotationAxis{0, 1, 0};
    float minAngle = 0;
    float maxAngle = 360;
    float lerpSpeed = 10;
    bool localRotation = true;
    bool randomAxis = false;

    void RotateObjects();
    float angle() const { return currentAngle; }
    void onFirstFrame() override;
    void onFrame() override { RotateObjects(); }
    static void Describe(ComponentType<ObjectRotationWaveform>& t);

private:
    std::vector<Vec3> randomAxes;
    float currentAngle = 0;
};
