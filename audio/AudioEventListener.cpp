#include "audio/AudioEventListener.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioSampler.h"

BS_COMPONENT(AudioEventListener)

namespace {
// Longest ring buffer accepted: minutes of frames. Anything larger is a typo that
// would allocate without bound.
constexpr int kMaxSampleBufferSize = 1 << 20;
} // namespace

void AudioEventListener::Describe(ComponentType<AudioEventListener>& t) {
    t.field("audioIndex", &AudioEventListener::audioIndex)
        .field("preBeatOffset", &AudioEventListener::preBeatOffset)
        .field("frequencyRange", &AudioEventListener::frequencyRange)
        .field("sampleBufferSize", &AudioEventListener::sampleBufferSize)
        .atMost(kMaxSampleBufferSize)
        .field("beatThreshold", &AudioEventListener::beatThreshold)
        .field("automaticThreshold", &AudioEventListener::automaticThreshold)
        .field("beatLimiter", &AudioEventListener::beatLimiter)
        .field("automaticLimiter", &AudioEventListener::automaticLimiter)
        .field("debug", &AudioEventListener::debug)
        .field("OnBeat", &AudioEventListener::OnBeat)
        .field("onFrequencyChanged", &AudioEventListener::onFrequencyChanged);
}

void AudioEventListener::onCreate() {
    if (sampleBufferSize <= 0 || sampleBufferSize > kMaxSampleBufferSize) {
        Log::error("AudioEventListener '" + name() + "': sampleBufferSize " + std::to_string(sampleBufferSize) +
                   " must be from 1 to " + std::to_string(kMaxSampleBufferSize) +
                   "; this listener detects nothing");
        m_unusable = true;
        sampleBuffer.clear();
        return;
    }
    sampleBuffer.assign(static_cast<size_t>(sampleBufferSize), 0.0f);
}

void AudioEventListener::onEnable() {
    AudioSampler::AudioUpdate.subscribe(this, &AudioEventListener::AudioUpdate);
}

void AudioEventListener::onDisable() {
    AudioSampler::AudioUpdate.unsubscribe(this, &AudioEventListener::AudioUpdate);
}

void AudioEventListener::AudioUpdate(float audioTimer, float) {
    if (m_unusable || sampleBuffer.empty()) return;
    AudioSampler* s = AudioSampler::instance.get();
    if (!s) {
        if (m_once.first(this))
            Log::error("AudioEventListener '" + name() +
                       "': no enabled AudioSampler in the scene; beat detection waits for one");
        return;
    }
    m_sampler = s;
    if (automaticThreshold) AutomaticDetection(audioTimer);
    else CustomDetection(audioTimer);
    HandleFrequencyEvents();
    m_sampler = nullptr;
}

void AudioEventListener::writeLevel(AudioSampler& s) {
    if (index >= static_cast<int>(sampleBuffer.size())) index = 0;
    frequency = s.GetFrequencyVol(audioIndex, frequencyRange, false, s.silentAudio.useSilentAudio);
    sampleBuffer[static_cast<size_t>(index)] = frequency;
    ++index;
    if (index == static_cast<int>(sampleBuffer.size())) m_filledOnce = true;
}

void AudioEventListener::countBeat(float t) {
    ++numBeats;
    totalBeatTime += t - lastBeatTime;
    avgBeatTime = totalBeatTime / static_cast<float>(numBeats);
    lastBeatTime = t;
    if (automaticLimiter) beatLimiter = avgBeatTime * 0.5f;
}

void AudioEventListener::AutomaticDetection(float t) {
    AudioSampler& s = *m_sampler;
    writeLevel(s);
    // Nothing to compare with until the buffer has been filled once. Whether the level
    // just written is 0 does not matter: between the clicks of a click track the band is
    // often digitally silent. A band silent for the whole buffer has no average to
    // divide by.
    if (!m_filledOnce) return;
    avgEnergy = GetAvgEnergy();
    if (!(avgEnergy > 0)) return;
    variance = GetAvgVariance(avgEnergy);
    varyPercent = 1 - (avgEnergy - variance) / avgEnergy;
    beatThreshold = varyPercent + 1;

    // Re-arm once the level has fallen back below average - spread. When a few loud
    // updates over a quiet floor dominate the buffer (a click track: one click in the
    // buffer, silence or faint noise around it), the spread exceeds the distance from
    // the average down to the floor, so that level lies at or below the quietest level in
    // the buffer (often below zero) and would never be reached while a click stays in the
    // buffer. Then the level has fallen back once it is halfway from the quietest level to
    // the average. On music the levels spread on both sides of the average and the first
    // rule holds.
    float rearmLevel = (2 - beatThreshold) * avgEnergy;
    const float quietest = *std::min_element(sampleBuffer.begin(), sampleBuffer.end());
    if (!(rearmLevel > quietest)) rearmLevel = 0.5f * (quietest + avgEnergy);

    bool armed = canDetect;
    if (!armed && frequency < rearmLevel) {
        canDetect = true;
        armed = true;
    }
    if (armed && frequency > beatThreshold * avgEnergy) {
        lastFreq = frequency;
        canDetect = false;
        lastVariance = varyPercent;
        if (t - lastBeatTime < beatLimiter) {
            if (debug) Log::info("BEAT LIMITED, reduce beatLimiter to allow more beats through.");
            return;
        }
        countBeat(t);
        OnBeat.invoke();
        const float loudness = s.GetRMS(audioIndex, false, s.silentAudio.useSilentAudio);
        if (OnBeatRecognized.wanted()) OnBeatRecognized.raise(Beat(t, loudness, false));
        if (debug) Log::info("Beat Detected at " + Log::num(t));
    }
    if (debug)
        Log::info("Freq: " + Log::num(frequency) + " beatThreshold: " + Log::num(beatThreshold * avgEnergy));
}

void AudioEventListener::CustomDetection(float t) {
    AudioSampler& s = *m_sampler;
    writeLevel(s);
    avgEnergy = GetAvgEnergy();
    if (frequency > avgEnergy * beatThreshold) {
        if (t - lastBeatTime < beatLimiter) {
            if (debug) Log::info("BEAT LIMITED, reduce beatLimiter to allow more beats through.");
            return;
        }
        countBeat(t);
        const float loudness = s.GetRMS(audioIndex, false, s.silentAudio.useSilentAudio);
        OnBeat.invoke();
        if (OnBeatRecognized.wanted()) OnBeatRecognized.raise(Beat(t, loudness, false));
        if (debug) Log::info("Beat Detected");
    }
    if (debug)
        Log::info("FreqVolume: " + Log::num(frequency) + " beatThreshold: " +
                  Log::num(beatThreshold * avgEnergy));
}

void AudioEventListener::HandleFrequencyEvents() {
    const auto& f = onFrequencyChanged;
    const float value = f.minValue + (f.maxValue - f.minValue) * GetNormalizedFrequency(frequency, sampleBuffer);
    f.onChange.invoke(value);
}

float AudioEventListener::GetScaledFrequency(float min, float max) const {
    return min + (max - min) * GetNormalizedFrequency(frequency, sampleBuffer);
}

float AudioEventListener::GetNormalizedFrequency(float frequency, std::span<const float> values) {
    if (values.empty()) return 0;
    const float peak = *std::max_element(values.begin(), values.end());
    if (peak == 0) return 0;
    const float r = frequency / peak;
    return std::isfinite(r) ? r : 0.0f;
}

float AudioEventListener::GetAvgEnergy() const {
    if (sampleBuffer.empty()) return 0;
    float sum = 0;
    for (float v : sampleBuffer) sum += v;
    return sum / static_cast<float>(sampleBuffer.size());
}

float AudioEventListener::GetAvgVariance(float avg) const {
    if (sampleBuffer.empty()) return 0;
    float sum = 0;
    for (float v : sampleBuffer) sum += std::fabs(v - avg);
    return sum / static_cast<float>(sampleBuffer.size());
}
