// RotateLight: a sun. The light on its object turns about its X axis at `rotateSpeed`
// degrees per second; its intensity follows how straight down it shines, and the hour
// it stands for (0 at midnight, pointing up, to 12 at noon and on to 24) switches the
// night lights on at `timeToLightsOn` and off at `timeToLightsOff`. A night light's
// parent with a mesh renderer glows ("_Emission" white) while the lights are on.
#pragma once

#include <vector>

#include "host/scene/Scene.h"

class Light;

class RotateLight : public Behaviour {
public:
    std::vector<Ref<SceneObject>> m_NightLights;
    float rotateSpeed = 1.0f;
    int timeToLightsOn = 22;
    float timeToLightsOff = 6.0f;

    // Also runs on the first frame; a second call does nothing.
    void Initialize();
    bool nightLightsOn() const { return m_NightLightsEnabled; }
    // The hour of the latest frame, 0 to 24.
    float hour() const { return m_hour; }

    void onFirstFrame() override { Initialize(); }
    void onFrame() override;
    static void Describe(ComponentType<RotateLight>& t);

private:
    void EnableNightLights();
    void DisableNightLights();
    void glow(SceneObject& light, Color c);

    Ref<Light> m_SunLight;
    Vec3 m_rotation;
    bool m_NightLightsEnabled = false;
    bool m_afternoon = false;
    bool m_initialized = false;
    float m_hour = 0;
};
