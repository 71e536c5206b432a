/*
 * Turns playback calls and field changes into commands for one mixer slot per source, created by
 * the first call that needs it. Starting methods get the slot from voice(), push changed fields
 * with syncToMixer() and then command the mixer; queries, pause and stop go through voiceIfAny(),
 * which never creates a slot. A slot belongs to the engine instance it was made on, so both
 * lookups check that pairing. While the main voice is inactive, m_startFrame holds the position.
 */
#include "host/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "host/audio/AudioEngine.h"
#include "host/audio/Spectrum.h"
#include "host/core/Log.h"
#include "host/scene/Registry.h"
#include "host/scene/Scene.h"
#include "host/scene/SceneObject.h"

BS_COMPONENT(AudioSource)

namespace {
// Holds raw pointers, each source at most once: voice() adds an entry and releaseVoice(), which
// the destructor also runs, takes it out.
std::vector<AudioSource*>& voiced() {
    static std::vector<AudioSource*> v;
    return v;
}
LogOnce g_warned;
} // namespace

void AudioSource::Describe(ComponentType<AudioSource>& t) {
    t.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("mute", &AudioSource::mute)
        .field("loop", &AudioSource::loop)
        .field("playOnCreate", &AudioSource::playOnCreate)
        .field("outputGroup", &AudioSource::outputGroup)
        .method("play", &AudioSource::play)
        .method("playDelayed", &AudioSource::playDelayed)
        .method("pause", &AudioSource::pause)
        .method("unPause", &AudioSource::unPause)
        .method("stop", &AudioSource::stop)
        .method("setTime", &AudioSource::setTime)
        .method("setVolume", &AudioSource::setVolume);
}

const std::vector<AudioSource*>& AudioSource::withVoices() { return voiced(); }

AudioSource::~AudioSource() { releaseVoice(); }

// Compares the serial as well as the address, because a new engine may be allocated where an old
// one stood and must not be given the old id.
int AudioSource::voiceIfAny() const {
    AudioEngine* e = AudioEngine::current();
    if (!e || e != m_engine || e->serial() != m_engineSerial) return -1;
    return m_id;
}

int AudioSource::voice() {
    AudioEngine* e = AudioEngine::current();
    if (!e) {
        if (g_warned.first(nullptr, 1))
            Log::warning("no audio engine is running: audio sources stay silent");
        return -1;
    }
    if (e == m_engine && e->serial() == m_engineSerial && m_id >= 0) return m_id;
    // A new engine (or none before): start over on it.
    if (m_id >= 0) {
        // The entry made for the previous engine goes first, or the push below would list this
        // source twice.
        auto& v = voiced();
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_engine = e;
    m_engineSerial = e->serial();
    m_id = e->createSource();
    m_mainClip = nullptr;
    // Forgetting what the previous engine was sent makes the sync below send gain and loop to the
    // new slot.
    m_sentGain = -1.0f;
    m_sentLoop = -1;
    if (m_id >= 0) {
        voiced().push_back(this);
        syncToMixer();
    }
    return m_id;
}

void AudioSource::releaseVoice() {
    if (m_id < 0) return;
    auto& v = voiced();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // The slot is given back only if its engine is still the current one; otherwise m_engine may
    // dangle and is not dereferenced.
    if (voiceIfAny() >= 0) m_engine->destroySource(m_id);
    m_id = -1;
    m_engine = nullptr;
}

// A volume of 1.5 counts as 1, so a group at 0.5 gives 0.5; a non-finite volume gives 0.
float AudioSource::effectiveGain() const {
    if (mute) return 0.0f;
    float g = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (const MixerGroup* group = outputGroup.get()) g *= group->effectiveVolume();
    return g;
}

void AudioSource::syncToMixer() {
    int id = voiceIfAny();
    if (id < 0) return;
    Mixer& m = m_engine->mixer();
    float g = effectiveGain();
    if (g != m_sentGain) {
        m.setGain(id, g);
        m_sentGain = g;
    }
    if (int(loop) != m_sentLoop) {
        m.setLoop(id, loop);
        m_sentLoop = int(loop);
    }
    // Another clip put in while one plays ends the one playing.
    if (m_mainClip && clip.get() != m_mainClip) {
        // Playing a null clip ends the main voice; the saved start is dropped too, as it was meant
        // for the old clip.
        if (m.mainVoiceActive(id)) m.play(id, nullptr);
        m_mainClip = nullptr;
        m_startFrame = 0;
    }
}

bool AudioSource::mayPlay(const char* what) {
    if (enabled() && object().isActiveInTree()) return true;
    if (g_warned.first(this, 2))
        Log::warning(std::string("audio source '") + name() + "': " + what +
                     " ignored: the source is disabled or its object is inactive");
    return false;
}

// In a clip of 48000 frames, frame 50000 becomes 2000 when looping and 48000, the end, when not.
int64_t AudioSource::clampStart(int64_t frames) const {
    if (frames <= 0 || !clip) return 0;
    int64_t len = clip->samples();
    if (len <= 0) return 0;
    return loop ? frames % len : std::min(frames, len);
}

void AudioSource::play() {
    if (!mayPlay("play")) return;
    int id = voice();
    if (id < 0) return;
    Mixer& m = m_engine->mixer();
    syncToMixer();
    // The sync above has already dropped a swapped clip, so only a pause of the current clip is
    // resumed here.
    if (m.isPaused(id) && m.mainVoiceActive(id) && clip.get() == m_mainClip) {
        m.unpause(id);
        return;
    }
    // No clip: nothing to start. Not a fault: a source may carry its sound as one-shots
    // (the song shuffler's) while the sampler plays "every source" to run its clock.
    if (!clip) return;
    m.play(id, clip, m_startFrame);
    m_mainClip = clip.get();
    m_startFrame = 0;
}

void AudioSource::playDelayed(float seconds) {
    if (!mayPlay("playDelayed")) return;
    int id = voice();
    if (id < 0 || !clip) return;
    syncToMixer();
    // At an output rate of 48000, 0.5 seconds becomes 24000 frames; zero, negative and non-finite
    // delays become 0.
    int64_t delay = std::isfinite(seconds) && seconds > 0 ? int64_t(std::llround(double(seconds) * kOutputSampleRate)) : 0;
    m_engine->mixer().play(id, clip, m_startFrame, delay);
    m_mainClip = clip.get();
    m_startFrame = 0;
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
    if (!c) {
        if (g_warned.first(this, 4)) Log::warning(std::string("audio source '") + name() + "': playOneShot without a clip");
        return;
    }
    if (!mayPlay("playOneShot")) return;
    int id = voice();
    if (id < 0) return;
    syncToMixer();
    // Unlike volume, the scale has no upper limit here, so values above 1 reach the mixer.
    float scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f;
    m_engine->mixer().playOneShot(id, std::move(c), scale);
}

void AudioSource::pause() {
    if (int id = voiceIfAny(); id >= 0) m_engine->mixer().pause(id);
}

void AudioSource::unPause() {
    if (int id = voiceIfAny(); id >= 0) m_engine->mixer().unpause(id);
}

void AudioSource::stop() {
    m_startFrame = 0;
    if (int id = voiceIfAny(); id >= 0) m_engine->mixer().stop(id);
    // With no main clip on record, a later setTime is kept in m_startFrame for the next play().
    m_mainClip = nullptr;
}

bool AudioSource::isPlaying() const {
    int id = voiceIfAny();
    return id >= 0 && m_engine->mixer().isPlaying(id);
}

int64_t AudioSource::timeSamples() const {
    int id = voiceIfAny();
    if (id >= 0 && m_engine->mixer().mainVoiceActive(id)) return m_engine->mixer().position(id);
    return m_startFrame;
}

// Divides in double because a float cannot hold every frame count above 16777216.
float AudioSource::time() const { return float(double(timeSamples()) / kOutputSampleRate); }

void AudioSource::setTimeSamples(int64_t frames) {
    int64_t f = clampStart(frames);
    int id = voiceIfAny();
    if (id >= 0 && m_engine->mixer().mainVoiceActive(id) && clip.get() == m_mainClip) {
        m_engine->mixer().seek(id, f);
        return;
    }
    m_startFrame = f;
}

void AudioSource::setTime(float seconds) {
    double s = std::isfinite(seconds) ? std::max(double(seconds), 0.0) : 0.0;
    setTimeSamples(int64_t(std::llround(s * kOutputSampleRate)));
}

void AudioSource::getOutputData(std::span<float> out, int channel) const {
    int id = voiceIfAny();
    if (id < 0 || channel < 0 || channel > 1) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    m_engine->outputData(id, out, channel);
}

void AudioSource::getSpectrumData(std::span<float> out, int channel) const {
    int id = voiceIfAny();
    if (id < 0 || channel < 0 || channel > 1) {
        if (!isValidSpectrumSize(out.size())) computeSpectrum({}, out); // zeros, size error once
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    m_engine->spectrumData(id, out, channel);
}

void AudioSource::onEnable() {
    if (playOnCreate && clip) play();
}

void AudioSource::onDisable() { stop(); }

// Disabling stops playback but keeps the slot; it is given back here, and the destructor's second
// release then finds m_id at -1 and does nothing.
void AudioSource::onDestroy() { releaseVoice(); }
