// A song file in, a recording out; bad songs are refused with the file and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/AudioData.h"
#include "host/audio/AudioFile.h"
#include "offline/Analyzer.h"
#include "offline/Recording.h"
#include "offline/Scoring.h"
#include "offline/SongSynth.h"

using namespace offline;
namespace fs = std::filesystem;

namespace {
// Runs on every call, because create_directories accepts a directory that already exists. The
// directory is shared and never emptied, so files from an earlier run may still be there.
fs::path tempDir() {
    fs::path d = fs::temp_directory_path() / "bs_analyzer_test";
    fs::create_directories(d);
    return d;
}

// Renders a fixed 118 BPM rock song and writes it as stereo at `rate`. A failed write is reported
// with EXPECT, which does not stop the test, so the path comes back even then and the caller's
// analysis fails next.
std::string writeSong(const std::string& name, double seconds, int rate = 48000) {
    SongSpec spec;
    spec.style = SongStyle::Rock;
    spec.bpm = 118;
    spec.seconds = seconds;
    spec.sampleRate = rate;
    const Song s = synthesizeSong(spec);
    PcmBuffer pcm;
    pcm.channels = 2;
    pcm.sampleRate = rate;
    pcm.samples = s.samples;
    std::string path = (tempDir() / name).string();
    auto w = writeAudioFile(path, pcm);
    EXPECT_TRUE(w) << w.error().message();
    return path;
}
} // namespace

TEST(Analyzer, SongToRecordingTheSamplerReads) {
    const std::string song = writeSong("song.wav", 20, 44100); // resampled to 48 kHz on the way
    const std::string out = (tempDir() / "song.json").string();
    std::vector<double> seen;
    AnalyzeOptions o;
    o.frameRate = 10;
    o.progress = [&](double f) { seen.push_back(f); };
    auto a = analyzeSong(song, out, o);
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_NEAR(a->clipLength, 20, 0.01);
    // 20 s at 10 frames per second makes 200 intervals, and the frame at time 0 adds one: 201.
    EXPECT_EQ(a->frames, 201);
    EXPECT_NEAR(a->bpm, 118, 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0);

    std::ifstream f(out);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    // In memory, the same text as on disk.
    o.keepText = true;
    // The options are reused for the second run, so the callback is dropped to keep it from adding
    // to `seen`.
    o.progress = nullptr;
    auto again = analyzeSong(song, "", o);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->recordingText, text);
    auto rec = readAudioData(text, out);
    ASSERT_TRUE(rec) << rec.error().message();
    EXPECT_EQ(rec->decibalSamples.size(), 201u);
    EXPECT_EQ(rec->beats.size(), a->beats.size());
    // Every beat carries its level (past the hats-only intro bar).
    for (const Beat& b : rec->beats) {
        if (b.time > 2) {
            EXPECT_GT(b.volume, 0.01f) << "beat at " << b.time;
        }
    }
    std::vector<double> times;
    for (const Beat& b : rec->beats) times.push_back(b.time);
    // Style, tempo and length must repeat those in writeSong, since the beats of this second
    // synthesis serve as the truth. The sample rate may differ because beats are compared in
    // seconds.
    SongSpec spec;
    spec.style = SongStyle::Rock;
    spec.bpm = 118;
    spec.seconds = 20;
    EXPECT_GE(scoreBeats(times, synthesizeSong(spec).beats).fMeasure, 0.9);
}

TEST(Analyzer, RefusesBadSongsNamingFileAndReason) {
    const fs::path d = tempDir();
    // Opening and closing the stream at once leaves a file of zero bytes.
    std::ofstream(d / "empty.wav").close();
    std::ofstream(d / "garbage.wav") << "this is not audio at all, just text pretending";
    // This one is well-formed audio, so it can only be refused for its length, which is why it
    // alone has a reason to look for.
    const std::string shortSong = writeSong("short.wav", 0.5);
    struct Case {
        std::string path, reason;
    };
    for (const Case& c : {Case{(d / "missing.flac").string(), ""}, Case{(d / "empty.wav").string(), ""},
                          Case{(d / "garbage.wav").string(), ""}, Case{shortSong, "too short"}}) {
        const std::string out = (d / "bad_out.json").string();
        // A file left by an earlier run would make the "nothing written" check fail. Removing a
        // file that is absent is no error.
        fs::remove(out);
        auto a = analyzeSong(c.path, out);
        ASSERT_FALSE(a) << c.path;
        // Only the file name is looked for, so the message may give the path in any form that ends
        // in it.
        EXPECT_NE(a.error().message().find(fs::path(c.path).filename().string()), std::string::npos)
            << a.error().message();
        if (!c.reason.empty()) {
            EXPECT_NE(a.error().message().find(c.reason), std::string::npos) << a.error().message();
        }
        EXPECT_FALSE(fs::exists(out)) << "nothing written for " << c.path;
    }
}

// An MP3 without a length header, whose tags make the length estimated from its size
// 0.8 s too long (tests/offline/data/rock_118_no_length.mp3: 4 s of a synthesised rock
// song at 44.1 kHz, 64 kbit/s, a 6 kB comment). Its frames are laid out again over the
// true length, and the recording is exactly the one the same audio gives with its true
// length known from the start (the same decoded floats in a WAV).
TEST(Analyzer, AnMp3WhoseLengthWasOnlyEstimatedIsRecordedOverItsTrueLength) {
    const std::string mp3 = std::string(BS_OFFLINE_TEST_DATA) + "/rock_118_no_length.mp3";
    auto claim = probeAudioFile(mp3);
    ASSERT_TRUE(claim) << claim.error().message();
    auto pcm = decodeAudioFile(mp3, kRecordingRate);
    ASSERT_TRUE(pcm) << pcm.error().message();
    const double claimed = double(claim->frames) / claim->sampleRate, real = double(pcm->frames()) / kRecordingRate;
    ASSERT_GT(claimed - real, 0.5) << "the fixture no longer has a wrong length estimate";
    const std::string wav = (tempDir() / "rock_118_true_length.wav").string();
    ASSERT_TRUE(writeAudioFile(wav, *pcm));
    AnalyzeOptions o;
    o.keepText = true;
    auto fromMp3 = analyzeSong(mp3, "", o);
    auto fromWav = analyzeSong(wav, "", o);
    ASSERT_TRUE(fromMp3) << fromMp3.error().message();
    ASSERT_TRUE(fromWav) << fromWav.error().message();
    EXPECT_NEAR(fromMp3->clipLength, real, 1e-6);
    EXPECT_EQ(fromMp3->frames, fromWav->frames);
    EXPECT_EQ(fromMp3->beats, fromWav->beats);
    EXPECT_TRUE(fromMp3->recordingText == fromWav->recordingText) << "the recordings differ";
    fs::remove(wav);
}
