/*
 * Turns sampler readings into values that visuals can use directly. A caller first obtains the
 * sampler through sampler(), which checks the index, and then passes it to bandLevel, level or
 * bandBins, which do not check it again.
 */
#include "visuals/VisualsCommon.h"

namespace visuals {

AudioSampler* sampler(const Component& who, int audioIndex, LogOnce& once) {
    AudioSampler* s = AudioSampler::instance.get();
    if (!s) {
        if (once.first(&who, 0))
            Log::error(std::string(who.typeName()) + " on \"" + who.name() + "\": no audio sampler in the scene");
        return nullptr;
    }
    if (audioIndex < 0 || audioIndex >= static_cast<int>(s->audioSources.size())) {
        if (once.first(&who, 1))
            Log::error(std::string(who.typeName()) + " on \"" + who.name() + "\": audioIndex " +
                       std::to_string(audioIndex) + " is not one of the sampler's " +
                       std::to_string(s->audioSources.size()) + " audio sources");
        return nullptr;
    }
    return s;
}

float bandLevel(AudioSampler& s, int audioIndex, FrequencyRange range, bool useAudioFile) {
    float L = range == FrequencyRange::Decibal ? s.GetRMS(audioIndex, useAudioFile, false)
                                               : s.GetFrequencyVol(audioIndex, range, useAudioFile, false);
    return finite(L);
}

float level(AudioSampler& s, int audioIndex, FrequencyRange range, float sensitivity, bool useAudioFile) {
    // The product is checked again because two finite factors can overflow; it then gives 0, not
    // 1.
    return math::clamp(finite(bandLevel(s, audioIndex, range, useAudioFile) * sensitivity), 0.0f, 1.0f);
}

std::vector<float> bandBins(AudioSampler& s, int audioIndex, FrequencyRange range, int n, bool abs,
                            bool useAudioFile, SpectrumSource spectrum) {
    if (n <= 0) return {};
    // Live forces the flag to false for spectrum reads only; Decibal passes useAudioFile through
    // either way.
    std::vector<float> v =
        range == FrequencyRange::Decibal
            ? s.GetAudioSamples(audioIndex, n, abs, useAudioFile)
            : s.GetFrequencyData(audioIndex, range, n, abs, spectrum == SpectrumSource::AsAsked && useAudioFile);
    v.resize(static_cast<size_t>(n), 0.0f); // a short recording frame reads as silence past its end
    for (float& x : v) x = finite(x);
    return v;
}

Vec3 safeNormalize(Vec3 v) {
    float l2 = v.lengthSquared();
    // Written as !(l2 > 0) so that NaN fails too. A finite vector can also give zero: a component
    // of 1e20 squares past the float range.
    if (!(l2 > 0) || !std::isfinite(l2)) return {0, 0, 0};
    return v * (1.0f / std::sqrt(l2));
}

} // namespace visuals

Gradient GetColorGradient(Color startColor, Color endColor) { return Gradient::twoKey(startColor, endColor); }
