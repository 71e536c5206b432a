#include "host/audio/AudioSubsystem.h"

#include "host/audio/AudioSource.h"
#include "host/time/Time.h"

AudioSubsystem::AudioSubsystem() = default;
AudioSubsystem::~AudioSubsystem() = default;

void AudioSubsystem::afterFrame() {
    // Copy: syncing never adds or removes sources, but stay safe if it ever does.
    for (AudioSource* s : std::vector<AudioSource*>(AudioSource::withVoices())) s->syncToMixer();
    m_engine.update();
    // Frame k starts at unscaledNow and lasts delta: mixing up to its end makes the taps
    // read in frame k + 1 end exactly at that frame's start.
    m_engine.advanceClock(Time::unscaledNow() + double(Time::state().delta), Time::unscaledNow());
    m_engine.refreshTaps();
}
