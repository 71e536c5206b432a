// ColorChange: colours its object's materials (its own instances) and light between two
// colours with the level, smoothed; the opacity follows a smoothed value of its own.
#pragma once

#include "host/render/Light.h"
#include "host/render/Material.h"
#include "host/render/MeshRenderer.h"
#include "visuals/BandReactive.h"

class ColorChange : public BandReactive {
public:
    Color lowColor{1, 1, 1, 1};
    Color highColor{1, 1, 1, 1};
    float lerpSpeed = 10;

    // Rebuilds the gradient from the current colours.
    void Reset() { gradient = GetColorGradient(lowColor, highColor); }
    void LerpColors();
    Color currentColor() const { return audioColor; }
    void onCreate() override;
    void onFrame() override { LerpColors(); }
    static void Describe(ComponentType<ColorChange>& t);

private:
    Gradient gradient;
    // The renderer whose own material instances are recoloured (asked each frame, so a
    // replaced material is never written through a stale pointer).
    Ref<MeshRenderer> m_renderer;
    Ref<Light> light;
    float alpha = 0;
    Color audioColor;
};
