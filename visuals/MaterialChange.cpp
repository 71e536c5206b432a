#include "visuals/MaterialChange.h"

#include "host/render/MeshRenderer.h"
#include "host/time/Time.h"

BS_COMPONENT(MaterialChange)

void MaterialChange::Describe(ComponentType<MaterialChange>& t) {
    t.field("audioIndex", &MaterialChange::audioIndex)
        .field("frequencyRange", &MaterialChange::frequencyRange)
        .field("sensitivity", &MaterialChange::sensitivity)
        .field("useAudioFile", &MaterialChange::useAudioFile)
        .field("lerpSpeed", &MaterialChange::lerpSpeed);
}

void MaterialChange::onFirstFrame() {
    m_renderer = getComponent<MeshRenderer>();
}

void MaterialChange::LerpMaterial() {
    AudioSampler* s = visuals::sampler(*this, audioIndex, m_once);
    if (!s) return;
    float t = visuals::level(*s, audioIndex, frequencyRange, sensitivity, useAudioFile);
    m_shown = math::lerp(lastAvg, t, lerpSpeed * Time::delta());
    if (MeshRenderer* mr = m_renderer.get())
        for (Material* m : mr->materials())
            if (m) m->setFloat("_Blend", m_shown);
    lastAvg = t;
}
