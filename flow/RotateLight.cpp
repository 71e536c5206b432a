/*
 * Turns a light about its X axis and derives an hour, an intensity and the night-light switching
 * from its direction. Initialize has to find the Light first; until it does, onFrame only logs an
 * error. After that each frame advances the stored angles, computes the hour and calls the enable
 * or disable method when its hour comes. Those two share a flag, so repeated calls within the same
 * hour do nothing.
 */
#include "flow/RotateLight.h"

#include <algorithm>
#include <cmath>

#include "host/core/Log.h"
#include "host/render/Light.h"
#include "host/render/MeshRenderer.h"
#include "host/time/Time.h"

BS_COMPONENT(RotateLight)

void RotateLight::Describe(ComponentType<RotateLight>& t) {
    t.field("m_NightLights", &RotateLight::m_NightLights)
        .field("rotateSpeed", &RotateLight::rotateSpeed)
        .field("timeToLightsOn", &RotateLight::timeToLightsOn)
        .field("timeToLightsOff", &RotateLight::timeToLightsOff)
        .method("Initialize", &RotateLight::Initialize);
}

void RotateLight::Initialize() {
    if (m_initialized) return;
    Light* l = getComponent<Light>();
    if (!l) {
        Log::error("object cannot be null");
        return;
    }
    m_SunLight = l;
    m_rotation = transform().eulerAngles();
    for (auto& n : m_NightLights)
        if (SceneObject* o = n.get()) o->setActive(false);
    m_initialized = true;
}

void RotateLight::onFrame() {
    if (!m_initialized) {
        Log::error("component not initialized.");
        return;
    }
    float x = m_rotation.x + rotateSpeed * Time::delta();
    if (x > 360) x -= 360;
    if (x < 0) x += 360;
    m_rotation.x = x;
    transform().setEulerAngles(m_rotation);

    // d is 1 when the light points straight down, 0 when level and -1 when straight up.
    const float d = math::dot(Vec3{0, -1, 0}, transform().forward());
    // d alone cannot tell morning from afternoon, so the flag flips near each vertical and holds
    // its value in between.
    if (d < -0.99f) m_afternoon = false;
    if (d > 0.99f) m_afternoon = true;
    // A level light (d = 0) gives hour 6 in the morning and 24 - 6 = 18 in the afternoon.
    float hour = (d + 1) * 0.5f * 12;
    if (m_afternoon) hour = 24 - hour;
    m_hour = hour;
    if (Light* l = m_SunLight.get()) l->setIntensity(std::clamp(d, 0.0f, 1.0f));

    // Equal on and off hours turn the switching off altogether.
    if (timeToLightsOff != static_cast<float>(timeToLightsOn)) {
        // Truncation makes the whole span from 22.0 up to 23.0 count as hour 22.
        const int h = static_cast<int>(hour);
        if (timeToLightsOn == h) EnableNightLights();
        if (timeToLightsOff == static_cast<float>(h)) DisableNightLights();
    }
}

void RotateLight::glow(SceneObject& light, Color c) {
    Transform* parent = light.transform().parent();
    if (!parent) return;
    auto* mr = parent->object().getComponent<MeshRenderer>();
    if (!mr) return;
    const auto& m = mr->sharedMaterial();
    if (m && m->hasProperty("_Emission")) m->setColor("_Emission", c);
}

void RotateLight::EnableNightLights() {
    if (m_NightLightsEnabled) return;
    // A slot left empty in the scene is skipped, as Initialize skips it.
    for (auto& n : m_NightLights)
        if (SceneObject* o = n.get()) {
            glow(*o, Color::white());
            o->setActive(true);
        }
    m_NightLightsEnabled = true;
}

void RotateLight::DisableNightLights() {
    if (!m_NightLightsEnabled) return;
    for (auto& n : m_NightLights)
        if (SceneObject* o = n.get()) {
            glow(*o, Color::black());
            o->setActive(false);
        }
    m_NightLightsEnabled = false;
}
