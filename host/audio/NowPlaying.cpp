/*
 * Keeps the latest title and a single skip handler in process-wide static state.
 */
#include "host/audio/NowPlaying.h"

#include "host/core/Log.h"
#include "host/time/Time.h"

void NowPlaying::announce(std::string title) {
    s_title = std::move(title);
    ++s_serial;
    s_time = Time::unscaledNow();
    Log::info("now playing: " + s_title);
}

void NowPlaying::setNextHandler(const void* owner, std::function<bool()> next) {
    s_owner = owner;
    s_next = std::move(next);
}

void NowPlaying::clearNextHandler(const void* owner) {
    // A newer owner may have replaced the handler, which a late clear must leave alone.
    if (s_owner != owner) return;
    s_owner = nullptr;
    s_next = {};
}

bool NowPlaying::next() { return s_next ? s_next() : false; }
