// beatscape-analyze: songs in, recordings out (beats with their level, band frames and
// raw blocks on the live taps' scale), optional plots, and beat scoring against truth.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/CliChecks.h"
#include "host/core/Log.h"
#include "host/core/OutputFile.h"
#include "offline/Analyzer.h"
#include "offline/Plot.h"
#include "offline/Scoring.h"

#ifndef BS_VERSION
// Used only when the build passes no version of its own; --version then prints "beatscape-analyze
// unknown".
#define BS_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

// Which file a path names, by identity rather than spelling: the device and inode of
// the file (so links, "./", ".." and hard links all compare equal), or for a file not yet
// made, those of its folder and its name there. Symbolic links are followed, dangling
// ones too (writing to one creates the file it points at).
struct FileKey {
    dev_t dev = 0;
    // An inode number is unique only within its device, so both are needed to tell two files
    // apart.
    ino_t ino = 0;
    std::string name; // empty for an existing file
    // Orders by device, then inode, then name, which lets FileKey be the key of a std::map in
    // main.
    auto operator<=>(const FileKey&) const = default;
};

// Builds the key from stat: an existing file gets its own device and inode with an empty name, and
// a file not yet made gets its folder's pair plus its file name. So "a.json" and "./a.json"
// compare equal whether or not the file exists, as long as nothing creates it between the two
// calls.
FileKey fileKey(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return {st.st_dev, st.st_ino, {}};
    // Where the write would land (OutputFile resolves the same way).
    const fs::path p(resolveLinks(path));
    fs::path dir = p.parent_path();
    // A bare name such as "song.json" has an empty parent path, which stat cannot look up; its
    // folder is the working folder.
    if (dir.empty()) dir = ".";
    if (::stat(dir.c_str(), &st) == 0) return {st.st_dev, st.st_ino, p.filename().string()};
    // The folder cannot be reached either, so the write fails and says so: compare by
    // spelling only.
    return {0, 0, p.string()};
}

// Scores the files two by two, the even positions being estimates and the odd ones truth, and
// prints one table row per pair. Returns 2 for a list that does not pair up, 1 if a pair could not
// be read or a score lies below minF, and 0 otherwise.
int runScore(const std::vector<std::string>& files, const offline::ScoreOptions& so, double minF) {
    if (files.size() < 2 || files.size() % 2 != 0) {
        std::fprintf(stderr, "beatscape-analyze: error: --score takes pairs of files: EST.json TRUTH.json [EST.json TRUTH.json ...]\n");
        return 2;
    }
    struct Row {
        std::string name;
        offline::BeatScore s;
    };
    std::vector<Row> rows;
    int failed = 0;
    for (size_t i = 0; i < files.size(); i += 2) {
        auto est = offline::readBeatTimes(files[i]);
        auto ref = offline::readBeatTimes(files[i + 1]);
        // A pair with an unreadable file is reported and left out of the table and the mean, but
        // the other pairs are still scored. If both files fail, only the estimate's error is
        // printed.
        if (!est || !ref) {
            std::fprintf(stderr, "beatscape-analyze: error: %s\n", (!est ? est.error() : ref.error()).message().c_str());
            ++failed;
            continue;
        }
        rows.push_back({fs::path(files[i]).stem().string(), offline::scoreBeats(*est, *ref, so)});
    }
    // Starts at 4 because the heading "song" and the label "mean" share this column.
    size_t w = 4;
    for (const Row& r : rows) w = std::max(w, r.name.size());
    std::printf("%-*s  %9s  %9s  %6s  %8s  %8s  %5s\n", int(w), "song", "F-measure", "precision", "recall", "matched",
                "true", "flips");
    // Starts at 1, the top of the F-measure's range, so the first row can only lower or keep it.
    double sum = 0, worst = rows.empty() ? 0 : 1;
    int flips = 0;
    for (const Row& r : rows) {
        std::printf("%-*s  %9.3f  %9.3f  %6.3f  %8d  %8d  %5d\n", int(w), r.name.c_str(), r.s.fMeasure, r.s.precision,
                    r.s.recall, r.s.matched, r.s.reference, r.s.phaseFlips);
        sum += r.s.fMeasure;
        worst = std::min(worst, r.s.fMeasure);
        flips += r.s.phaseFlips;
    }
    // A mean of one song would repeat its row. The test also keeps the division by rows.size()
    // away from an empty table.
    if (rows.size() > 1)
        std::printf("%-*s  %9.3f  (lowest %.3f, %zu songs, %d phase flips)\n", int(w), "mean", sum / rows.size(), worst,
                    rows.size(), flips);
    // Unreadable pairs already decide the exit code, so the --min-f check is skipped. With the
    // default minF of 0 that check finds nothing, since no F-measure is below 0.
    if (failed) return 1;
    for (const Row& r : rows)
        if (r.s.fMeasure < minF) {
            std::fprintf(stderr, "beatscape-analyze: error: %s: F-measure %.3f is below %.3f\n", r.name.c_str(), r.s.fMeasure, minF);
            failed = 1;
        }
    return failed;
}

// One line per song, redrawn in place while the jobs run (terminal only).
class Progress {
public:
    // Sets up the shared counters before the drawing thread starts, because that thread reads them
    // at once. When not enabled, nothing is printed and no thread is made, but set and done still
    // work, so the workers need no test of their own.
    Progress(std::vector<std::string> names, bool enabled) : m_names(std::move(names)), m_enabled(enabled) {
        m_value = std::make_unique<std::atomic<int>[]>(m_names.size());
        m_state = std::make_unique<std::atomic<int>[]>(m_names.size());
        for (size_t i = 0; i < m_names.size(); ++i) m_value[i] = 0, m_state[i] = 0;
        for (const auto& n : m_names) m_width = std::max(m_width, n.size());
        // Names longer than 40 are cut in draw, so that one long file name does not push the bars
        // off the line.
        m_width = std::min<size_t>(m_width, 40);
        if (m_enabled) {
            // Makes room for one line per song, because draw first moves the cursor up by that
            // many lines and would otherwise write over earlier output.
            for (size_t i = 0; i < m_names.size(); ++i) std::fprintf(stderr, "\n");
            draw();
            m_thread = std::thread([this] {
                while (!m_stop) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    draw();
                }
            });
        }
    }
    ~Progress() { stop(); }
    // Called from the worker threads with f from 0 to 1, kept as thousandths: 0.5 is stored as
    // 500. A value above 1 would make the count of dots in draw negative before its cast to
    // size_t.
    void set(size_t i, double f) { m_value[i] = int(f * 1000); }
    // A failed song keeps the percentage it had reached; a successful one is set to 1000, so it
    // shows 100% even if its last progress call came earlier.
    void done(size_t i, bool ok) {
        m_state[i] = ok ? 1 : 2;
        if (ok) m_value[i] = 1000;
    }
    void stop() {
        // The exchange lets only the first call through, so the destructor may follow an explicit
        // stop. The join can take about a tenth of a second, as the thread finishes its sleep
        // first, and the last draw then shows the final states.
        if (!m_enabled || m_stop.exchange(true)) return;
        if (m_thread.joinable()) m_thread.join();
        draw();
    }

private:
    void draw() {
        std::lock_guard lock(m_mutex);
        // Moves the cursor up over all the lines. Each line below ends in a newline, so the cursor
        // finishes where it began and the next draw can do the same.
        std::string out = fmt::format("\x1b[{}A", m_names.size());
        for (size_t i = 0; i < m_names.size(); ++i) {
            const int v = m_value[i];
            constexpr int kBar = 30;
            // With v at 500 this gives 15 of the 30 cells, and the text beside the bar reads 50%.
            const int filled = v * kBar / 1000;
            std::string name = m_names[i].substr(0, m_width);
            const char* tail = m_state[i] == 1 ? "done" : m_state[i] == 2 ? "failed" : "";
            out += fmt::format("\r\x1b[2K{:<{}} [{}{}] {:3}% {}\n", name, m_width, std::string(size_t(filled), '#'),
                               std::string(size_t(kBar - filled), '.'), v / 10, tail);
        }
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
    }
    std::vector<std::string> m_names;
    bool m_enabled;
    size_t m_width = 4;
    std::unique_ptr<std::atomic<int>[]> m_value, m_state;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
};

} // namespace

// Expected failures (flags, files, content) are reported where they occur; what is left
// to escape is the runtime's own (out of memory), which may end the program.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    CLI::App app{"Analyses songs into recordings (beats, band frames, raw blocks) for the experience scenes,\n"
                 "or scores beat lists: beatscape-analyze --score EST.json TRUTH.json [...]"};
    std::vector<std::string> inputs;
    std::string out, outDir, plot, plotDir;
    // hardware_concurrency may return 0 when the count is unknown, and at least one job is needed.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    bool score = false, quiet = false;
    offline::AnalyzeOptions ao;
    offline::ScoreOptions so;
    app.add_option("inputs", inputs, "songs to analyse (with --score: pairs of estimate and truth files)")->required();
    auto* oOpt = app.add_option("-o,--out", out, "recording to write (one song only)")->check(cli::name("a file"));
    app.add_option("--out-dir", outDir, "directory for the recordings (<song name>.json); default: next to each song")
        ->check(cli::name("a folder"))
        ->excludes(oOpt);
    auto* pOpt =
        app.add_option("--plot", plot, "PNG of band levels and beats (one song only)")->check(cli::name("a file"));
    app.add_option("--plot-dir", plotDir, "directory for one PNG per song (<song name>.png)")
        ->check(cli::name("a folder"))
        ->excludes(pOpt);
    // -1 means "to the end". The flag's check starts at 0.001, so a user cannot type this value
    // and it stays distinct from a given one.
    double plotFrom = 0, plotTo = -1;
    app.add_option("--plot-from", plotFrom, "first second shown in plots")->check(cli::number(0));
    app.add_option("--plot-to", plotTo, "last second shown in plots (default: the end)")->check(cli::number(0.001));
    app.add_option("-j,--jobs", jobs, "songs analysed at once (default: all cores)")->check(cli::whole(1, 1024));
    app.add_option("--frame-rate", ao.frameRate, "recorded frames per second of song")
        ->check(cli::number(1, 100))
        ->capture_default_str();
    app.add_flag("--score", score, "score estimated beats against true beats (70 ms window, first 5 s skipped; flips: times the\n"
                 "beats settle on the other phase of the true beat)");
    app.add_option("--window", so.window, "scoring window in seconds, either side")->check(cli::number(0.001, 1))->capture_default_str();
    app.add_option("--skip", so.skip, "seconds at the start that are not scored")->check(cli::number(0, 3600))->capture_default_str();
    double minF = 0;
    app.add_option("--min-f", minF, "with --score: exit non-zero if any F-measure is below this")->check(cli::number(0, 1));
    app.add_flag("-q,--quiet", quiet, "no progress bars");
    app.set_version_flag("--version", std::string("beatscape-analyze ") + BS_VERSION);
    // CLI::Success derives from CLI::ParseError, so it has to be caught first; otherwise --help
    // and --version would be reported as errors with exit code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "beatscape-analyze: error: %s (see --help)\n", e.what());
        return 2;
    }

    if (score) return runScore(inputs, so, minF);
    // A negative plotTo is the unset default and passes. With --plot-from 30, a --plot-to of 30 or
    // 20 is refused, since the range would be empty or reversed.
    if (plotTo >= 0 && plotTo <= plotFrom) {
        std::fprintf(stderr, "beatscape-analyze: error: --plot-to: must be after --plot-from (%s s), not %s s\n",
                     cli::plain(plotFrom).c_str(), cli::plain(plotTo).c_str());
        return 2;
    }
    if (inputs.size() > 1 && !out.empty()) {
        std::fprintf(stderr, "beatscape-analyze: error: -o names one recording; use --out-dir for %zu songs\n", inputs.size());
        return 2;
    }
    if (inputs.size() > 1 && !plot.empty()) {
        std::fprintf(stderr, "beatscape-analyze: error: --plot names one picture; use --plot-dir for %zu songs\n", inputs.size());
        return 2;
    }
    // The folders are made before the output paths are compared, because fileKey identifies a file
    // not yet made by its folder's inode and can compare only spelling when the folder is missing.
    for (const std::string* d : {&outDir, &plotDir}) {
        if (d->empty()) continue;
        std::error_code ec;
        fs::create_directories(*d, ec);
        if (ec) {
            std::fprintf(stderr, "beatscape-analyze: error: %s: cannot create the directory (%s)\n", d->c_str(), ec.message().c_str());
            return 1;
        }
    }

    std::vector<std::string> names;
    for (const auto& s : inputs) names.push_back(fs::path(s).filename().string());
    // The bars use cursor escapes, so they are drawn only when stderr is a terminal. This flag
    // also decides when errors and warnings are printed: at once without bars, after them with.
    const bool bars = !quiet && isatty(STDERR_FILENO);
    Log::setStderrEnabled(false); // errors are reported per song below, one line each
    // Warnings (a song whose samples needed cleaning) are shown too: at once without
    // progress bars, after them with.
    struct Warnings final : LogSink {
        bool later;
        std::mutex m;
        std::vector<std::string> held;
        explicit Warnings(bool l) : later(l) { Log::addSink(this); }
        ~Warnings() override { Log::removeSink(this); }
        // Songs are analysed on several threads, so the lock guards the list. The text is copied
        // because a string_view does not own its characters.
        void write(LogLevel level, std::string_view text) override {
            if (level != LogLevel::Warning) return;
            std::lock_guard lock(m);
            if (later) held.emplace_back(text);
            else std::fprintf(stderr, "beatscape-analyze: warning: %.*s\n", int(text.size()), text.data());
        }
    } warnings(bars);
    // One slot per song, empty while nothing has gone wrong. After the path checks, a slot is
    // touched only by the worker that took that song's index, so no lock is needed until the
    // threads are joined.
    std::vector<std::string> errors(inputs.size());
    // Where each recording and plot goes. Before anything is read, every output is
    // checked against every song and every other output by file identity: a song is
    // never overwritten by its recording or plot (-o song.wav), a plot never replaces a
    // recording (--plot equal to -o), and two songs with one name in --out-dir do not
    // overwrite each other's recording (the later one is refused).
    std::vector<std::string> recPaths(inputs.size()), pngPaths(inputs.size());
    {
        std::map<FileKey, size_t> songs;
        // emplace keeps the first index when one song is given twice; the second then collides in
        // the map of outputs below, as both want the same recording.
        for (size_t i = 0; i < inputs.size(); ++i) songs.emplace(fileKey(inputs[i]), i);
        std::map<FileKey, std::pair<size_t, std::string>> written; // output -> song, what
        for (size_t i = 0; i < inputs.size(); ++i) {
            const fs::path song(inputs[i]);
            // -o wins, then --out-dir, then the song's own folder. With --out-dir out, both
            // a/x.wav and b/x.flac lead to out/x.json, which is the collision caught below.
            recPaths[i] = !out.empty() ? out
                          : !outDir.empty() ? (fs::path(outDir) / (song.stem().string() + ".json")).string()
                                            : (song.parent_path() / (song.stem().string() + ".json")).string();
            pngPaths[i] = !plot.empty() ? plot
                          : !plotDir.empty() ? (fs::path(plotDir) / (song.stem().string() + ".png")).string()
                                             : std::string();
            for (const auto& [path, what] : {std::pair{recPaths[i], "recording"}, std::pair{pngPaths[i], "plot"}}) {
                // No plot was asked for, or the song is already refused; one message per song is
                // enough.
                if (path.empty() || !errors[i].empty()) continue;
                const FileKey key = fileKey(path);
                if (auto s = songs.find(key); s != songs.end()) {
                    errors[i] = inputs[i] + ": its " + what + " " + path +
                                (s->second == i ? " is the song itself" : " is the song " + inputs[s->second]) +
                                "; refusing to overwrite it (choose another output name)";
                } else if (auto [it, fresh] = written.try_emplace(key, i, what); !fresh) {
                    const auto& [j, other] = it->second;
                    errors[i] = j == i ? inputs[i] + ": its plot and its recording are one file, " + path +
                                             "; give them different names"
                                       : inputs[i] + ": its " + what + " " + path + " would overwrite the " + other +
                                             " of " + inputs[j];
                }
            }
        }
    }
    // The next song to take. Each worker's next++ yields a different index, so no song is analysed
    // twice.
    std::atomic<size_t> next{0};
    {
        Progress progress(names, bars);
        auto worker = [&] {
            for (size_t i; (i = next++) < inputs.size();) {
                const fs::path song(inputs[i]);
                // Refused by the path checks, so the song is neither read nor written; the other
                // songs carry on.
                if (!errors[i].empty()) {
                    progress.done(i, false);
                    if (!bars) std::fprintf(stderr, "beatscape-analyze: error: %s\n", errors[i].c_str());
                    continue;
                }
                const std::string& rec = recPaths[i];
                offline::AnalyzeOptions o = ao;
                o.progress = [&, i](double f) { progress.set(i, f); };
                auto r = offline::analyzeSong(inputs[i], rec, o);
                if (r) {
                    const std::string& png = pngPaths[i];
                    // The song's length is known only after its analysis, so this check cannot
                    // join the flag checks above. With --plot-from 200, a song of 180 s counts as
                    // failed although its analysis succeeded.
                    if (!png.empty() && plotFrom >= r->clipLength) {
                        errors[i] = png + ": --plot-from " + cli::plain(plotFrom) + " s is past the end of " + names[i] +
                                    " (" + fmt::format("{:.1f}", r->clipLength) + " s); no plot was drawn";
                    } else if (!png.empty()) {
                        offline::PlotOptions po;
                        po.title = fmt::format("{}: {} beats, {:.1f} BPM", names[i], r->beats.size(), r->bpm);
                        po.fromSeconds = plotFrom;
                        po.toSeconds = plotTo;
                        if (auto p = offline::writePlot(png, *r, po); !p) errors[i] = p.error().message();
                    }
                } else {
                    errors[i] = r.error().message();
                }
                progress.done(i, errors[i].empty());
                if (!bars && !errors[i].empty()) std::fprintf(stderr, "beatscape-analyze: error: %s\n", errors[i].c_str());
            }
        };
        std::vector<std::thread> pool;
        // No more threads than songs. This thread works too, so the pool holds one fewer: 8 jobs
        // and 3 songs give 2 pool threads plus this one.
        const size_t n = std::min<size_t>(jobs, inputs.size());
        for (size_t t = 1; t < n; ++t) pool.emplace_back(worker);
        worker();
        for (auto& t : pool) t.join();
    }
    // The block above has ended, so the threads are joined and the bars have had their last draw;
    // printing earlier would break their lines.
    for (const std::string& w : warnings.held) std::fprintf(stderr, "beatscape-analyze: warning: %s\n", w.c_str());
    int failed = 0;
    for (const auto& e : errors)
        if (!e.empty()) {
            ++failed;
            // Without bars, the worker has already printed this error.
            if (bars) std::fprintf(stderr, "beatscape-analyze: error: %s\n", e.c_str());
        }
    return failed ? 1 : 0;
}
