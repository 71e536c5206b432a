#include "visuals/ObjectScale.h"

BS_COMPONENT(ObjectScale)
BS_COMPONENT(ObjectScaleWaveform)

void ObjectScale::onFirstFrame() { m_Animator = getComponent<Animator>(); }

void ObjectScale::ScaleObjects() {
    int n = static_cast<int>(objects.size());
    if (n == 0) return; // no bins: the speed stays as it is
    AudioSampler* s = reachSampler();
    if (!s) return;
    // The spectrum path always reads the live audio, whatever useAudioFile says.
    std::vector<float> values = bins(*s, n, absoluteVal, visuals::SpectrumSource::Live);
    Animator* a = m_Animator.get();
    if (!a) return;
    for (float v : values) a->speed = visuals::finite(v * sensitivity * s->globalSensitivity);
}
