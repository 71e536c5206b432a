// SphereWaveform: spreads its objects evenly over a sphere, turns them (all together, or
// each about its own random or crosswise axis) and breathes the sphere's radius with the
// level. Boost and Bump as on CircleWaveform.
#pragma once

#include <vector>

#include "visuals/VisualsCommon.h"

enum class RotationType { Uniform = 0, Rand = 1, Cross = 2 };
BS_ENUM_NAMES(RotationType, "Uniform", "Rand", "Cross")

class SphereWaveform : public Behaviour {
public:
    int audioIndex = 0;
    FrequencyRange frequencyRange = FrequencyRange::Decibal;
    float amplitude = 2;
    std::vector<Ref<SceneObject>> objects;
    float rotationSpeed = 10; // degrees per second
    Vec3 rotationAxis{0, 1, 0};
    float radius = 10;
    float lerpSpeed = 1;
    bool useWaveform = true;
    bool useAudioFile = false;
    RotationType rotationType = RotationType::Uniform;

    void Boost(float multiplier);
    void Bump(bool switchSign);
    void ResetSpeed() { rotationSpeed = rotSpeed; }
    void Rotate();
    void Waveform();
    void PositionObjects();
    const std::vector<Vec3>& turnAxes() const { return axes; }

    void onFirstFrame() override;
    void onFrame() override;
    static void Describe(ComponentType<SphereWaveform>& t);

private:
    float rotSpeed = 0;
    float sign = 1;
    float startRadius = 0;
    std::vector<Vec3> axes;
    bool m_placed = false;
    LogOnce m_once;
};
