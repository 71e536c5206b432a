// AudioFileEventListener: replays the beats of a recording in step with the sampler's
// playback clock, instead of detecting them in live audio.
//
// Raises the same kinds of output as the live listener: `OnBeat`, its own static
// `OnBeatRecognized` carrying the recorded Beat, and a continuous level through
// `onFrequencyChanged`. `preBeatOffset` raises the beat events that much earlier than
// the recorded times, so a consumer can start something that takes that long to arrive
// (the beat game launches balls whose flight lasts exactly this offset). The replay
// loops with the clock: when the clock wraps past the recording's length (or is set
// back, or the sampler stops) it starts again from the first beats.
#pragma once

#include "audio/AudioData.h"
#include "audio/FrequencyRange.h"
#include "audio/OnPublicFrequencyChanged.h"
#include "host/core/Event.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

class AudioSampler;

class AudioFileEventListener : public Behaviour {
public:
    // ---- settings ----
    int audioIndex = 0;       // recording in the sampler, and source of the continuous output
    float preBeatOffset = 0;  // seconds earlier than the recorded times
    FrequencyRange frequencyRange = FrequencyRange::Decibal;
    ActionList<> OnBeat;
    OnPublicFrequencyChanged onFrequencyChanged;

    // Raised for each replayed beat with the stored record itself. A separate event from
    // the live listener's, with its own subscribers.
    static inline Event<const Beat&> OnBeatRecognized{"AudioFileEventListener.OnBeatRecognized"};

    // Positions the replay at the start of the recording (also the sampler's OnStop
    // handler). Without a recording it does nothing.
    void ResetBeats();

    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;

    static void Describe(ComponentType<AudioFileEventListener>& t);

    // Read-outs for diagnostics and tests.
    bool hasRecording() const { return recording() != nullptr; }
    int nextBeatIndex() const { return beatIndex; }
    float nextReferenceTime() const { return nextBeatTime; }

private:
    void AudioUpdate(float audioTime, float deltaTime);
    void HandleFrequencyEvents(AudioSampler& s);
    void takeRecording(AudioSampler& s);
    const AudioData* recording() const; // none once its sampler is gone

    const AudioData* audioData = nullptr; // owned by the sampler below
    Ref<AudioSampler> m_owner;
    float nextBeatTime = 0;
    float lastLooptime = 0;
    int beatIndex = 0;
    bool m_taken = false;
    bool m_firstFrameDone = false;
    LogOnce m_once;
};
