// CircleWaveform: spins its objects on a circle in its right-up plane whose radius
// swells with the level. Boost (a short burst of spin) and Bump (a jump of the radius by
// the level, optionally alternating in and out) are for scene-bound action lists.
#pragma once

#include <string>
#include <vector>

#include "host/core/Event.h"
#include "visuals/VisualsCommon.h"

class CircleWaveform : public Behaviour {
public:
    int audioIndex = 0;
    FrequencyRange frequencyRange = FrequencyRange::Decibal;
    float amplitude = 2;
    std::vector<Ref<SceneObject>> objects;
    float rotationSpeed = 10; // degrees per second
    float radius = 10;
    float lerpSpeed = 10;
    bool useAudioFile = false;
    bool useWaveform = true;

    // The ring's path and its new radius after each Bump, for the trace
    // (`--trace-events OnBump`).
    static inline Event<std::string, float> OnBump{"CircleWaveform.OnBump"};

    void Boost(float multiplier);
    void Bump(bool switchSign);
    void ResetSpeed() { rotationSpeed = rotSpeed; }
    void PositionObjects();
    float spin() const { return angle; }

    void onCreate() override;
    void onFirstFrame() override { PositionObjects(); }
    void onFrame() override { PositionObjects(); }
    static void Describe(ComponentType<CircleWaveform>& t);

private:
    std::vector<float> startAngles;
    float angle = 0;
    float rotSpeed = 0;
    float startRadius = 0;
    float sign = 1;
    bool m_firstFrameDone = false;
    LogOnce m_once;
};
