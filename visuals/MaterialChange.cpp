/*
 * Writes the audio level into the materials of the renderer found on the first frame; a frame
 * without a sampler changes nothing.
 */
#include "visuals/MaterialChange.h"

#include "host/render/MeshRenderer.h"
#include "host/time/Time.h"

BS_COMPONENT(MaterialChange)

void MaterialChange::Describe(ComponentType<MaterialChange>& t) {
    t.inherit<BandReactive>()
        .field("lerpSpeed", &MaterialChange::lerpSpeed);
}

void MaterialChange::onFirstFrame() {
    m_renderer = getComponent<MeshRenderer>();
}

void MaterialChange::LerpMaterial() {
    AudioSampler* s = reachSampler();
    if (!s) return;
    float t = level(*s);
    m_shown = math::lerp(lastAvg, t, lerpSpeed * Time::delta());
    if (MeshRenderer* mr = m_renderer.get())
        for (Material* m : mr->materials())
            if (m) m->setFloat("_Blend", m_shown);
    // Stored only after the blend has read it: with levels 0.2 then 0.6 and a factor of 0.5, 0.4
    // is shown and 0.6 is kept.
    lastAvg = t;
}
