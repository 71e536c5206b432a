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

float level(AudioSampler& s, int audioIndex, FrequencyRange range, float sensitivity, bool useAudioFile) {
    float L = range == FrequencyRange::Decibal ? s.GetRMS(audioIndex, useAudioFile, false)
                                               : s.GetFrequencyVol(audioIndex, range, useAudioFile, false);
    return math::clamp(finite(L * sensitivity), 0.0f, 1.0f);
}

} // namespace visuals

Gradient GetColorGradient(Color startColor, Color endColor) { return Gradient::twoKey(startColor, endColor); }
