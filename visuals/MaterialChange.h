// MaterialChange: drives the "_Blend" float of its object's material instances with the
// level, blended each frame from the previous frame's raw level.
#pragma once

#include "host/render/Material.h"
#include "host/render/MeshRenderer.h"
#include "visuals/BandReactive.h"

class MaterialChange : public BandReactive {
public:
    float lerpSpeed = 10;

    void LerpMaterial();
    float shownBlend() const { return m_shown; }
    void onFirstFrame() override;
    void onFrame() override { LerpMaterial(); }
    static void Describe(ComponentType<MaterialChange>& t);

private:
    // The renderer whose own material instances are recoloured (asked each frame, so a
    // replaced material is never written through a stale pointer).
    Ref<MeshRenderer> m_renderer;
    float lastAvg = 0;
    float m_shown = 0;
};
