// Three minutes of the experience, headless: chooser -> experience -> chooser -> ...,
// with a trigger press in the middle. The trace must show the scene switches at the
// times the flow gives, no error line, and the written frames must show something.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PlayerRun.h"
#include "offline/Scoring.h"

namespace fs = std::filesystem;

namespace {
using scenario::SceneSwitch;

struct PlayerRun {
    fs::path dir;
    std::vector<SceneSwitch> switches;
    std::vector<std::string> errors;
    std::vector<double> liveBeats; // times of the live beat listener's beats
    int exitCode = -1;
};

PlayerRun runPlayer(const std::string& name, const std::string& inputJson, double seconds, const std::string& extra) {
    const scenario::PlayerRun p = scenario::runPlayer(
        scenario::freshDir("scenario-" + name), inputJson, "--seed 7 --seconds " + std::to_string(seconds) + " " + extra);
    PlayerRun r;
    r.dir = p.dir;
    r.exitCode = p.exitCode;
    r.switches = p.scenes();
    for (const std::string& line : p.unreadable) r.errors.push_back("unreadable trace line: " + line);
    r.errors.insert(r.errors.end(), p.errors.begin(), p.errors.end());
    for (const scenario::Traced& e : p.events())
        if (e.name == "AudioEventListener.OnBeatRecognized") r.liveBeats.push_back(e.args.items.at(0).find("time")->number);
    return r;
}

// Share of pixels that differ clearly from the first one: a blank frame has none.
double variety(const fs::path& png) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    long differ = 0;
    for (long i = 0; i < static_cast<long>(w) * h; ++i) {
        int d = std::abs(px[i * 3] - px[0]) + std::abs(px[i * 3 + 1] - px[1]) + std::abs(px[i * 3 + 2] - px[2]);
        differ += d > 24;
    }
    stbi_image_free(px);
    return static_cast<double>(differ) / (static_cast<double>(w) * h);
}
} // namespace

TEST(ExperienceCycle, ThreeMinutesWithATriggerPress) {
    // The trigger is held from 20 s to 21 s of scene time.
    const std::string input = R"([
        { "t": 0, "headset": { "present": true } },
        { "t": 20.0, "headset": { "trigger": true } },
        { "t": 21.0, "headset": { "trigger": false } }
    ])";
    const fs::path framesDir = fs::temp_directory_path() / ("beatscape-scenario-frames-" + std::to_string(::getpid()));
    PlayerRun r = runPlayer("cycle", input, 180, "--frames-out \"" + framesDir.string() + "\" --every 900");
    ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_GE(r.switches.size(), 5u) << "at least two full cycles";
    EXPECT_EQ(r.switches.front().index, 0);
    for (size_t i = 1; i < r.switches.size(); ++i) {
        const SceneSwitch& a = r.switches[i - 1];
        const SceneSwitch& b = r.switches[i];
        // Chooser and experiences alternate.
        if (a.index == 0) {
            EXPECT_GE(b.index, 1);
            EXPECT_LE(b.index, 4);
            // The chooser waits 2 s, then loads behind its loading screen.
            EXPECT_GE(b.t - a.t, 2.0 - 1e-9) << "chooser left early at " << b.t;
            EXPECT_LT(b.t - a.t, 8.0) << "loading took too long at " << b.t;
        } else {
            EXPECT_EQ(b.index, 0);
        }
    }
    // The experience running at 20 s leaves 2.5 s after the trigger went down.
    for (size_t i = 0; i + 1 < r.switches.size(); ++i)
        if (r.switches[i].index != 0 && r.switches[i].t < 20.0 && r.switches[i + 1].t > 20.0) {
            EXPECT_NEAR(r.switches[i + 1].t, 22.5, 0.05);
        }
    // The frames show the scenes, not an empty screen.
    int frames = 0;
    for (auto& e : fs::directory_iterator(framesDir))
        if (e.path().extension() == ".png") {
            ++frames;
            EXPECT_GT(variety(e.path()), 0.02) << e.path();
        }
    EXPECT_GE(frames, 5);
    fs::remove_all(framesDir);
}

TEST(PlayerInputs, BadMicFileAndSongsFolderAreOneLineEach) {
    // A microphone file that does not decode stops the player before the first frame.
    PlayerRun mic = runPlayer("badmic", "[]", 1, "--mic-file /nonexistent/mic.wav");
    EXPECT_NE(mic.exitCode, 0);
    // A songs folder that is not there: one error line naming it, and no run, as for
    // every other bad flag.
    PlayerRun songs = runPlayer("badsongs", "[]", 8, "--songs /nonexistent/music");
    EXPECT_NE(songs.exitCode, 0);
    ASSERT_EQ(songs.errors.size(), 1u);
    EXPECT_NE(songs.errors.front().find("/nonexistent/music"), std::string::npos) << songs.errors.front();
    EXPECT_NE(songs.errors.front().find("does not exist"), std::string::npos) << songs.errors.front();
    EXPECT_TRUE(songs.switches.empty());
}

TEST(LiveBeats, TheFirstExperienceFollowsTheHouseSong) {
    // The shipped scene's live listener (the bass band, 0.18 s apart at least) on the
    // generated house song (75 s), scored against the song's true beats: F 0.919 when
    // this was written.
    const fs::path generated = fs::path(BS_BINARY_DIR) / "content" / "generated";
    const fs::path songs = fs::temp_directory_path() / ("beatscape-scenario-songs-" + std::to_string(::getpid()));
    fs::remove_all(songs);
    fs::create_directories(songs);
    fs::copy_file(generated / "songs" / "house_124.flac", songs / "house_124.flac");
    fs::copy_file(generated / "recordings" / "house_124.json", songs / "house_124.json");
    PlayerRun r = runPlayer("livebeats", "[]", 77,
                            "--scene 1 --songs \"" + songs.string() + "\" --trace-events OnBeatRecognized");
    fs::remove_all(songs);
    ASSERT_EQ(r.exitCode, 0) << "see " << (r.dir / "out.log");
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    auto truth = offline::readBeatTimes((generated / "songs" / "house_124.beats.json").string());
    ASSERT_TRUE(truth) << truth.error().message();
    const offline::BeatScore score = offline::scoreBeats(r.liveBeats, *truth);
    EXPECT_GE(score.fMeasure, 0.91) << score.fMeasure << ": " << score.matched << " of " << score.reference << " true beats, "
                                   << score.estimated << " found";
}
