#include "app/player/UserSongs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "host/core/Log.h"
#include "offline/Analyzer.h"

namespace fs = std::filesystem;

namespace {
bool looksLikeAudio(const fs::path& p) {
    std::string e = p.extension().string();
    for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == ".wav" || e == ".flac" || e == ".ogg" || e == ".oga" || e == ".opus" || e == ".mp3";
}
} // namespace

std::string userSongCacheDir() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return (fs::path(x) / "beatscape").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".cache" / "beatscape").string();
    return (fs::temp_directory_path() / "beatscape-cache").string();
}

Result<std::string> contentKey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError(path, "cannot read the file");
    uint64_t h = 1469598103934665603ull, size = 0;
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(buf[i]);
            h *= 1099511628211ull;
        }
        size += static_cast<uint64_t>(n);
    }
    char out[40];
    std::snprintf(out, sizeof out, "%016llx-%llx", static_cast<unsigned long long>(h), static_cast<unsigned long long>(size));
    return std::string(out);
}

Result<std::vector<UserSong>> prepareUserSongs(const std::string& dir, const UserSongOptions& opts) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return makeError("--songs " + dir, "the folder does not exist");
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && looksLikeAudio(e.path())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) return makeError("--songs " + dir, "the folder holds no songs (.wav, .flac, .ogg, .opus, .mp3)");

    std::string cache = opts.cacheDir.empty() ? userSongCacheDir() : opts.cacheDir;
    fs::create_directories(cache, ec);
    struct Job {
        UserSong song;
        bool needsAnalysis = false;
        bool ok = true;
    };
    std::vector<Job> jobs;
    for (auto& f : files) {
        Job j;
        j.song.path = f.string();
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
            j.song.recording = (fs::path(cache) / (*key + ".json")).string();
            j.needsAnalysis = !fs::exists(j.song.recording, ec);
        }
        jobs.push_back(std::move(j));
    }

    std::vector<size_t> todo;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].needsAnalysis) todo.push_back(i);
    if (!todo.empty()) {
        int n = opts.jobs > 0 ? opts.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        n = std::min<int>(n, static_cast<int>(todo.size()));
        bool bar = opts.progress && isatty(fileno(stderr));
        std::atomic<size_t> next{0}, done{0};
        std::mutex mu;
        std::vector<double> fraction(todo.size(), 0.0);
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
        std::vector<std::thread> pool;
        for (int t = 0; t < n; ++t)
            pool.emplace_back([&] {
                for (size_t k; (k = next++) < todo.size();) {
                    Job& j = jobs[todo[k]];
                    offline::AnalyzeOptions ao;
                    if (bar)
                        ao.progress = [&, k](double f) {
                            std::lock_guard l(mu);
                            fraction[k] = f;
                            draw();
                        };
                    auto r = offline::analyzeSong(j.song.path, j.song.recording, ao);
                    std::lock_guard l(mu);
                    fraction[k] = 1;
                    ++done;
                    if (!r) {
                        j.ok = false;
                        if (bar) std::fprintf(stderr, "\n");
                        Log::error("--songs: " + r.error().message() + "; skipped");
                    }
                    if (bar) draw();
                }
            });
        for (auto& t : pool) t.join();
        if (bar) std::fprintf(stderr, "\n");
    }
    std::vector<UserSong> out;
    for (auto& j : jobs)
        if (j.ok) out.push_back(std::move(j.song));
    return out;
}
