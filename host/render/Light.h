// A light for lit materials: directional (shines along the object's forward) or point
// (from the object's position, fading to nothing at `range`). The renderer uses up to
// eight lights, brightest first.
#pragma once

#include "host/render/LiveList.h"
#include "host/render/RenderFields.h"
#include "host/render/RenderList.h"
#include "host/scene/Scene.h"

BS_ENUM_NAMES(LightType, "Directional", "Point")

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;

    Color getColor() const { return color; }
    void setColor(Color c) { color = c; }
    void setIntensity(float i) { intensity = i; }

    void onEnable() override { LiveList<Light>::add(this, m_liveSlot); }
    void onDisable() override { LiveList<Light>::remove(this, m_liveSlot); }
    size_t& liveSlot() { return m_liveSlot; }

    static void Describe(ComponentType<Light>& t) {
        t.field("type", &Light::type)
            .field("color", &Light::color)
            .field("intensity", &Light::intensity)
            .field("range", &Light::range);
    }

private:
    size_t m_liveSlot = static_cast<size_t>(-1);
};
