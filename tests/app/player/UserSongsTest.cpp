// The user's songs: folder errors, analysis once with a cache keyed by content, and
// bad files skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/player/UserSongs.h"
#include "host/audio/AudioFile.h"
#include "host/core/Log.h"

namespace fs = std::filesystem;

namespace {
fs::path freshDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("beatscape-usersongs-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Four seconds of clicks at 120 BPM over a little noise.
void writeClicks(const fs::path& p) {
    PcmBuffer b;
    b.channels = 1;
    b.sampleRate = 48000;
    b.samples.resize(48000 * 4);
    uint32_t s = 1;
    for (size_t i = 0; i < b.samples.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        float noise = (static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * 0.01f;
        bool click = (i % 24000) < 300;
        b.samples[i] = noise + (click ? 0.8f * std::sin(static_cast<float>(i) * 0.3f) : 0.0f);
    }
    ASSERT_TRUE(writeAudioFile(p.string(), b).ok());
}
} // namespace

TEST(UserSongs, MissingAndEmptyFoldersAreErrors) {
    auto missing = prepareUserSongs("/nonexistent/music");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message().find("does not exist"), std::string::npos);
    fs::path empty = freshDir("empty");
    std::ofstream(empty / "notes.txt") << "not a song";
    auto none = prepareUserSongs(empty.string());
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message().find("no songs"), std::string::npos);
}

TEST(UserSongs, AnalysedOnceCachedByContentAndBadFilesSkipped) {
    fs::path dir = freshDir("songs");
    fs::path cache = freshDir("cache");
    writeClicks(dir / "clicks.wav");
    std::ofstream(dir / "broken.mp3") << "this is not an mp3";
    UserSongOptions o;
    o.cacheDir = cache.string();
    o.progress = false;
    LogCapture cap;
    auto first = prepareUserSongs(dir.string(), o);
    ASSERT_TRUE(first.ok()) << first.error().message();
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(cap.count("broken.mp3"), 1);
    const UserSong& s = first->front();
    EXPECT_EQ(fs::path(s.path).filename(), "clicks.wav");
    EXPECT_EQ(fs::path(s.recording).parent_path(), cache);
    ASSERT_TRUE(fs::exists(s.recording));
    auto written = fs::last_write_time(s.recording);

    // The same content under another name: found in the cache, not analysed again.
    fs::remove(dir / "broken.mp3"); // (a bad file is tried again on every run)
    fs::rename(dir / "clicks.wav", dir / "renamed.wav");
    cap.clear();
    auto second = prepareUserSongs(dir.string(), o);
    ASSERT_TRUE(second.ok());
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(second->front().recording, s.recording);
    EXPECT_EQ(fs::last_write_time(s.recording), written);
    EXPECT_EQ(cap.count("analysing"), 0);

    // A recording next to the song wins over the cache.
    std::ofstream(dir / "renamed.json") << "{}";
    auto third = prepareUserSongs(dir.string(), o);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(fs::path(third->front().recording).filename(), "renamed.json");
}
