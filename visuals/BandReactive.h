// BandReactive: the base of the components that follow one band of one sampler source.
// It holds the four settings they share (which source, which band, the gain, live or
// recorded data), describes them once for the registry (derived types inherit them),
// and answers the two reads they make: a clamped level and a row of bins.
#pragma once

#include "visuals/VisualsCommon.h"

class BandReactive : public Behaviour {
public:
    int audioIndex = 0;
    FrequencyRange frequencyRange = FrequencyRange::Decibal;
    float sensitivity = 2;
    bool useAudioFile = false;

    static void Describe(ComponentType<BandReactive>& t);

protected:
    // The scene's sampler when it can answer for audioIndex (else one error line, once).
    AudioSampler* reachSampler() { return visuals::sampler(*this, audioIndex, m_once); }
    // clamp(level × sensitivity, 0, 1).
    float level(AudioSampler& s) const {
        return visuals::level(s, audioIndex, frequencyRange, sensitivity, useAudioFile);
    }
    // `n` bins of the band (waveform for Decibal); `spectrum` says whether the spectrum
    // path reads the recording when useAudioFile is set, or always the live audio.
    std::vector<float> bins(AudioSampler& s, int n, bool abs, visuals::SpectrumSource spectrum) const {
        return visuals::bandBins(s, audioIndex, frequencyRange, n, abs, useAudioFile, spectrum);
    }

    LogOnce m_once;
};
