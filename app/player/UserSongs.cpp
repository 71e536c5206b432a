#include "app/player/UserSongs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "audio/AudioData.h"
#include "host/audio/AudioFile.h"
#include "host/core/Compress.h"
#include "host/core/Log.h"
#include "host/core/OutputFile.h"
#include "host/core/StopSignals.h"
#include "offline/Analyzer.h"

namespace fs = std::filesystem;

namespace {
bool looksLikeAudio(const fs::path& p) {
    std::string e = p.extension().string();
    // tolower() is undefined for negative values other than EOF, hence the cast to unsigned char
    // for names with non-ASCII bytes.
    for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == ".wav" || e == ".flac" || e == ".ogg" || e == ".oga" || e == ".opus" || e == ".mp3";
}

// Both the name given to new entries and the pattern trimSongCache() looks for, so the two stay in
// step.
constexpr const char* kEntrySuffix = ".json.zst";

// SIGINT (or SIGTERM, SIGHUP) while songs are analysed: the analyses see the flag and
// stop, leaving no entry.
bool interrupted() { return StopSignals::flag().load(std::memory_order_relaxed); }

// Runs work(0 .. count-1) on `jobs` threads (0: one per core, never more than there is
// work), each taking the next index until all are taken or a signal stops the songs.
void forEachSongInParallel(size_t count, int jobs, const std::function<void(size_t)>& work) {
    int n = jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    n = std::min<int>(n, static_cast<int>(count));
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < n; ++t)
        pool.emplace_back([&] {
            for (size_t k; !interrupted() && (k = next++) < count;) work(k);
        });
    for (auto& t : pool) t.join();
}

// An exclusive lock on a cache entry (a `.lock` file beside it) between processes.
class EntryLock {
public:
    explicit EntryLock(const std::string& entry) {
        m_fd = ::open((entry + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    }
    ~EntryLock() {
        if (m_fd >= 0) ::close(m_fd); // closing releases the lock
    }
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;
    // True once held. Without `wait`, false at once when another process holds it. A
    // lock file that cannot be made (the cache is not writable) holds nothing: true.
    bool take(bool wait) {
        if (m_fd < 0) return true;
        while (::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
            if (errno != EINTR || interrupted()) return false;
        }
        return true;
    }

private:
    int m_fd = -1;
};

// Whether files can be made in `dir` (tried with a file of this process's own).
bool writable(const std::string& dir, std::string* why) {
    // Makes a real file, which also catches a full or read-only disk that permission bits would
    // not show. mkstemp() writes the chosen name into `probe`, the name removed afterwards.
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string probe = (fs::path(dir) / ".write-test-XXXXXX").string();
    int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        // Saved at once, before a later call can change errno.
        const int err = errno;
        *why = ec ? ec.message() : std::strerror(err);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Whether the entry at `path` is whole: its compressed stream checks out and the text
// it holds is a JSON object.
Result<void> checkEntry(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError(path, "cannot read the cache entry");
    std::ostringstream ss;
    ss << in.rdbuf();
    auto text = decompress(ss.str(), path);
    if (!text) return text.error();
    // Only the outer braces are looked at; the JSON between them is not parsed. Text that is empty
    // or all blanks gives npos and fails.
    auto first = text->find_first_not_of(" \t\r\n");
    auto last = text->find_last_not_of(" \t\r\n");
    if (first == std::string::npos || (*text)[first] != '{' || (*text)[last] != '}')
        return makeError(path, "the cache entry is not a recording");
    return {};
}

// Writes `text` compressed as the whole of `path`: through a temporary of this writer's
// own, synced, renamed into place.
Result<void> writeCompressed(const std::string& path, std::string_view text) {
    auto f = OutputFile::create(path, {.durable = true, .mode = 0644});
    if (!f) return f.error();
    CompressWriter z(*f);
    if (z.write(text)) z.finish();
    return f->commit();
}

// Players before the compressed cache kept a song's recording as plain text under the
// same key (<key>.json). One that reads back as a whole recording is kept, compressed
// under this version's name, instead of analysing the song again; one that does not (a
// crash cut it short) is dropped. Either way the old file goes. Call under the entry's
// lock. True when the entry now holds the old recording.
// (A valid old file that cannot be rewritten is left in place.)
bool adoptOldEntry(const std::string& entry) {
    const std::string old = entry.substr(0, entry.size() - std::string_view(".zst").size());
    std::error_code ec;
    if (!fs::is_regular_file(old, ec)) return false;
    std::string text;
    {
        std::ifstream in(old, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    if (auto data = readCompressedAudioData(text, old); !data) {
        Log::info("--songs: " + data.error().message() + "; the older recording is dropped");
        fs::remove(old, ec);
        return false;
    }
    // Not written (a full disk): the old file stays for a later run; the analysis that
    // follows reports the disk.
    if (auto w = writeCompressed(entry, text); !w) return false;
    fs::remove(old, ec);
    return true;
}

// The modification time serves as the time of last use, by which trimSongCache() picks what to
// remove. A failure is ignored: the entry then merely looks older.
void touch(const std::string& path) {
    std::error_code ec;
    fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
}

void scanFolder(const fs::path& dir, std::set<std::pair<dev_t, ino_t>>& seen, std::vector<std::string>& out, int depth) {
    struct stat st {};
    if (depth > 64 || ::stat(dir.c_str(), &st) != 0) return;
    if (!seen.insert({st.st_dev, st.st_ino}).second) return; // reached again through a link
    std::error_code ec;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.filename().string().starts_with(".")) continue;
        std::error_code e2;
        if (it->is_directory(e2)) scanFolder(p, seen, out, depth + 1);
        else if (it->is_regular_file(e2) && looksLikeAudio(p)) out.push_back(p.string());
        else if (it->is_symlink(e2) && !fs::exists(p, e2) && looksLikeAudio(p))
            Log::error("--songs: " + p.string() + ": a link to " + fs::read_symlink(p, e2).string() +
                       ", which does not exist; skipped");
    }
}
} // namespace

// A variable that is set but empty counts as unset, so the choice falls through to the next place.
std::string userSongCacheDir() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return (fs::path(x) / "beatscape").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".cache" / "beatscape").string();
    return (fs::temp_directory_path() / "beatscape-cache").string();
}

// The key depends on the bytes alone, so a renamed or moved song keeps its entry, while an edited
// one gets a new one. Changing the constants or the format would orphan the entries already made.
Result<std::string> contentKey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError(path, "cannot read the file");
    uint64_t h = 1469598103934665603ull, size = 0;
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and sets the stream's fail bit, yet its bytes
        // count: they are hashed before the loop tests the stream again.
        std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(buf[i]);
            h *= 1099511628211ull;
        }
        size += static_cast<uint64_t>(n);
    }
    char out[40];
    // 16 hex digits, a dash, then the size in hex: a file of 4096 bytes ends in "-1000". The
    // longest result is 33 characters and the terminator.
    std::snprintf(out, sizeof out, "%016llx-%llx", static_cast<unsigned long long>(h), static_cast<unsigned long long>(size));
    return std::string(out);
}

std::vector<std::string> findSongFiles(const std::string& dir) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<std::string> out;
    scanFolder(dir, seen, out, 0);
    // Directory order is unspecified; sorting gives the same song order on each run.
    std::sort(out.begin(), out.end());
    return out;
}

uint64_t trimSongCache(const std::string& cacheDir, uint64_t limit, const std::string& keep,
                       const std::vector<std::string>& dropLast) {
    struct Entry {
        bool last; // one of dropLast
        fs::file_time_type used;
        uint64_t size;
        fs::path path;
    };
    std::vector<Entry> entries;
    uint64_t total = 0;
    std::error_code ec;
    const fs::path spare = keep.empty() ? fs::path() : fs::weakly_canonical(keep, ec);
    std::set<fs::path> late;
    for (const std::string& p : dropLast) late.insert(fs::weakly_canonical(p, ec));
    for (fs::directory_iterator it(cacheDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        const std::string name = it->path().filename().string();
        // Recordings only: this version's entries and the uncompressed ones of older ones.
        if (!it->is_regular_file(e2) || !(name.ends_with(kEntrySuffix) || name.ends_with(".json"))) continue;
        const fs::path canon = fs::weakly_canonical(it->path(), e2);
        Entry e{late.contains(canon), it->last_write_time(e2), it->file_size(e2), it->path()};
        if (e2) continue;
        total += e.size;
        if (!spare.empty() && canon == spare) continue;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.last, a.used) < std::tie(b.last, b.used); });
    for (const Entry& e : entries) {
        if (total <= limit) break;
        std::error_code e2;
        if (fs::remove(e.path, e2)) {
            total -= e.size;
            fs::remove(e.path.string() + ".lock", e2);
        }
    }
    return total;
}

int songsInterruptSignal() { return StopSignals::caught(); }

namespace {
// The entry a writer's temporary file belongs to: "<entry>.part<pid>_<n>" (OutputFile's),
// or "<entry>.XXXXXX" left by versions that made their own; "" for any other name.
std::string entryOfTemporary(const std::string& name) {
    const size_t at = name.rfind(std::string(kEntrySuffix) + ".");
    if (at == std::string::npos) return {};
    const size_t end = at + std::strlen(kEntrySuffix);
    const std::string_view tail = std::string_view(name).substr(end + 1);
    auto number = [](std::string_view v) {
        return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const size_t sep = tail.find('_');
    const bool part = tail.starts_with("part") && sep != std::string_view::npos && number(tail.substr(4, sep - 4)) &&
                      number(tail.substr(sep + 1));
    const bool old = tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    }); // mkstemp's letters and digits
    return part || old ? name.substr(0, end) : std::string();
}

// Removes the temporary files of writers that died (killed, a crash, a power loss)
// beside an entry whose lock nobody holds. A live writer holds the entry's lock while
// its temporary file exists, so its file stays.
void dropStaleTemporaries(const std::string& cacheDir) {
    std::error_code ec;
    std::vector<std::pair<fs::path, std::string>> stale; // the file, its entry
    for (fs::directory_iterator it(cacheDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = entryOfTemporary(it->path().filename().string());
        if (!entry.empty()) stale.emplace_back(it->path(), (it->path().parent_path() / entry).string());
    }
    for (const auto& [tmp, entry] : stale) {
        EntryLock lock(entry);
        std::error_code e2;
        if (lock.take(false) && fs::remove(tmp, e2)) Log::info("--songs: removed " + tmp.string() + ", left by a writer that stopped");
    }
}

// Analyses one song into its cache entry under the entry's lock; another process that
// made the entry meanwhile spares the work. `wait`: wait for the lock; otherwise a
// locked entry returns `false` in *tookLock and nothing is done.
Result<void> analyseIntoCache(const UserSong& song, bool wait, bool* tookLock, const offline::AnalyzeOptions& ao) {
    EntryLock lock(song.cacheEntry);
    *tookLock = lock.take(wait);
    if (!*tookLock) {
        if (interrupted()) return makeError("--songs", kSongsInterrupted);
        return {};
    }
    std::error_code ec;
    if (fs::exists(song.cacheEntry, ec) && checkEntry(song.cacheEntry)) return {};
    if (adoptOldEntry(song.cacheEntry)) {
        Log::info("--songs: kept the recording an older version made of " + song.path);
        return {};
    }
    auto r = offline::analyzeSong(song.path, song.cacheEntry, ao);
    if (!r) return r.error();
    Log::info("--songs: analysed " + song.path);
    return {};
}
} // namespace

Result<std::vector<UserSong>> prepareUserSongs(const std::string& dir, const UserSongOptions& opts) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return makeError("--songs " + dir, fs::exists(dir, ec) ? "not a folder" : "the folder does not exist");
    std::vector<std::string> files = findSongFiles(dir);
    if (files.empty()) return makeError("--songs " + dir, "the folder holds no songs (.wav, .flac, .ogg, .opus, .mp3)");

    const StopSignals signals;
    const std::string cache = opts.cacheDir.empty() ? userSongCacheDir() : opts.cacheDir;
    std::string why;
    const bool keep = writable(cache, &why);
    if (keep) dropStaleTemporaries(cache);
    if (!keep)
        Log::warning("--songs: the song cache " + cache + " cannot be written (" + why +
                     "); your songs are analysed in memory and the analysis is not kept");
    struct Job {
        UserSong song;
        bool needsAnalysis = false;
        bool needsCheck = false; // decoded through once: no analysis tells whether it is whole
        bool ok = true;
    };
    std::vector<Job> jobs;
    for (auto& f : files) {
        if (interrupted()) return makeError("--songs", kSongsInterrupted);
        Job j;
        j.song.path = f;
        fs::path beside = f;
        beside.replace_extension(".json");
        if (fs::exists(beside, ec)) {
            j.song.recording = beside.string();
        } else {
            auto key = contentKey(j.song.path);
            if (!key) {
                Log::error("--songs: " + key.error().message() + "; skipped");
                continue;
            }
            j.song.cacheEntry = (fs::path(cache) / (*key + kEntrySuffix)).string();
            j.song.recording = j.song.cacheEntry;
            if (!keep) {
                // Checked now (it must decode, below); analysed in memory when it is played.
                if (auto p = probeAudioFile(j.song.path); !p) {
                    Log::error("--songs: " + p.error().message() + "; skipped");
                    continue;
                }
                j.song.recording.clear();
                j.needsCheck = true;
            } else {
                j.needsAnalysis = !fs::exists(j.song.cacheEntry, ec);
            }
        }
        jobs.push_back(std::move(j));
    }

    // Without the cache the songs are analysed only when played, so each is decoded through
    // now: a file cut short or damaged part way is skipped, as its failed analysis would
    // have it skipped with a cache.
    {
        std::vector<size_t> check;
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].needsCheck) check.push_back(i);
        std::mutex mu;
        forEachSongInParallel(check.size(), opts.jobs, [&](size_t k) {
            Job& j = jobs[check[k]];
            auto r = decodeAudioFileStreaming(j.song.path, 48000, [](const PcmBuffer&) { return !interrupted(); });
            if (r || interrupted()) return;
            std::lock_guard l(mu);
            j.ok = false;
            Log::error("--songs: " + r.error().message() + "; skipped");
        });
        if (interrupted()) return makeError("--songs", kSongsInterrupted);
    }

    std::vector<size_t> todo;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].needsAnalysis) todo.push_back(i);
    if (!todo.empty()) {
        bool bar = opts.progress && isatty(fileno(stderr));
        std::atomic<size_t> done{0};
        std::mutex mu;
        std::vector<double> fraction(todo.size(), 0.0);
        // Entries another player is analysing: done last, waiting for its lock (by then
        // they are usually made, and are only checked).
        std::vector<size_t> busy;
        bool writeWarned = false;
        auto draw = [&] {
            double sum = 0;
            for (double f : fraction) sum += f;
            int width = 30, fill = static_cast<int>(sum / static_cast<double>(todo.size()) * width);
            std::fprintf(stderr, "\ranalysing %zu song%s [%s%s] %zu/%zu", todo.size(), todo.size() == 1 ? "" : "s",
                         std::string(static_cast<size_t>(fill), '#').c_str(),
                         std::string(static_cast<size_t>(width - fill), '.').c_str(), done.load(), todo.size());
            std::fflush(stderr);
        };
        if (!bar) Log::info("analysing " + std::to_string(todo.size()) + " of your songs once; their recordings go to " + cache);
        auto work = [&](size_t k, bool wait) {
            Job& j = jobs[todo[k]];
            offline::AnalyzeOptions ao;
            ao.stop = &StopSignals::flag();
            if (bar)
                ao.progress = [&, k](double f) {
                    std::lock_guard l(mu);
                    fraction[k] = f;
                    draw();
                };
            bool took = false;
            auto r = analyseIntoCache(j.song, wait, &took, ao);
            std::lock_guard l(mu);
            if (!took && r) {
                busy.push_back(k);
                return;
            }
            fraction[k] = 1;
            ++done;
            if (!r && r.error().what != kSongsInterrupted && !interrupted()) {
                if (bar) std::fprintf(stderr, "\n");
                if (r.error().where == j.song.cacheEntry) {
                    // The song is good; only its entry could not be written (a full disk).
                    if (!writeWarned)
                        Log::warning("--songs: " + r.error().message() +
                                     "; the analysis is not kept (songs are analysed in memory when played)");
                    writeWarned = true;
                    j.song.recording.clear();
                } else {
                    j.ok = false;
                    Log::error("--songs: " + r.error().message() + "; skipped");
                }
            }
            if (bar) draw();
        };
        forEachSongInParallel(todo.size(), opts.jobs, [&](size_t k) { work(k, false); });
        for (size_t k : std::vector<size_t>(busy))
            if (!interrupted()) work(k, true);
        if (bar) std::fprintf(stderr, "\n");
    }
    if (interrupted()) return makeError("--songs", kSongsInterrupted);
    if (keep) {
        // The limit drops other folders' recordings before this one's. A song whose
        // recording does not fit is analysed in memory when a scene plays it with it.
        auto cached = [&](const Job& j) { return j.ok && !j.song.cacheEntry.empty() && !j.song.recording.empty(); };
        std::vector<std::string> ours;
        for (const Job& j : jobs)
            if (cached(j)) ours.push_back(j.song.cacheEntry);
        trimSongCache(cache, opts.cacheLimit, {}, ours);
        size_t held = 0, dropped = 0;
        for (Job& j : jobs) {
            if (!cached(j)) continue;
            if (fs::exists(j.song.cacheEntry, ec)) {
                ++held;
                continue;
            }
            j.song.recording.clear();
            ++dropped;
        }
        if (dropped)
            Log::warning("--songs: the song cache's limit (" + std::to_string(opts.cacheLimit >> 20) +
                         " MB, --song-cache-mb) holds the recordings of " + std::to_string(held) + " of your " +
                         std::to_string(held + dropped) + " songs; the others are analysed again when they are played");
    }
    std::vector<UserSong> out;
    for (auto& j : jobs)
        if (j.ok) out.push_back(std::move(j.song));
    return out;
}

Result<void> readyRecording(UserSong& song, const UserSongOptions& opts) {
    if (song.cacheEntry.empty()) return {}; // a recording next to the song, used as it is
    const StopSignals signals;
    const std::string cache = fs::path(song.cacheEntry).parent_path().string();
    if (!song.recording.empty()) {
        auto good = checkEntry(song.cacheEntry);
        if (good) {
            touch(song.cacheEntry);
            trimSongCache(cache, opts.cacheLimit, song.cacheEntry);
            return {};
        }
        Log::warning("--songs: " + good.error().message() + "; the song is analysed again");
        std::error_code ec;
        fs::remove(song.cacheEntry, ec);
        offline::AnalyzeOptions ao;
        ao.stop = &StopSignals::flag();
        bool took = false;
        auto r = analyseIntoCache(song, true, &took, ao);
        if (interrupted()) return makeError("--songs", kSongsInterrupted);
        if (r && took) {
            trimSongCache(cache, opts.cacheLimit, song.cacheEntry);
            return {};
        }
        if (r) return makeError(song.cacheEntry, "cannot lock the cache entry");
        if (r.error().where != song.cacheEntry) return r.error();
        Log::warning("--songs: " + r.error().message() + "; the analysis is not kept");
    }
    // In memory: the cache cannot be written.
    offline::AnalyzeOptions ao;
    ao.stop = &StopSignals::flag();
    ao.keepText = true;
    auto r = offline::analyzeSong(song.path, "", ao);
    if (interrupted()) return makeError("--songs", kSongsInterrupted);
    if (!r) return r.error();
    song.inMemory = std::make_shared<TextAsset>();
    song.inMemory->text = std::move(r->recordingText);
    song.inMemory->path = song.path;
    song.inMemory->ok = true;
    song.recording = "memory:" + fs::path(song.cacheEntry).filename().string();
    Assets::provide<TextAsset>(song.recording, song.inMemory);
    return {};
}
