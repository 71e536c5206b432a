// AudioEventListener: live beat detection on one band of one source.
//
// Ticks on the sampler's AudioUpdate event, keeps the band levels of the last
// `sampleBufferSize` updates in a ring buffer and calls a beat when the current level
// rises far enough above the buffer's average: either an adaptive test (threshold from
// the spread of recent levels, re-armed only after the level has fallen back) or a fixed
// multiplier. Accepted beats are spaced by `beatLimiter`, which can follow the tempo
// found so far. Each beat invokes `OnBeat` and raises the static `OnBeatRecognized` with
// the beat's clock time and RMS loudness; every update publishes the band level scaled
// into a range through `onFrequencyChanged`.
//
// With look-ahead playback the listener hears the sampler's silent sources (when the
// sampler's silentAudio.useSilentAudio is set), ahead of what the user hears.
#pragma once

#include <span>
#include <vector>

#include "audio/AudioData.h"
#include "audio/FrequencyRange.h"
#include "audio/OnPublicFrequencyChanged.h"
#include "host/core/Event.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

class AudioSampler;

class AudioEventListener : public Behaviour {
public:
    // ---- settings ----
    int audioIndex = 0;
    // How far the analysed sources run ahead of the audible ones (the delay given to
    // PlayWithPreBeatOffset), for consumers; the listener itself does not use it.
    float preBeatOffset = 0;
    FrequencyRange frequencyRange = FrequencyRange::Decibal;
    int sampleBufferSize = 40;     // ring buffer length, in updates
    float beatThreshold = 1.3f;    // rewritten every update by the automatic test
    bool automaticThreshold = true;
    float beatLimiter = 0;         // seconds between accepted beats at least
    bool automaticLimiter = false; // beatLimiter = half the mean time between beats
    bool debug = false;
    ActionList<> OnBeat;
    OnPublicFrequencyChanged onFrequencyChanged;

    // Raised for each accepted beat, with a new uncompressed Beat.
    static inline Event<const Beat&> OnBeatRecognized{"AudioEventListener.OnBeatRecognized"};

    // min + (max - min) * the last level relative to the buffer's peak.
    float GetScaledFrequency(float min, float max) const;
    // frequency / the largest value of `values` (signed). 0 when that peak is 0, the
    // array is empty, or the quotient is not finite: silence publishes the bottom of
    // the range instead of NaN.
    static float GetNormalizedFrequency(float frequency, std::span<const float> values);
    float GetAvgEnergy() const;
    float GetAvgVariance(float avg) const; // mean absolute deviation

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

    static void Describe(ComponentType<AudioEventListener>& t);

    // Read-outs for diagnostics and tests.
    const std::vector<float>& buffer() const { return sampleBuffer; }
    float lastFrequency() const { return frequency; }
    int beatCount() const { return numBeats; }
    float averageBeatTime() const { return avgBeatTime; }

private:
    void AudioUpdate(float audioTimer, float deltaTime);
    void AutomaticDetection(float t);
    void CustomDetection(float t);
    void HandleFrequencyEvents();
    void writeLevel(AudioSampler& s);
    void countBeat(float t);

    bool canDetect = true;
    float lastFreq = 0;
    float lastVariance = 0;
    std::vector<float> sampleBuffer;
    int index = 0;
    float avgEnergy = 0;
    float variance = 0;
    float varyPercent = 0;
    float frequency = 0;
    float avgBeatTime = 0;
    float lastBeatTime = 0;
    float totalBeatTime = 0;
    int numBeats = 0;

    bool m_filledOnce = false; // every slot of sampleBuffer written at least once
    bool m_unusable = false; // bad sampleBufferSize: reported once, then idle
    AudioSampler* m_sampler = nullptr; // the instance for the update being handled
    LogOnce m_once;
};
