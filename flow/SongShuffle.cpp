#include "flow/SongShuffle.h"

#include <string>

#include "host/audio/NowPlaying.h"
#include "host/core/Random.h"

void SongShuffle::Describe(ComponentType<SongShuffle>& t) {
    t.field("audioClipArray", &SongShuffle::audioClipArray).method("nextSong", &SongShuffle::nextSong);
}

void SongShuffle::onCreate() { _as = getComponent<AudioSource>(); }

void SongShuffle::onFirstFrame() {
    playRandomSong();
    NowPlaying::setNextHandler(this, [this] { return nextSong(); });
}

void SongShuffle::onDestroy() { NowPlaying::clearNextHandler(this); }

bool SongShuffle::nextSong() {
    AudioSource* as = _as.get();
    if (!as || !m_chosen) return false;
    int others = 0;
    for (const auto& c : audioClipArray)
        if (c && !c->empty() && c.get() != m_chosen.get()) ++others;
    if (!others) return false;
    as->stop();
    playRandomSong(m_chosen.get());
    return true;
}

void SongShuffle::playRandomSong(const AudioClip* avoid) {
    const std::string who = std::string(typeName()) + " on '" + name() + "'";
    // Entries whose clip could not be loaded are left out of the draw, so a broken file
    // costs one song, not the scene. The asset loader has already named the file in its
    // one error line (a missing file leaves the entry empty, an unreadable one gives an
    // empty clip), so nothing more is said per entry here.
    std::vector<std::shared_ptr<AudioClip>> playable;
    for (const auto& c : audioClipArray)
        if (c && !c->empty() && c.get() != avoid) playable.push_back(c);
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
    NowPlaying::announce(m_chosen->title());
}

bool SongShuffle::songPlaying() const {
    const AudioSource* as = _as.get();
    return as && as->isPlaying();
}
