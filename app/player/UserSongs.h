// The user's own music (--songs DIR): the songs of a folder and its subfolders, each with
// a recording of its analysis. A recording next to the song (<song>.json) is used as it
// is; otherwise the song is analysed once, in parallel with the others, and the
// recording cached compressed under $XDG_CACHE_HOME/beatscape/ (default
// ~/.cache/beatscape/), keyed by the file's content, so a renamed or moved song is not
// analysed again.
//
// The cache is shared by every player on the machine: each entry is written through a
// temporary file of its writer's own and renamed into place whole, under a lock per
// entry, so two players on the same folder analyse a song once. An entry is checked
// (its compressed stream's checksum) before it is used; a damaged one is
// dropped and made again; a plain-text recording an older version left under the same
// key is taken over (compressed) when it reads back whole, and dropped otherwise. The
// cache is held under a size limit by dropping the entries
// used least recently. A cache folder that cannot be written does not cost the songs:
// they are checked, and the one that needs a recording is analysed in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Asset.h"
#include "host/core/Result.h"

struct UserSong {
    std::string path;      // the audio file
    std::string recording; // its recording: next to it, in the cache, or (see below) in memory
    // The cache entry the recording is kept in ("" for a recording next to the song).
    std::string cacheEntry;
    // A recording analysed in memory (the cache could not be written): `recording` is
    // then the content path it is provided under while this is alive.
    std::shared_ptr<TextAsset> inMemory;
};

struct UserSongOptions {
    int jobs = 0;              // analyses at once; 0: every core
    bool progress = true;      // a progress line on a terminal
    std::string cacheDir;      // empty: $XDG_CACHE_HOME/beatscape or ~/.cache/beatscape
    uint64_t cacheLimit = uint64_t(2) << 30; // bytes the cache may hold (2 GB)
};

// The error `what` of an analysis stopped by SIGINT, SIGTERM or SIGHUP (the player then
// exits 128 + the signal, as a shell reports it).
inline constexpr const char* kSongsInterrupted = "interrupted";
// The signal that stopped the last analysis (0: none).
int songsInterruptSignal();

// The usable songs of `dir` (recursively; hidden files and folders are skipped, folder
// links are followed once). A missing or empty folder is an error; a file that does not
// decode is skipped with one line; the result may still be empty (the caller then tells
// the user and plays the generated songs). SIGINT stops the analyses promptly with the
// error kSongsInterrupted, leaving no entry behind. The cache is then held under its
// limit, the recordings of this folder's songs dropped last (those that do not fit come
// back with an empty `recording`, as with an unwritable cache).
Result<std::vector<UserSong>> prepareUserSongs(const std::string& dir, const UserSongOptions& opts = {});

// Makes sure `song` has a sound recording before it is played with it: checks its cache
// entry and marks it used (for the size limit), or analyses it again when the entry is
// gone or damaged, in memory when the cache cannot be written. Then holds the cache
// under its limit, sparing this song's entry.
Result<void> readyRecording(UserSong& song, const UserSongOptions& opts = {});

// The audio files under `dir`, sorted: recursive, hidden names skipped, each folder
// visited once however many links lead to it (so a link loop ends).
std::vector<std::string> findSongFiles(const std::string& dir);

// Drops the least recently used recordings of `cacheDir` until it holds at most
// `limit` bytes; `keep` (a path) is never dropped, those in `dropLast` only after every
// other one. Returns the bytes left.
uint64_t trimSongCache(const std::string& cacheDir, uint64_t limit, const std::string& keep = {},
                       const std::vector<std::string>& dropLast = {});

// The folder recordings are cached in.
std::string userSongCacheDir();
// Hex key of a file's content (64-bit FNV-1a over the bytes, and the size).
Result<std::string> contentKey(const std::string& path);
