// The user's songs: folder errors, analysis once with a cache keyed by content, bad
// files skipped, the compressed cache shared between players, damaged entries, an
// unwritable cache, SIGINT and the recursive scan.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/player/UserSongs.h"
#include "host/audio/AudioFile.h"
#include "host/core/Asset.h"
#include "host/core/Compress.h"
#include "host/core/Log.h"
#include "offline/Analyzer.h"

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

namespace {
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

UserSongOptions quiet(const fs::path& cache) {
    UserSongOptions o;
    o.cacheDir = cache.string();
    o.progress = false;
    o.jobs = 2;
    return o;
}
} // namespace

// The cache keeps the recording compressed; a text asset reads it back as the very text
// the analysis makes, and it is several times smaller.
TEST(UserSongs, CacheEntriesAreCompressedAndReadBackAsTheRecording) {
    fs::path dir = freshDir("gz-songs"), cache = freshDir("gz-cache");
    writeClicks(dir / "clicks.wav");
    LogCapture cap;
    auto songs = prepareUserSongs(dir.string(), quiet(cache));
    ASSERT_TRUE(songs.ok()) << songs.error().message();
    ASSERT_EQ(songs->size(), 1u);
    const fs::path entry = songs->front().recording;
    EXPECT_TRUE(entry.filename().string().ends_with(".json.zst")) << entry;
    const std::string stored = readAll(entry);
    ASSERT_TRUE(isCompressed(stored));

    offline::AnalyzeOptions ao;
    ao.keepText = true;
    auto direct = offline::analyzeSong((dir / "clicks.wav").string(), "", ao);
    ASSERT_TRUE(direct.ok());
    auto asset = Assets::load<TextAsset>(entry.string());
    ASSERT_TRUE(asset && asset->ok);
    EXPECT_EQ(asset->text, direct->recordingText);
    EXPECT_LT(stored.size() * 3, direct->recordingText.size()) << stored.size();
    // Nothing but the entry and its lock is left in the cache.
    for (auto& e : fs::directory_iterator(cache)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(e.path() == entry || name == entry.filename().string() + ".lock") << name;
    }
}

// Two players preparing the same folder at once: each song is analysed once, by one of
// them, and both get every recording, whole.
TEST(UserSongs, TwoPlayersAtOnceAnalyseEachSongOnceAndBothGetTheRecordings) {
    fs::path dir = freshDir("two-songs"), cache = freshDir("two-cache");
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) writeClicks(dir / n);
    // Distinct content per song (the cache is keyed by content).
    std::ofstream(dir / "a.wav", std::ios::app) << "a";
    std::ofstream(dir / "b.wav", std::ios::app) << "bb";
    LogCapture cap;
    Result<std::vector<UserSong>> r1 = makeError("", ""), r2 = makeError("", "");
    std::thread t1([&] { r1 = prepareUserSongs(dir.string(), quiet(cache)); });
    std::thread t2([&] { r2 = prepareUserSongs(dir.string(), quiet(cache)); });
    t1.join();
    t2.join();
    ASSERT_TRUE(r1.ok()) << r1.error().message();
    ASSERT_TRUE(r2.ok()) << r2.error().message();
    ASSERT_EQ(r1->size(), 3u);
    ASSERT_EQ(r2->size(), 3u);
    EXPECT_EQ(cap.count("--songs: analysed"), 3) << cap.joined();
    EXPECT_EQ(cap.count(LogLevel::Error), 0) << cap.joined();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*r1)[i].recording, (*r2)[i].recording);
        auto a = Assets::load<TextAsset>((*r1)[i].recording);
        ASSERT_TRUE(a && a->ok) << (*r1)[i].recording;
        EXPECT_EQ(a->text.front(), '{');
        EXPECT_EQ(a->text.back(), '}');
    }
}

// Songs in subfolders are found; hidden files and folders are not; a link back up the
// tree is followed once, not forever.
TEST(UserSongs, ScanIsRecursiveSkipsHiddenAndSurvivesLinkLoops) {
    fs::path dir = freshDir("scan");
    fs::create_directories(dir / "album" / "disc 2");
    fs::create_directories(dir / ".secret");
    for (const auto& p : {dir / "top.flac", dir / "album" / "one.ogg", dir / "album" / "disc 2" / "two.MP3",
                   dir / ".hidden.wav", dir / ".secret" / "inside.wav", dir / "album" / "cover.jpg"})
        std::ofstream(p) << "x";
    fs::create_directory_symlink("..", dir / "album" / "loop");
    fs::create_directory_symlink(dir / "album", dir / "again");
    auto found = findSongFiles(dir.string());
    std::vector<std::string> rel;
    for (auto& f : found) rel.push_back(fs::relative(f, dir).string());
    // Each folder once: "album" is reached directly or through "again", not both.
    ASSERT_EQ(rel.size(), 3u) << ::testing::PrintToString(rel);
    EXPECT_EQ(rel.back(), "top.flac");
    int ones = 0, twos = 0;
    for (auto& r : rel) {
        ones += r.ends_with("one.ogg");
        twos += r.ends_with("two.MP3");
        EXPECT_EQ(r.find("/."), std::string::npos) << r;
    }
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(twos, 1);
}

// A song that is a link to a file no longer there (a moved library) is named, once, and
// skipped; the others are found.
TEST(UserSongs, ALinkToASongThatIsGoneIsNamedAndSkipped) {
    fs::path dir = freshDir("dangling");
    std::ofstream(dir / "here.flac") << "x";
    fs::create_symlink(dir / "moved" / "gone.flac", dir / "gone.flac");
    fs::create_symlink(dir / "moved" / "notes.txt", dir / "notes.txt"); // not a song: not named
    LogCapture cap;
    auto found = findSongFiles(dir.string());
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_EQ(fs::path(found.front()).filename(), "here.flac");
    EXPECT_EQ(cap.count("gone.flac"), 1) << cap.joined();
    EXPECT_EQ(cap.count("does not exist"), 1) << cap.joined();
    EXPECT_EQ(cap.count("notes.txt"), 0) << cap.joined();
}

// A cache entry cut short (or overwritten with junk) is caught before it is played,
// dropped and made again.
TEST(UserSongs, DamagedCacheEntryIsDroppedAndAnalysedAgain) {
    fs::path dir = freshDir("cut-songs"), cache = freshDir("cut-cache");
    writeClicks(dir / "clicks.wav");
    auto first = prepareUserSongs(dir.string(), quiet(cache));
    ASSERT_TRUE(first.ok());
    const std::string entry = first->front().recording;
    const std::string good = readAll(entry);
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut by the trailer", good.substr(0, good.size() - 4)},
        {"a flipped byte", [&] {
             std::string s = good;
             s[s.size() / 2] = char(s[s.size() / 2] ^ 0x40);
             return s;
         }()},
        {"plain text", "{\"clipLength\": 4, \"beats\": ["},
    };
    for (auto& c : cases) {
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << c.content;
        LogCapture cap;
        UserSong s = first->front();
        auto r = readyRecording(s, quiet(cache));
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        EXPECT_EQ(cap.count("analysed again"), 1) << c.what << "\n" << cap.joined();
        EXPECT_EQ(cap.count("--songs: analysed"), 1) << c.what;
        EXPECT_EQ(readAll(entry), good) << c.what;
    }
    // A whole entry is only checked.
    LogCapture cap;
    UserSong s = first->front();
    ASSERT_TRUE(readyRecording(s, quiet(cache)).ok());
    EXPECT_EQ(cap.count("analys"), 0) << cap.joined();
}

// An older player's recordings, kept as plain text under the same key, are taken over
// (compressed, the old file gone) instead of analysing the songs again; one cut short is
// dropped and its song analysed.
TEST(UserSongs, OlderPlainRecordingsAreKeptIfWholeAndRedoneIfCut) {
    fs::path dir = freshDir("old-songs"), cache = freshDir("old-cache");
    writeClicks(dir / "a.wav");
    writeClicks(dir / "b.wav");
    {
        // b differs from a by one sample, so it has a key of its own.
        auto pcm = decodeAudioFile((dir / "b.wav").string(), 0);
        ASSERT_TRUE(pcm.ok());
        pcm->samples[100] = 0.5f;
        ASSERT_TRUE(writeAudioFile((dir / "b.wav").string(), *pcm).ok());
    }
    offline::AnalyzeOptions ao;
    ao.keepText = true;
    std::map<std::string, std::string> text;
    for (const char* song : {"a.wav", "b.wav"}) {
        auto r = offline::analyzeSong((dir / song).string(), "", ao);
        ASSERT_TRUE(r.ok());
        text[song] = r->recordingText;
        auto key = contentKey((dir / song).string());
        ASSERT_TRUE(key.ok());
        // a's is whole, b's was cut short by a crash.
        std::ofstream(cache / (*key + ".json"), std::ios::binary)
            << (std::string(song) == "a.wav" ? r->recordingText : r->recordingText.substr(0, r->recordingText.size() / 2));
    }
    LogCapture cap;
    auto songs = prepareUserSongs(dir.string(), quiet(cache));
    ASSERT_TRUE(songs.ok()) << songs.error().message();
    ASSERT_EQ(songs->size(), 2u);
    EXPECT_EQ(cap.count("--songs: analysed"), 1) << cap.joined();
    EXPECT_EQ(cap.count("--songs: analysed " + (dir / "b.wav").string()), 1) << cap.joined();
    EXPECT_EQ(cap.count("older version made of " + (dir / "a.wav").string()), 1) << cap.joined();
    for (auto& song : *songs) {
        const std::string name = fs::path(song.path).filename().string();
        SCOPED_TRACE(name);
        auto stored = decompress(readAll(song.recording), song.recording);
        ASSERT_TRUE(stored.ok()) << stored.error().message();
        EXPECT_EQ(*stored, text[name]);
        EXPECT_TRUE(readyRecording(song, quiet(cache)).ok());
    }
    for (auto& e : fs::directory_iterator(cache))
        EXPECT_FALSE(e.path().filename().string().ends_with(".json")) << e.path();
    EXPECT_EQ(cap.count("analys"), 2) << cap.joined(); // "analysing 2 ..." and b analysed
}

// A cache that cannot be written costs no song: one warning, the songs are kept, and the
// one to be replayed is analysed in memory.
TEST(UserSongs, UnwritableCacheAnalysesInMemoryWithOneWarning) {
    fs::path dir = freshDir("ro-songs"), base = freshDir("ro-cache");
    writeClicks(dir / "a.wav");
    writeClicks(dir / "b.wav");
    std::ofstream(dir / "b.wav", std::ios::app) << "b";
    std::ofstream(base / "file") << "a file where the cache folder should be";
    UserSongOptions o = quiet(base / "file" / "cache");
    LogCapture cap;
    auto songs = prepareUserSongs(dir.string(), o);
    ASSERT_TRUE(songs.ok()) << songs.error().message();
    ASSERT_EQ(songs->size(), 2u);
    EXPECT_EQ(cap.count(LogLevel::Warning), 1) << cap.joined();
    EXPECT_EQ(cap.count("not kept"), 1);
    EXPECT_EQ(cap.count(LogLevel::Error), 0) << cap.joined();
    UserSong& s = (*songs)[1];
    ASSERT_TRUE(readyRecording(s, o).ok());
    ASSERT_TRUE(s.inMemory);
    auto asset = Assets::load<TextAsset>(s.recording);
    ASSERT_TRUE(asset && asset->ok);
    EXPECT_EQ(asset.get(), s.inMemory.get());
    offline::AnalyzeOptions ao;
    ao.keepText = true;
    EXPECT_EQ(asset->text, offline::analyzeSong(s.path, "", ao)->recordingText);
}

// SIGINT during the analyses stops them soon with the interrupted error and leaves no
// entry (whole or partial) behind.
TEST(UserSongs, SigintStopsTheAnalysisAndLeavesNoEntry) {
    fs::path dir = freshDir("int-songs"), cache = freshDir("int-cache");
    // Long enough that the signal lands mid-analysis.
    PcmBuffer b;
    b.channels = 2;
    b.sampleRate = 48000;
    b.samples.resize(size_t(48000) * 2 * 240);
    for (size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = float(std::sin(double(i) * 0.01)) * 0.3f;
    ASSERT_TRUE(writeAudioFile((dir / "long.wav").string(), b).ok());
    std::atomic<bool> finished{false};
    std::thread killer([&] {
        // Once the analysis holds its entry's lock, the handler is in place.
        for (int i = 0; i < 2000 && !finished; ++i) {
            bool locked = false;
            for (auto& e : fs::directory_iterator(cache))
                locked |= e.path().extension() == ".lock";
            if (locked) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!finished) ::kill(::getpid(), SIGINT);
    });
    LogCapture cap;
    auto r = prepareUserSongs(dir.string(), quiet(cache));
    finished = true;
    killer.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().what, kSongsInterrupted);
    for (auto& e : fs::directory_iterator(cache)) EXPECT_EQ(e.path().extension(), ".lock") << e.path();
}

// The cache keeps to its size limit by dropping the recordings used least recently (the
// one about to be played is spared, whatever its age); other files are left alone.
TEST(UserSongs, CacheLimitDropsTheLeastRecentlyUsedRecordings) {
    fs::path cache = freshDir("lru");
    const auto now = fs::file_time_type::clock::now();
    struct File {
        const char* name;
        int bytes;
        int ageHours;
    } files[] = {
        {"a.json.zst", 400, 5}, {"b.json.zst", 300, 1}, {"c.json.zst", 200, 3},
        {"d.json", 100, 9}, // an older version's uncompressed entry
        {"notes.txt", 5000, 99},
    };
    for (auto& f : files) {
        std::ofstream(cache / f.name) << std::string(size_t(f.bytes), 'x');
        fs::last_write_time(cache / f.name, now - std::chrono::hours(f.ageHours));
    }
    std::ofstream(cache / "d.json.lock") << "";
    // 1000 bytes of recordings, 600 allowed: d (oldest), then a go; c and b stay.
    EXPECT_EQ(trimSongCache(cache.string(), 600), 500u);
    EXPECT_FALSE(fs::exists(cache / "d.json"));
    EXPECT_FALSE(fs::exists(cache / "d.json.lock"));
    EXPECT_FALSE(fs::exists(cache / "a.json.zst"));
    EXPECT_TRUE(fs::exists(cache / "b.json.zst"));
    EXPECT_TRUE(fs::exists(cache / "c.json.zst"));
    EXPECT_TRUE(fs::exists(cache / "notes.txt"));
    // Spared: the oldest left (c) stays when it is the one to play; b goes instead.
    EXPECT_EQ(trimSongCache(cache.string(), 250, (cache / "c.json.zst").string()), 200u);
    EXPECT_TRUE(fs::exists(cache / "c.json.zst"));
    EXPECT_FALSE(fs::exists(cache / "b.json.zst"));
}

// Using a recording marks it used, so it outlives recordings older in use.
TEST(UserSongs, PlayingARecordingMarksItUsedForTheLimit) {
    fs::path dir = freshDir("lru-songs"), cache = freshDir("lru-cache");
    writeClicks(dir / "a.wav");
    writeClicks(dir / "b.wav");
    std::ofstream(dir / "b.wav", std::ios::app) << "b";
    auto songs = prepareUserSongs(dir.string(), quiet(cache));
    ASSERT_TRUE(songs.ok());
    ASSERT_EQ(songs->size(), 2u);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (auto& s : *songs) fs::last_write_time(s.recording, old);
    // Room for one recording: readying b keeps b and drops a.
    UserSongOptions o = quiet(cache);
    o.cacheLimit = fs::file_size((*songs)[1].recording) + 10;
    ASSERT_TRUE(readyRecording((*songs)[1], o).ok());
    EXPECT_TRUE(fs::exists((*songs)[1].recording));
    EXPECT_FALSE(fs::exists((*songs)[0].recording));
    EXPECT_GT(fs::last_write_time((*songs)[1].recording), old);
}

// The limit holds when songs are prepared, not only when one is played: other folders'
// recordings go first, however recent; a song of this folder whose recording does not
// fit comes back without one (analysed in memory when it is played), with one warning.
TEST(UserSongs, PreparingSongsHoldsTheCacheUnderItsLimitDroppingOtherFoldersFirst) {
    fs::path dir = freshDir("limit-songs"), cache = freshDir("limit-cache");
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        writeClicks(dir / name);
        std::ofstream(dir / name, std::ios::app) << name; // three contents, three entries
    }
    auto songs = prepareUserSongs(dir.string(), quiet(cache));
    ASSERT_TRUE(songs.ok());
    ASSERT_EQ(songs->size(), 3u);
    uint64_t ours = 0, largest = 0;
    for (auto& s : *songs) {
        ours += fs::file_size(s.recording);
        largest = std::max<uint64_t>(largest, fs::file_size(s.recording));
    }
    // Another folder's recordings, one of them used just now.
    std::ofstream(cache / "0000000000000000-1.json.zst") << std::string(5000, 'x');
    std::ofstream(cache / "0000000000000000-2.json.zst") << std::string(7000, 'y');
    fs::last_write_time(cache / "0000000000000000-1.json.zst",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));

    struct Case {
        const char* what;
        uint64_t limit;
        size_t withRecording; // of the three songs
        bool othersLeft, warned;
    } cases[] = {
        {"room for everything", ours + 12000, 3, true, false},
        {"room for this folder only", ours + 100, 3, false, false},
        {"room for one recording", largest + 100, 1, false, true},
    };
    for (const Case& c : cases) {
        UserSongOptions o = quiet(cache);
        o.cacheLimit = c.limit;
        LogCapture cap;
        auto again = prepareUserSongs(dir.string(), o);
        ASSERT_TRUE(again.ok()) << c.what;
        ASSERT_EQ(again->size(), 3u) << c.what;
        size_t with = 0;
        for (auto& s : *again) {
            if (s.recording.empty()) continue;
            ++with;
            EXPECT_TRUE(fs::exists(s.recording)) << c.what;
        }
        EXPECT_EQ(with, c.withRecording) << c.what;
        EXPECT_EQ(fs::exists(cache / "0000000000000000-1.json.zst"), c.othersLeft) << c.what;
        EXPECT_EQ(fs::exists(cache / "0000000000000000-2.json.zst"), c.othersLeft) << c.what;
        EXPECT_EQ(cap.count("--song-cache-mb"), c.warned ? 1 : 0) << c.what;
        uint64_t total = 0;
        for (auto& e : fs::directory_iterator(cache))
            if (e.path().extension() == ".zst") total += e.file_size();
        EXPECT_LE(total, c.limit) << c.what;
    }
    // What was dropped is made again once there is room.
    auto roomy = prepareUserSongs(dir.string(), quiet(cache));
    ASSERT_TRUE(roomy.ok());
    for (auto& s : *roomy) EXPECT_TRUE(!s.recording.empty() && fs::exists(s.recording)) << s.path;
}

// A writer that was killed leaves its temporary file; the next run removes it, but not
// the temporary file of a writer still at work (it holds the entry's lock).
TEST(UserSongs, TemporaryFilesOfStoppedWritersAreRemoved) {
    fs::path dir = freshDir("stale-songs"), cache = freshDir("stale-cache");
    writeClicks(dir / "a.wav");
    const fs::path dead = cache / "1111111111111111-1.json.zst.Ab12Cd";
    const fs::path live = cache / "2222222222222222-2.json.zst.Ef34Gh";
    const fs::path other = cache / "notes.json.zst.txt"; // not a temporary file's name
    for (const fs::path& p : {dead, live, other}) std::ofstream(p) << "half a recording";
    const int held = ::open((cache / "2222222222222222-2.json.zst.lock").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto songs = prepareUserSongs(dir.string(), quiet(cache));
    ::close(held);
    ASSERT_TRUE(songs.ok());
    EXPECT_FALSE(fs::exists(dead)) << "a dead writer's file stayed";
    EXPECT_TRUE(fs::exists(live)) << "a live writer's file was removed";
    EXPECT_TRUE(fs::exists(other));
    ASSERT_EQ(songs->size(), 1u);
    EXPECT_TRUE(fs::exists(songs->front().recording));
}

// The same for the temporary files the writers make now ("<entry>.part<pid>_<n>"); names
// that only look alike stay.
TEST(UserSongs, OutputTemporariesOfStoppedWritersAreRemoved) {
    fs::path dir = freshDir("stale-part-songs"), cache = freshDir("stale-part-cache");
    writeClicks(dir / "a.wav");
    struct Name {
        const char* name;
        bool stays;
    };
    const Name names[] = {
        {"1111111111111111-1.json.zst.part4242_0", false},  // its writer stopped
        {"2222222222222222-2.json.zst.part4243_17", true},  // its writer holds the lock
        {"3333333333333333-3.json.zst.partial", true},
        {"3333333333333333-3.json.zst.part_1", true},
        {"3333333333333333-3.json.zst.part12_x", true},
    };
    for (const Name& n : names) std::ofstream(cache / n.name) << "half a recording";
    Result<std::vector<UserSong>> songs = makeError("test", "not run");
    {
        const int held = ::open((cache / "2222222222222222-2.json.zst.lock").c_str(), O_CREAT | O_RDWR, 0644);
        ASSERT_TRUE(held >= 0 && ::flock(held, LOCK_EX) == 0);
        songs = prepareUserSongs(dir.string(), quiet(cache));
        ::close(held);
    }
    ASSERT_TRUE(songs.ok()) << songs.error().message();
    for (const Name& n : names) EXPECT_EQ(fs::exists(cache / n.name), n.stays) << n.name;
    ASSERT_EQ(songs->size(), 1u);
    EXPECT_TRUE(fs::exists(songs->front().recording));
}

// A song cut short is skipped with one line whether or not the cache can be written
// (without it nothing is analysed up front, so the song is decoded through to tell).
TEST(UserSongs, ASongCutShortIsSkippedWithOrWithoutTheCache) {
    fs::path dir = freshDir("cut-songs"), base = freshDir("cut-cache");
    writeClicks(dir / "good.wav");
    // A FLAC file whose header promises more than its data holds (a WAV's data chunk
    // gives it away at once).
    writeClicks(dir / "cut.flac");
    fs::resize_file(dir / "cut.flac", fs::file_size(dir / "cut.flac") / 3);
    std::ofstream(base / "file") << "a file where the cache folder should be";
    for (const fs::path& cache : {base / "cache", base / "file" / "cache"}) {
        LogCapture cap;
        auto songs = prepareUserSongs(dir.string(), quiet(cache));
        ASSERT_TRUE(songs.ok()) << cache << ": " << songs.error().message();
        ASSERT_EQ(songs->size(), 1u) << cache << ": " << cap.joined();
        EXPECT_EQ(fs::path(songs->front().path).filename(), "good.wav") << cache;
        EXPECT_EQ(cap.count("cut.flac"), 1) << cache << ": " << cap.joined();
        EXPECT_EQ(cap.count(LogLevel::Error), 1) << cache << ": " << cap.joined();
    }
}
