// The user's own music (--songs DIR): the songs of a folder, each with a recording of
// its analysis. A recording next to the song (<song>.json) is used as it is; otherwise
// the song is analysed once, in parallel with the others, and the recording cached
// under $XDG_CACHE_HOME/beatscape/ (default ~/.cache/beatscape/), keyed by the file's
// content, so a renamed or moved song is not analysed again.
#pragma once

#include <string>
#include <vector>

#include "host/core/Result.h"

struct UserSong {
    std::string path;      // the audio file
    std::string recording; // its recorded analysis (next to it, or in the cache)
};

struct UserSongOptions {
    int jobs = 0;              // analyses at once; 0: every core
    bool progress = true;      // a progress line on a terminal
    std::string cacheDir;      // empty: $XDG_CACHE_HOME/beatscape or ~/.cache/beatscape
};

// The usable songs of `dir`. A missing or empty folder is an error; a file that does not
// decode is skipped with one line; the result may still be empty (the caller then tells
// the user and plays the generated songs).
Result<std::vector<UserSong>> prepareUserSongs(const std::string& dir, const UserSongOptions& opts = {});

// The folder recordings are cached in.
std::string userSongCacheDir();
// Hex key of a file's content (64-bit FNV-1a over the bytes, and the size).
Result<std::string> contentKey(const std::string& path);
