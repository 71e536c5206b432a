/*
 * Replays the beats stored in a recording against the sampler's clock and publishes a scaled band
 * level of the same source. The recording is taken from the sampler on the first frame, or by the
 * first later update that finds one. Updates fold the clock into one pass of the clip, and a time
 * that moves backwards rewinds the beat position through ResetBeats, as the sampler's OnStop does.
 */
#include "audio/AudioFileEventListener.h"

#include <cmath>

#include "audio/AudioEventListener.h"
#include "audio/AudioSampler.h"

BS_COMPONENT(AudioFileEventListener)

void AudioFileEventListener::Describe(ComponentType<AudioFileEventListener>& t) {
    t.field("audioIndex", &AudioFileEventListener::audioIndex)
        .field("preBeatOffset", &AudioFileEventListener::preBeatOffset)
        .field("frequencyRange", &AudioFileEventListener::frequencyRange)
        .field("OnBeat", &AudioFileEventListener::OnBeat)
        .field("onFrequencyChanged", &AudioFileEventListener::onFrequencyChanged)
        .method("ResetBeats", &AudioFileEventListener::ResetBeats);
}

void AudioFileEventListener::onEnable() {
    AudioSampler::OnStop.subscribe(this, &AudioFileEventListener::ResetBeats);
    AudioSampler::AudioUpdate.subscribe(this, &AudioFileEventListener::AudioUpdate);
}

void AudioFileEventListener::onDisable() {
    AudioSampler::OnStop.unsubscribe(this, &AudioFileEventListener::ResetBeats);
    AudioSampler::AudioUpdate.unsubscribe(this, &AudioFileEventListener::AudioUpdate);
}

// Other methods must read the recording through here: audioData is handed out only while m_owner
// tests true.
const AudioData* AudioFileEventListener::recording() const { return m_owner ? audioData : nullptr; }

void AudioFileEventListener::takeRecording(AudioSampler& s) {
    // Set before the lookup, so a missing recording is not looked up again on each update.
    m_taken = true;
    m_owner = &s;
    audioData = s.GetAudioData(audioIndex); // an index out of range is reported there
    if (audioData && audioData->beats.empty()) Log::error("No beats were recorded for this Audio File");
    ResetBeats();
}

void AudioFileEventListener::onFirstFrame() {
    m_firstFrameDone = true;
    if (AudioSampler* s = AudioSampler::instance.get()) takeRecording(*s);
    // Without a sampler yet, the first update that finds one takes the recording.
}

void AudioFileEventListener::ResetBeats() {
    const AudioData* d = recording();
    if (!d) return;
    nextBeatTime = -1;
    beatIndex = 0;
    const float p = preBeatOffset;
    const int n = static_cast<int>(d->beats.size());
    if (p > -1)
        while (beatIndex < n && nextBeatTime < p) {
            nextBeatTime = d->beats[static_cast<size_t>(beatIndex)].time - p;
            ++beatIndex;
        }
}

void AudioFileEventListener::AudioUpdate(float audioTime, float) {
    AudioSampler* s = AudioSampler::instance.get();
    if (!s) {
        if (m_once.first(this))
            Log::error("AudioFileEventListener '" + name() +
                       "': no enabled AudioSampler in the scene; beat replay waits for one");
        return;
    }
    // Waits for the first frame, so an update that arrives earlier does not take the recording
    // ahead of onFirstFrame.
    if (!m_taken && m_firstFrameDone) takeRecording(*s);
    const AudioData* d = recording();
    // Must come before the fmod, which gives NaN for a zero clipLength.
    if (!d || !d->hasValidTiming()) return;

    // With a clip of 180 seconds, a clock of 365 gives 5.
    const float t = std::fmod(audioTime, d->clipLength);
    if (t < lastLooptime) ResetBeats(); // wrapped into the next pass, or set back
    lastLooptime = t;
    const int n = static_cast<int>(d->beats.size());
    if (beatIndex >= n) return;
    if (t >= nextBeatTime - preBeatOffset) {
        const Beat& beat = d->beats[static_cast<size_t>(beatIndex)];
        nextBeatTime = beat.time;
        ++beatIndex;
        OnBeat.invoke();
        if (OnBeatRecognized.wanted()) OnBeatRecognized.raise(beat);
    }
    HandleFrequencyEvents(*s);
}

void AudioFileEventListener::HandleFrequencyEvents(AudioSampler& s) {
    const auto& f = onFrequencyChanged;
    // Skips fetching the level and the sample block when nobody listens.
    if (f.onChange.empty()) return;
    const float level = s.GetFrequencyVol(audioIndex, frequencyRange, true, false);
    const std::vector<float> block = s.GetAudioSamples(audioIndex, true);
    // With a range of 0 to 10, a level of 0.2 and a block peak of 0.8, the value is 2.5.
    const float value =
        f.minValue + (f.maxValue - f.minValue) * AudioEventListener::GetNormalizedFrequency(level, block);
    f.onChange.invoke(value);
}
