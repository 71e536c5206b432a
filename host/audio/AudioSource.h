// An audio source: plays its clip (and one-shots) through the engine's mixer, routed to
// an optional mixer group, and offers taps of what it plays.
//
// Taps read what the source plays before its volume, mute and group (samples in [-1, 1]
// for clips in range), as the listener hears it now: they are refreshed once per frame,
// after onAfterFrame, and every read until the next refresh answers from that moment.
// A stopped or paused source taps silence. A one-shot is part of the source: it counts
// as playing and is in the taps.
//
// Field changes (volume, mute, loop, outputGroup) take effect when the frame's audio is
// mixed; method calls take effect at once for the state queries.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "host/audio/AudioClip.h"
#include "host/audio/MixerGroup.h"
#include "host/scene/Component.h"
#include "host/scene/Ref.h"

#include "host/scene/Registry.h"
class AudioEngine;

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;
    // For scene-bound actions (a volume slider): kept in [0, 1]; NaN is ignored.
    void setVolume(float v) {
        if (v == v) volume = v < 0 ? 0.0f : v > 1 ? 1.0f : v;
    }
    bool mute = false;
    bool loop = false;
    // Starts the clip each time the source becomes live (scene load, activation).
    bool playOnCreate = true;
    Ref<MixerGroup> outputGroup;

    ~AudioSource() override;

    // Plays `clip` from the start, or from where setTime put a stopped source; resumes a
    // paused source; restarts one that is playing.
    void play();
    void playDelayed(float seconds);
    // Plays `c` once over whatever else the source plays, at volume * volumeScale.
    void playOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1.0f);
    void pause();
    void unPause();
    void stop(); // also ends one-shots; the position returns to 0
    bool isPlaying() const; // false while paused

    // Playback position of the clip (seconds / frames at the output rate).
    float time() const;
    void setTime(float seconds);
    int64_t timeSamples() const;
    void setTimeSamples(int64_t frames);

    // The most recent out.size() samples of `channel` (0 left, 1 right; a mono clip gives
    // the same on both), before the volume.
    void getOutputData(std::span<float> out, int channel) const;
    // computeSpectrum over the most recent 2 * out.size() samples of `channel`.
    void getSpectrumData(std::span<float> out, int channel) const;

    // volume, mute and the group chain as one factor.
    float effectiveGain() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The audio subsystem's per-frame hand-over of field changes to the mixer.
    void syncToMixer();
    // Every source that holds a mixer voice (main thread).
    static const std::vector<AudioSource*>& withVoices();

    static void Describe(ComponentType<AudioSource>& t);

private:
    int voice();     // the mixer slot, made on first use; -1 without an audio engine
    int voiceIfAny() const;
    bool mayPlay(const char* what);
    void releaseVoice();
    int64_t clampStart(int64_t frames) const;

    AudioEngine* m_engine = nullptr;
    uint64_t m_engineSerial = 0;
    int m_id = -1;
    const AudioClip* m_mainClip = nullptr; // what the main voice was started with
    int64_t m_startFrame = 0;              // where the next play() starts a stopped source
    float m_sentGain = -1.0f;
    int m_sentLoop = -1;
};
