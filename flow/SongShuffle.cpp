#include "flow/SongShuffle.h"

#include <string>

#include "host/core/Random.h"

void SongShuffle::Describe(ComponentType<SongShuffle>& t) {
    t.field("audioClipArray", &SongShuffle::audioClipArray);
}

void SongShuffle::onCreate() { _as = getComponent<AudioSource>(); }

void SongShuffle::onFirstFrame() { playRandomSong(); }

void SongShuffle::playRandomSong() {
    const std::string who = std::string(typeName()) + " on '" + name() + "'";
    // Entries whose clip could not be loaded are left out of the draw, so a broken file
    // costs one song, not the scene. The asset loader has already named the file in its
    // one error line (a missing file leaves the entry empty, an unreadable one gives an
    // empty clip), so nothing more is said per entry here.
    std::vector<std::shared_ptr<AudioClip>> playable;
    for (const auto& c : audioClipArray)
        if (c && !c->empty()) playable.push_back(c);
    if (playable.empty()) {
        // Drawing from an empty range would index past the list.
        Log::error(who + ": audioClipArray has no playable clip; nothing plays");
        return;
    }
    int i = Random::range(0, static_cast<int>(playable.size()));
    AudioSource* as = _as.get();
    if (!as) {
        if (firstReport(10)) Log::error(who + ": no AudioSource on the object; the song cannot play");
        return;
    }
    m_chosen = playable[static_cast<size_t>(i)];
    as->clip = m_chosen;
    as->playOneShot(m_chosen, 1.0f);
}

bool SongShuffle::songPlaying() const {
    const AudioSource* as = _as.get();
    return as && as->isPlaying();
}
