#include "visuals/ObjectScale.h"

BS_COMPONENT(ObjectScale)
BS_COMPONENT(ObjectScaleWaveform)

void ObjectScale::onFirstFrame() { m_Animator = getComponent<Animator>(); }

void ObjectScale::ScaleObjects() {
    int n = static_cast<int>(objects.size());
    if (n == 0) return; // no bins: the speed stays as it is
    AudioSampler* s = visuals::sampler(*this, audioIndex, m_once);
    if (!s) return;
    std::vector<float> values =
        frequencyRange == FrequencyRange::Decibal
            ? s->GetAudioSamples(audioIndex, n, absoluteVal, useAudioFile)
            : s->GetFrequencyData(audioIndex, frequencyRange, n, absoluteVal, false);
    Animator* a = m_Animator.get();
    if (!a) return;
    for (float v : values) a->speed = visuals::finite(v * sensitivity * s->globalSensitivity);
}
