// beatscape-analyze on bad input, one row per case: the command, the exit code, the
// error text, and that no song was touched. Outputs that are a song or another output
// (by any spelling or link) are refused before anything is read; broken songs (cut,
// lying headers, NaN samples) get one line or a warning, never a crash.
#include <gtest/gtest.h>

#include "tests/app/FloatWav.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "host/core/Json.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the file is complete before a
// command reads it.
void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

struct Outcome {
    // Stays -1 when the command did not exit normally, a code that no row expects.
    int code = -1;
    std::string err;
};

// Runs the command inside dir, so the rows can use relative names and the error texts show them as
// typed. Its output goes to out.txt and err.txt in the same folder. A crash appears as -1 or as
// the shell's 128 plus the signal number, and neither matches the 0 or 1 of a row.
Outcome sh(const fs::path& dir, const std::string& cmd) {
    const int rc = std::system(("cd \"" + dir.string() + "\" && " + cmd + " > out.txt 2> err.txt").c_str());
    Outcome r;
    r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = slurp(dir / "err.txt");
    return r;
}

// One short song for every row, made once.
const fs::path& song() {
    static const fs::path p = [] {
        // The process id in the name keeps test processes that run side by side out of each
        // other's folders.
        const fs::path dir = fs::temp_directory_path() / ("bs_analyze_bad_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Outcome r = sh(dir, std::string("\"") + BS_SYNTH + "\" -o song.wav --seconds 4 --seed 2 --bpm 120");
        EXPECT_EQ(r.code, 0) << r.err;
        return dir / "song.wav";
    }();
    return p;
}

uint32_t le32(const std::string& s, size_t at) {
    // Each char passes through uint8_t first, since a signed char of 0x80 or more would otherwise
    // fill the upper bits with ones. The lowest byte comes first: 10 00 00 00 in hex reads as 16.
    // The caller must make sure that four bytes follow at.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}


// The song as FLAC whose header claims `total` samples (36 bits in STREAMINFO).
std::string flacClaiming(const fs::path& dir, uint64_t total) {
    // Starts from a real, valid FLAC file and changes nothing but the sample count, so the false
    // length is the one thing wrong with it.
    Outcome r = sh(dir, std::string("\"") + BS_SYNTH + "\" -o claim.flac --seconds 2 --seed 4");
    EXPECT_EQ(r.code, 0) << r.err;
    std::string f = slurp(dir / "claim.flac");
    EXPECT_EQ(f.substr(0, 4), "fLaC");
    // Bytes 18..25: sample rate (20 bits), channels (3), bits (5), total samples (36).
    uint64_t v = 0;
    // Offset 18 is the 4-byte marker, the 4-byte block header and 10 bytes of block and frame
    // sizes. The field is big-endian, so the first byte ends up highest.
    for (int i = 0; i < 8; ++i) v = v << 8 | uint8_t(f[18 + size_t(i)]);
    // Keeps the upper 28 bits, which hold rate, channels and sample width, and replaces the lower
    // 36. Masking total keeps an oversized value from spilling into them.
    v = (v & ~((uint64_t(1) << 36) - 1)) | (total & ((uint64_t(1) << 36) - 1));
    // Writes back from the last byte to the first, taking the lowest eight bits each time.
    for (int i = 7; i >= 0; --i, v >>= 8) f[18 + size_t(i)] = char(v & 0xFF);
    fs::remove(dir / "claim.flac");
    return f;
}

// One case of the table. setUp prepares files in the row's own folder before the tool runs, error
// needs to match only a part of stderr, and check may be null when the common checks are enough.
struct Row {
    const char* what;
    std::function<std::string(const fs::path& dir)> setUp; // returns the arguments
    int code;
    const char* error; // expected in stderr
    std::function<void(const fs::path& dir)> check;
};

// The rows are addressed by index, which also names each row's folder. A new row is picked up by
// the size passed to the test range below.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {"-o is the song", [](const fs::path&) { return std::string("song.wav -o song.wav"); }, 1,
         "song.wav: its recording song.wav is the song itself; refusing to overwrite it", nullptr},
        {"-o is the song, spelled through ./", [](const fs::path&) { return std::string("song.wav -o ./song.wav"); }, 1,
         "its recording ./song.wav is the song itself", nullptr},
        {"-o through a folder that does not exist, then up again",
         [](const fs::path&) { return std::string("song.wav -o nothere/../song.wav"); }, 1,
         "nothere/../song.wav: cannot write: No such file or directory", nullptr},
        {"-o a hard link to the song",
         [](const fs::path& d) {
             // A hard link is a second name for the same file with no target to follow, so
             // comparing resolved paths would not reveal it.
             fs::create_hard_link(d / "song.wav", d / "hard.json");
             return std::string("song.wav -o hard.json");
         },
         1, "its recording hard.json is the song itself", nullptr},
        {"-o a symbolic link to the song",
         [](const fs::path& d) {
             // The relative target is looked up from the link's own folder, so it means the song
             // in d.
             fs::create_symlink("song.wav", d / "link.json");
             return std::string("song.wav -o link.json");
         },
         1, "its recording link.json is the song itself", nullptr},
        {"--plot is the song", [](const fs::path&) { return std::string("song.wav -o r.json --plot song.wav"); }, 1,
         "its plot song.wav is the song itself", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "r.json")); }},
        {"--plot is the recording", [](const fs::path&) { return std::string("song.wav -o r.json --plot ./r.json"); },
         1, "its plot and its recording are one file, ./r.json; give them different names",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "r.json")); }},
        {"a song's recording is another song",
         [](const fs::path& d) {
             // The copy is a song by content despite its name. The recording of song.wav would by
             // default be called song.json and so replace the second input.
             fs::copy_file(d / "song.wav", d / "song.json");
             return std::string("song.wav song.json");
         },
         1, "song.wav: its recording song.json is the song song.json",
         [](const fs::path& d) { EXPECT_EQ(slurp(d / "song.json"), slurp(d / "song.wav")); }},
        {"two songs of one name into --out-dir",
         [](const fs::path& d) {
             // Both inputs lead to out/song.json. The first recording is still written, as the
             // check below shows, and only the second song is refused.
             fs::create_directories(d / "b");
             fs::copy_file(d / "song.wav", d / "b" / "song.wav");
             return std::string("song.wav b/song.wav --out-dir out");
         },
         1, "b/song.wav: its recording out/song.json would overwrite the recording of song.wav",
         [](const fs::path& d) { EXPECT_TRUE(fs::exists(d / "out" / "song.json")); }},
        {"a WAV cut short", [](const fs::path& d) {
             // The header survives and still promises the full length, while half of the bytes are
             // gone.
             const std::string s = slurp(d / "song.wav");
             put(d / "cut.wav", s.substr(0, s.size() / 2));
             return std::string("cut.wav -o cut.json");
         },
         1, "cut.wav: truncated audio file", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "cut.json")); }},
        {"a FLAC header claiming 2^36 - 1 frames",
         [](const fs::path& d) {
             // 2^36 - 1 is the largest count the field can hold, 68719476735, with just two
             // seconds of audio behind it.
             put(d / "claim.flac", flacClaiming(d, (uint64_t(1) << 36) - 1));
             return std::string("claim.flac -o claim.json");
         },
         1, "claim.flac: truncated audio file: the header promises 68719476735 frames",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "claim.json")); }},
        {"a float WAV with 1 % NaN and huge samples: a warning and real beats",
         [](const fs::path& d) {
             // The song's own samples, in float, with every 100th made NaN and every 997th 5e29.
             const std::string s = slurp(d / "song.wav");
             EXPECT_EQ(s.substr(0, 4), "RIFF");
             // Skips the 12 bytes of RIFF, size and WAVE, then steps from chunk to chunk by 8
             // header bytes plus the body: a 16-byte format chunk at 12 leads on to 36.
             size_t at = 12;
             while (at + 8 < s.size() && s.substr(at, 4) != "data") at += 8 + le32(s, at + 4);
             std::vector<float> v;
             // The count is limited by the bytes really present, so a data size that is too large
             // cannot lead the loop past the end.
             const size_t n = std::min<size_t>(le32(s, at + 4), s.size() - at - 8) / 4;
             // The synth writes 32-bit float stereo: keep channel 0.
             for (size_t i = 0; i + 1 < n; i += 2) {
                 float x;
                 // The bytes in the string need not be aligned for a float, so they are copied and
                 // not read through a cast pointer.
                 std::memcpy(&x, s.data() + at + 8 + i * 4, 4);
                 v.push_back(x);
             }
             for (size_t i = 0; i < v.size(); ++i) {
                 // Index 0 and each multiple of 100 become NaN, and this test wins where both
                 // apply, as at 99700. 5e29 is finite, but its square is beyond the range of a
                 // float.
                 if (i % 100 == 0) v[i] = NAN;
                 else if (i % 997 == 0) v[i] = 5e29f;
             }
             put(d / "nan.wav", testwav::floatWavBytes(v));
             return std::string("nan.wav -o nan.json");
         },
         0, "beatscape-analyze: warning: nan.wav: the audio holds",
         [](const fs::path& d) {
             auto rec = json::parseFile((d / "nan.json").string());
             ASSERT_TRUE(rec.ok());
             const json::Value* beats = rec->find("beats");
             ASSERT_TRUE(beats && beats->isArray());
             // Four seconds at 120 beats per minute hold about 8 beats, so half of them are enough
             // to pass.
             EXPECT_GE(beats->items.size(), 4u) << "NaN hid the beats";
         }},
    };
    return r;
}

class AnalyzeBadInput : public ::testing::TestWithParam<size_t> {};

TEST_P(AnalyzeBadInput, OneLineTheExitCodeAndNoSongTouched) {
    const Row& row = rows()[GetParam()];
    const fs::path dir = song().parent_path() / ("row" + std::to_string(GetParam()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(song(), dir / "song.wav");
    // Taken before setUp and the tool run, so a write through a link to the song shows up in the
    // comparison below as well.
    const std::string before = slurp(dir / "song.wav");
    // Must come before the command, because it creates the files that its arguments name.
    const std::string args = row.setUp(dir);
    const Outcome r = sh(dir, std::string("\"") + BS_ANALYZE + "\" -q " + args);
    EXPECT_EQ(r.code, row.code) << row.what << "\n" << r.err;
    EXPECT_NE(r.err.find(row.error), std::string::npos) << row.what << ": stderr was\n" << r.err;
    EXPECT_EQ(slurp(dir / "song.wav"), before) << row.what << ": the song was changed";
    // Looks into subfolders too, so a leftover .part file in an output folder such as out also
    // fails the row.
    for (auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << row.what << ": " << e.path();
    if (row.check) row.check(dir);
    fs::remove_all(song().parent_path());
}

// The range excludes its end, so the indexes run from 0 to the last row.
INSTANTIATE_TEST_SUITE_P(Table, AnalyzeBadInput, ::testing::Range<size_t>(0, rows().size()));

} // namespace
