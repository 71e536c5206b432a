// The part the two song shufflers share: the audio source on their object and the list
// of songs, one of which is picked at random and played once on the first frame.
#pragma once

#include <memory>
#include <vector>

#include "host/audio/AudioSource.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

class SongShuffle : public Behaviour {
public:
    std::vector<std::shared_ptr<AudioClip>> audioClipArray;

    void onCreate() override;
    void onFirstFrame() override;
    void onDestroy() override;
    // Stops the song and plays another one of the list at random (the player's "next
    // song" control); false when no other song can play.
    bool nextSong();

    static void Describe(ComponentType<SongShuffle>& t);

    // The clip chosen on the first frame (none if nothing could play).
    const std::shared_ptr<AudioClip>& chosenClip() const { return m_chosen; }

protected:
    Ref<AudioSource> _as;
    // Reports a fault once per kind (`slot`) for this component.
    bool firstReport(int slot) { return m_reported.first(this, slot); }
    // Whether the song is still sounding; no audio source means nothing sounds.
    bool songPlaying() const;

private:
    void playRandomSong(const AudioClip* avoid = nullptr);
    std::shared_ptr<AudioClip> m_chosen;
    LogOnce m_reported;
};
