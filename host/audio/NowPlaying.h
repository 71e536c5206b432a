// What song is playing, for whoever shows or controls it: the song shuffler announces
// each song it starts (its title: the file's title tag, else the file name) and offers
// a "next song" action; the player's controls and title display read and call it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class NowPlaying {
public:
    // A song started: logs "now playing: TITLE" and counts it (serial()).
    static void announce(std::string title);
    static const std::string& title() { return s_title; }
    // Counts announcements; a display shows each new one once.
    static uint64_t serial() { return s_serial; }
    static double announcedAt() { return s_time; } // unscaled seconds

    // The action that skips to another song; `owner` clears only its own.
    static void setNextHandler(const void* owner, std::function<bool()> next);
    static void clearNextHandler(const void* owner);
    // Runs the handler; false when nothing can skip (no song playing, one song only).
    static bool next();

private:
    static inline std::string s_title;
    static inline uint64_t s_serial = 0;
    static inline double s_time = 0;
    static inline const void* s_owner = nullptr;
    static inline std::function<bool()> s_next;
};
