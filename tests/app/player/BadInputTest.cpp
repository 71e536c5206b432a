// The player on bad input and failing outputs, one row per case: the command, the exit
// code, the error text, and what must (not) be left on disk. Outputs onto a full device,
// a disk that fills mid-run (a file-size limit stands in for it), a folder where no file
// can be made; scene files whose one number would ask for gigabytes; names that are not
// UTF-8; a song full of NaN.
#include <gtest/gtest.h>

#include "tests/app/FloatWav.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "host/audio/AudioFile.h"
#include "host/core/Json.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = BS_FIXTURES;

// A file that cannot be opened reads as an empty string, so a missing err.txt looks the same as a
// silent run.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    int code = -1;
    std::string err;
};

// Runs the player in `dir` (through sh, so a row can set limits first).
Outcome runPlayer(const fs::path& dir, const std::string& args, const std::string& shellPrefix) {
    // The command ends up inside single quotes for an inner sh, so neither the arguments nor the
    // prefix may contain a single quote; double quotes are fine. The cd comes first, which makes
    // relative output names and $PWD refer to the row's folder, and exec replaces the inner shell
    // with the player, so the status that comes back is the player's own.
    const std::string cmd = "cd \"" + dir.string() + "\" && " + shellPrefix + " exec \"" + BS_PLAYER +
                            "\" --headless --seed 5 " + args + " > out.txt 2> err.txt";
    const int rc = std::system(("sh -c '" + cmd + "'").c_str());
    Outcome r;
    r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = slurp(dir / "err.txt");
    return r;
}

// Files in the folder (recursively) whose name holds a temporary's mark.
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".part") != std::string::npos) out.push_back(e.path().string());
    return out;
}

struct Row {
    const char* what;
    // Prepares the folder; returns the flags.
    std::function<std::string(const fs::path& dir)> setUp;
    int code;            // expected exit code
    const char* error;   // expected in stderr ("" = no error line at all)
    // Pasted straight in front of exec, so a command given here must end with its own semicolon.
    const char* prefix;  // shell commands before the player
    std::function<void(const fs::path& dir, const Outcome& r)> check;
};

// Opening the link works, but writes through it fail with "No space left on device", so a row gets
// a full disk without filling one. Deleting the folder later removes the link, not the device.
void linkToFull(const fs::path& p) { fs::create_symlink("/dev/full", p); }

// A mono float WAV holding exactly these samples.
void floatWav(const fs::path& p, const std::vector<float>& s) {
    std::ofstream(p, std::ios::binary) << testwav::floatWavBytes(s);
}

void traceIsJson(const fs::path& trace) {
    std::ifstream in(trace);
    // Lines are parsed one at a time, so a last line cut in the middle of a record fails here. A
    // missing file gives no lines and fails the count below instead.
    int lines = 0;
    for (std::string l; std::getline(in, l); ++lines) {
        auto v = json::parse(l, "trace");
        EXPECT_TRUE(v.ok()) << "not JSON: " << l;
    }
    EXPECT_GT(lines, 0) << "no trace written";
}

std::string scene(const char* fixture) { return "--seconds 1 --scene-file \"" + (kFixtures / fixture).string() + "\""; }

const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {"--audio-out onto the full device",
         [](const fs::path& d) {
             // The check afterwards wants this link still in place: a failed write must neither
             // delete it nor swap a regular file in for it.
             linkToFull(d / "heard.wav");
             return std::string("--scene 1 --seconds 1 --audio-out heard.wav");
         },
         1, "heard.wav: cannot write: No space left on device", "",
         [](const fs::path& d, const Outcome&) { EXPECT_TRUE(fs::is_symlink(d / "heard.wav")); }},
        {"--audio-out as FLAC onto the full device",
         [](const fs::path& d) {
             linkToFull(d / "heard.flac");
             return std::string("--scene 1 --seconds 1 --audio-out heard.flac");
         },
         1, "heard.flac: cannot write: No space left on device", "", nullptr},
        {"--trace onto the full device",
         [](const fs::path& d) {
             linkToFull(d / "trace.jsonl");
             return std::string("--scene 1 --seconds 1 --trace trace.jsonl");
         },
         1, "trace.jsonl: cannot write: No space left on device", "", nullptr},
        {"--frames-out into a folder where no file can be made",
         [](const fs::path&) { return std::string("--scene 1 --frames 3 --frames-out /proc/self"); },
         1, "/proc/self/frame_000000.png: cannot write: ", "", nullptr},
        {"a disk that fills during the run: every output fails, none is left",
         [](const fs::path&) {
             // The prefix caps the size of a file the player writes and ignores SIGXFSZ. An
             // ignored signal stays ignored across exec, so going over the cap makes the write
             // fail with "File too large" instead of killing the process, and the player gets to
             // report it and clean up.
             return std::string("--scene 1 --seconds 2 --audio-out heard.wav --trace big.jsonl "
                                "--trace-events OnBeatRecognized,On_Motion,AudioUpdate --frames-out frames --every 20");
         },
         1, "cannot write: File too large", "trap \"\" XFSZ; ulimit -f 100;",
         [](const fs::path& d, const Outcome& r) {
             EXPECT_NE(r.err.find("heard.wav: cannot write: File too large"), std::string::npos) << r.err;
             // Frames are written by several workers: whichever failed first is the one line.
             EXPECT_NE(r.err.find(".png: cannot write: File too large (--frames-out"), std::string::npos) << r.err;
             EXPECT_FALSE(fs::exists(d / "heard.wav")) << "a cut recording was left";
             // Whether the trace reaches the cap is left open: both outcomes are accepted, told
             // apart by the error text, and either way the surviving file must hold whole JSON
             // lines.
             if (r.err.find("big.jsonl: cannot write") != std::string::npos) {
                 // A cut trace keeps its whole lines, moved aside from its name.
                 EXPECT_FALSE(fs::exists(d / "big.jsonl"));
                 traceIsJson(d / "big.jsonl.incomplete");
             } else {
                 traceIsJson(d / "big.jsonl");
             }
             // A frames folder that was never made counts as 0 entries; iterating over it without
             // the exists test would throw.
             EXPECT_EQ(fs::exists(d / "frames") ? std::distance(fs::directory_iterator(d / "frames"), {}) : 0, 0)
                 << "cut frames were left";
         }},
        {"ArcWaveform numColumns 2^31 - 1", [](const fs::path&) { return scene("arc_columns.json"); }, 1,
         "arc_columns.json:3:77: object \"Arc\", component ArcWaveform, field \"numColumns\": 2147483647 is above "
         "the most it may be, 4096",
         "", nullptr},
        {"ParticleEmitter maxParticles 2^31 - 1", [](const fs::path&) { return scene("particles_max.json"); }, 1,
         "field \"maxParticles\": 2147483647 is above the most it may be, 100000", "", nullptr},
        {"ParticleEmitter burstCount near 2^31", [](const fs::path&) { return scene("particles_burst.json"); }, 1,
         "field \"burstCount\": 2147483000 is above the most it may be, 100000", "", nullptr},
        {"ParticleEmitter rate near 2^31", [](const fs::path&) { return scene("particles_rate.json"); }, 1,
         "field \"rate\": 2100000000 is above the most it may be, 1000000", "", nullptr},
        {"ObjectPooler poolSize 2^31 - 1", [](const fs::path&) { return scene("pool_size.json"); }, 1,
         "pool_size.json:5:70: object \"Pool\", component ObjectPooler, field \"ObjectsToPool\": \"poolSize\" 2147483647 "
         "is above the most it may be, 10000", "", nullptr},
        {"every count at its bound loads and runs", [](const fs::path&) { return scene("bounds_ok.json"); }, 0, "", "",
         nullptr},
        {"a scene file name that is not UTF-8, in the trace",
         [](const fs::path&) { return std::string("--trace trace.jsonl --scene-file \"caf\xe9.json\""); }, 1,
         "caf\xe9.json", "", [](const fs::path& d, const Outcome&) { traceIsJson(d / "trace.jsonl"); }},
        {"a song of NaN and huge samples: one warning, a finite recording",
         [](const fs::path& d) {
             fs::create_directories(d / "songs");
             std::vector<float> s(48000 * 4);
             // The conditions are tried in order, so indexes 0 and 33300, multiples of both 100
             // and 333, become NaN. Index 333 gets 5e29, and index 1 a plain sine value within
             // 0.5. Of the 192000 samples, 1920 are NaN.
             for (size_t i = 0; i < s.size(); ++i)
                 s[i] = i % 100 == 0 ? NAN : i % 333 == 0 ? 5e29f : 0.5f * std::sin(float(i) * 0.03f);
             floatWav(d / "songs" / "broken.wav", s);
             // The prefix expands $PWD after the cd, so the cache lands in the row's folder: the
             // user's own cache is not used, and this one is deleted with the rest.
             return std::string("--scene 1 --seconds 3 --songs songs --audio-out heard.wav");
         },
         0, "broken.wav: the audio holds", "export XDG_CACHE_HOME=$PWD/cache;",
         [](const fs::path& d, const Outcome&) {
             auto heard = decodeAudioFile((d / "heard.wav").string(), 0);
             // A fatal assertion leaves only this lambda, so the test body still goes on to remove
             // the folder.
             ASSERT_TRUE(heard.ok()) << heard.error().message();
             float peak = 0;
             for (float v : heard->samples) {
                 // This has to come before the peak is taken: std::max(peak, NaN) compares false
                 // and returns the old peak, so a NaN would slip through the limit below
                 // unnoticed.
                 ASSERT_TRUE(std::isfinite(v));
                 peak = std::max(peak, std::abs(v));
             }
             EXPECT_LE(peak, 4.0f) << "huge samples reached the output";
         }},
    };
    return r;
}

class PlayerBadInput : public ::testing::TestWithParam<size_t> {};

TEST_P(PlayerBadInput, OneErrorTheExitCodeAndNothingCutLeftBehind) {
    const Row& row = rows()[GetParam()];
    const fs::path dir = fs::temp_directory_path() / ("bs_player_bad_" + std::to_string(::getpid()) + "_" +
                                                      std::to_string(GetParam()));
    // Process ids are reused, so files left by an aborted earlier run could otherwise pass for
    // this run's output.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string args = row.setUp(dir);
    const Outcome r = runPlayer(dir, args, row.prefix);
    EXPECT_EQ(r.code, row.code) << row.what << "\n" << r.err;
    if (*row.error) EXPECT_NE(r.err.find(row.error), std::string::npos) << row.what << ": stderr was\n" << r.err;
    else EXPECT_EQ(r.err.find("[error]"), std::string::npos) << row.what << ": stderr was\n" << r.err;
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << row.what;
    if (row.check) row.check(dir, r);
    fs::remove_all(dir);
}

// The range excludes its end, so n rows give the indexes 0 to n - 1, and a row added to the table
// gets its own test with no change here.
INSTANTIATE_TEST_SUITE_P(Table, PlayerBadInput, ::testing::Range<size_t>(0, rows().size()));

} // namespace
