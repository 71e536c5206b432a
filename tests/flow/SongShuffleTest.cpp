// The song shufflers: the song played, when an experience scene leaves for the chooser
// (trigger 2.5 s, Back and song end 2.7 s, earliest wins, nothing cancels), and the home
// scene's quit request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "flow/randomhomesongs.h"
#include "flow/randomsongs.h"
#include "host/audio/AudioFile.h"
#include "host/audio/NowPlaying.h"
#include "host/core/Random.h"
#include "host/scene/SceneFile.h"
#include "tests/flow/FlowTestWorld.h"
#include "flow/Components.h"

using flowtest::World;

namespace {

// Taken from the world's frame step because the timings here are counted in whole frames: 2.5 s is
// 150 steps and 2.7 s is 162.
constexpr double kStep = World::kStep;

// The length decides when the source falls silent on the virtual sink, and the name comes back as
// the title that NowPlaying announces.
std::shared_ptr<AudioClip> clipOf(double seconds, std::string name) {
    // A quiet tone, so a clip that plays is not mistaken for silence by anything.
    PcmBuffer pcm;
    pcm.channels = 1;
    pcm.sampleRate = 48000;
    // One channel, so the sample count is simply seconds times rate: 2 s gives 96000.
    pcm.samples.assign(static_cast<size_t>(seconds * 48000), 0.05f);
    return AudioClip::fromPcm(std::move(name), std::move(pcm));
}

// An experience scene: the shuffler and its audio source on one object, the fader on
// the camera.
struct Experience {
    // The pointers below refer to components owned by this world's scene. The scene loader in the
    // world only records requests, so the scene stays in place after a leave and its fader and
    // source can still be read.
    World w;
    AudioSource* source = nullptr;
    randomsongs* songs = nullptr;
    ScreenFader* fader = nullptr;
    explicit Experience(std::vector<std::shared_ptr<AudioClip>> clips, bool withSource = true,
                        bool withFader = true) {
        SceneObject* cam = w.object("Main Camera");
        fader = cam->addComponent<ScreenFader>();
        // Without a fade of its own at the start, the alpha checked after a leave comes from the
        // leave.
        fader->fadeOnStart = false;
        SceneObject* music = w.object("Song Shuffle");
        if (withSource) source = music->addComponent<AudioSource>();
        songs = music->addComponent<randomsongs>();
        songs->audioClipArray = std::move(clips);
        // Without this the fader component still exists in the scene; only the shuffler's
        // reference to it is unset.
        if (withFader) songs->screenFader = fader;
        w.start();
    }
    // Scene clock of the one load of scene 0 (fails the test unless exactly one).
    double loadTime() const {
        EXPECT_EQ(w.scenes.loads.size(), 1u);
        // A function that returns a value cannot use ASSERT, so -1 is handed back. It lies before
        // every deadline, and expectFrameOf then fails as well.
        if (w.scenes.loads.empty()) return -1;
        EXPECT_EQ(w.scenes.loads[0].index, 0);
        return w.scenes.loads[0].at;
    }
};

// The frame that runs an operation scheduled at `from` for `delay` seconds: the first
// frame at or after the deadline (2.7 s from a frame start is exactly 162 frames on).
void expectFrameOf(double at, double from, double delay, const char* what) {
    // The window is one frame wide. From 1.0 with a delay of 2.5 it takes times from 3.5 up to
    // just under 3.5167; the small margin absorbs rounding in the summed frame clock.
    EXPECT_GE(at, from + delay - 1e-6) << what;
    EXPECT_LT(at, from + delay + kStep - 1e-6) << what;
}

} // namespace

TEST(randomsongs, PlaysOneOfItsSongsOnTheFirstFrameAndStays) {
    Experience e({clipOf(30, "a"), clipOf(30, "b"), clipOf(30, "c")});
    e.w.frame();
    ASSERT_NE(e.songs->chosenClip(), nullptr);
    EXPECT_EQ(e.source->clip, e.songs->chosenClip());
    // The one-shot counts as playing from its first frame: no leave begins.
    EXPECT_TRUE(e.source->isPlaying());
    e.w.runUntil(10.0);
    // Looks for a leave that is merely pending, which the empty list of loads alone would not
    // show.
    EXPECT_FALSE(e.songs->isScheduled("Loadrandomscene"));
    EXPECT_TRUE(e.w.scenes.loads.empty());
    EXPECT_EQ(e.w.log.count(LogLevel::Error), 0);
}

TEST(randomsongs, SongChoiceIsUniformOverTheList) {
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (int i = 0; i < 4; ++i) clips.push_back(clipOf(5, "song" + std::to_string(i)));
    std::map<const AudioClip*, int> seen;
    // Seeded once, outside the loop: seeding in each run would repeat the same draw 200 times.
    Random::seed(7);
    for (int run = 0; run < 200; ++run) {
        Experience e(clips);
        e.w.frame();
        ++seen[e.songs->chosenClip().get()];
    }
    ASSERT_EQ(seen.size(), 4u);
    // An even draw gives about 50 of the 200 runs to each song; half of that is the floor.
    for (auto& [clip, n] : seen) EXPECT_GT(n, 25) << "each song gets its share";
}

TEST(randomsongs, LeaveTimings) {
    // Song of 2 s; the leave conditions start at the frames given (seconds, -1 = never).
    struct Case {
        const char* what;
        double trigger, triggerRelease, back;
        double songLength;
        double expectFrom, expectDelay;
    };
    // expectFrom is the start of the leave whose deadline comes first. With the song over at 2.0
    // its deadline is 4.7: a trigger at 2.1 is due at 4.6 and wins, a trigger at 2.3 is due at 4.8
    // and loses.
    const Case cases[] = {
        {"song end alone", -1, -1, -1, 2.0, 2.0, 2.7},
        {"trigger held for seconds", 1.0, 6.0, -1, 30, 1.0, 2.5},
        {"trigger tapped for one frame", 1.0, 1.0 + kStep, -1, 30, 1.0, 2.5},
        {"back", 1.0, -1, 1.0, 30, 1.0, 2.7},
        {"trigger 0.1 s after the song ended wins", 2.1, 9, -1, 2.0, 2.1, 2.5},
        {"trigger 0.3 s after the song ended loses", 2.3, 9, -1, 2.0, 2.0, 2.7},
        {"trigger and back together", 1.0, 9, 1.0, 30, 1.0, 2.5},
    };
    for (const Case& c : cases) {
        Experience e({clipOf(c.songLength, "song")});
        double songEnd = -1;
        // Runs far past the latest deadline, 4.7 s, so that a second load by the losing condition
        // would be caught by loadTime().
        while (Time::now() < 12.0) {
            double t = Time::now() + kStep; // the coming frame's clock
            // Buttons are set before the frame that reads them, so the test uses that frame's
            // clock. The trigger is held from its start up to, but not including, its release. In
            // the case "back" the release is -1, so the trigger is not pressed at all.
            if (c.trigger >= 0) e.w.holdButton(HeadsetButton::PrimaryIndexTrigger,
                                                t >= c.trigger - 1e-9 && t < c.triggerRelease - 1e-9);
            if (c.back >= 0) e.w.holdButton(HeadsetButton::Back, t >= c.back - 1e-9);
            e.w.frame();
            // Keeps the first silent frame only. For the 30 s songs it stays at -1, which is why
            // the check below is limited to songs shorter than the run.
            if (songEnd < 0 && !e.source->isPlaying()) songEnd = Time::now();
        }
        if (c.songLength < 12) {
            EXPECT_NEAR(songEnd, c.songLength, 2 * kStep) << c.what;
        }
        expectFrameOf(e.loadTime(), c.expectFrom, c.expectDelay, c.what);
        EXPECT_FLOAT_EQ(e.fader->alpha(), 1.0f) << c.what << ": faded out";
    }
}

TEST(randomsongs, EmptySongListFallsSilentAndReturnsToTheChooser) {
    Experience e({});
    e.w.frame();
    EXPECT_EQ(e.w.log.count(LogLevel::Error), 1);
    EXPECT_TRUE(e.w.log.contains("audioClipArray"));
    EXPECT_FALSE(e.source->isPlaying());
    e.w.runUntil(4.0);
    // Nothing ever plays, so the song-end leave counts from the first frame, at clock 0.
    expectFrameOf(e.loadTime(), 0.0, 2.7, "empty list");
    EXPECT_EQ(e.w.log.count(LogLevel::Error), 1) << "one line, not one per frame";
}

TEST(randomsongs, UnloadableEntriesAreLeftOutOfTheDraw) {
    auto good = clipOf(30, "good");
    Random::seed(1);
    // A draw that included the two bad entries would hit the good one 20 times in a row with a
    // chance of only (1/3)^20.
    for (int run = 0; run < 20; ++run) {
        // A missing file leaves the entry empty; an unreadable one gives an empty clip.
        Experience e({nullptr, good, std::make_shared<AudioClip>()});
        e.w.frame();
        EXPECT_EQ(e.songs->chosenClip(), good);
        EXPECT_TRUE(e.source->isPlaying());
    }
}

TEST(randomsongs, SceneFileWithMissingAndUnreadableSongsPlaysTheGoodOne) {
    const auto dir = std::filesystem::temp_directory_path() / "bs_flow_songs";
    std::filesystem::create_directories(dir);
    PcmBuffer pcm;
    pcm.channels = 1;
    pcm.sampleRate = 48000;
    // Three seconds, 144000 samples. The loader creates the clip itself, so the test recognises
    // the good song by this length instead of by pointer.
    pcm.samples.assign(48000 * 3, 0.05f);
    const std::string good = (dir / "good.wav").string(), bad = (dir / "notes.wav").string();
    ASSERT_TRUE(writeAudioFile(good, pcm));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // scene is loaded.
    std::ofstream(bad) << "these are not samples";
    const std::string missing = (dir / "gone.wav").string();
    const std::string text = R"({"name": "Songs", "objects": [
        {"name": "Main Camera", "components": [{"component": "ScreenFader"}]},
        {"name": "Song Shuffle", "components": [
            {"component": "AudioSource"},
            {"component": "randomsongs", "screenFader": "Main Camera",
             "audioClipArray": [")" + missing + R"(", ")" + bad + R"(", ")" + good + R"("]}]}]})";
    Random::seed(5);
    for (int run = 0; run < 6; ++run) {
        // Made before the scene is loaded, because its log capture has to catch the loader's error
        // lines that are counted below.
        World w;
        registerFlowComponents();
        auto scene = scenefile::loadText(text, "songs.json", 1);
        ASSERT_TRUE(scene) << scene.error().message() << "\n" << w.log.joined();
        // Replaces the empty scene the world made for itself.
        w.start(std::move(scene.value()));
        w.frames(3);
        auto* songs = w.scene().findFirst<randomsongs>();
        ASSERT_NE(songs, nullptr);
        ASSERT_NE(songs->chosenClip(), nullptr) << "run " << run;
        EXPECT_EQ(songs->chosenClip()->samples(), 48000 * 3) << "run " << run;
        // One line for each bad entry (from the loader), none for the draw.
        EXPECT_EQ(w.log.count(LogLevel::Error), 2) << w.log.joined();
        EXPECT_TRUE(w.log.contains("gone.wav"));
        EXPECT_TRUE(w.log.contains("notes.wav"));
        EXPECT_TRUE(w.scenes.loads.empty());
    }
    std::filesystem::remove_all(dir);
}

TEST(randomsongs, MissingReferencesAreReportedOnceAndTheRestGoesOn) {
    {
        // The song ends at 1.0 s, so the load is due at 3.7 s. Each case has its own block because
        // a world clears the current scene switch when it is destroyed; the first must be gone
        // before the second sets its own.
        Experience e({clipOf(1.0, "short")}, /*withSource=*/true, /*withFader=*/false);
        e.w.runUntil(5.0);
        EXPECT_EQ(e.w.log.count(LogLevel::Error), 1);
        EXPECT_TRUE(e.w.log.contains("screenFader"));
        expectFrameOf(e.loadTime(), 1.0, 2.7, "no fader: still leaves");
    }
    {
        // With no source nothing can count as playing, so the leave begins on the first frame, as
        // with an empty list.
        Experience e({clipOf(30, "song")}, /*withSource=*/false);
        e.w.runUntil(4.0);
        EXPECT_EQ(e.w.log.count(LogLevel::Error), 1);
        EXPECT_TRUE(e.w.log.contains("AudioSource"));
        expectFrameOf(e.loadTime(), 0.0, 2.7, "no audio source: nothing plays, so it leaves");
    }
}

TEST(randomhomesongs, BackAsksForTheQuitDialogEveryHeldFrameAndNeverLeaves) {
    World w;
    SceneObject* music = w.object("Song Shuffle");
    auto* source = music->addComponent<AudioSource>();
    auto* home = music->addComponent<randomhomesongs>();
    home->audioClipArray = {clipOf(1.0, "home")};
    w.start();
    w.frame();
    EXPECT_TRUE(source->isPlaying());
    // The counter is only compared with itself, so requests made earlier do not matter.
    const uint64_t before = Headset::quitDialogRequests();
    w.holdButton(HeadsetButton::Back, true);
    w.frames(5);
    w.holdButton(HeadsetButton::Back, false);
    w.frames(5);
    // Five held frames give five requests, and the five frames after the release add none.
    EXPECT_EQ(Headset::quitDialogRequests() - before, 5u);
    // A randomsongs with this 1 s song would have asked for scene 0 at 3.7 s.
    w.runUntil(6.0); // the song has ended: silence, no scene change
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(w.scenes.loads.empty());
    EXPECT_TRUE(w.scenes.background.empty());
    EXPECT_EQ(w.log.count(LogLevel::Error), 0);
}

TEST(randomhomesongs, EmptySongListStaysSilent) {
    World w;
    SceneObject* music = w.object("Song Shuffle");
    auto* source = music->addComponent<AudioSource>();
    music->addComponent<randomhomesongs>();
    w.start();
    // Long enough to pass the 2.7 s after which a randomsongs with an empty list leaves.
    w.runUntil(5.0);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    EXPECT_TRUE(w.scenes.loads.empty());
}

TEST(randomsongs, NextSongPlaysAnotherOneAndAnnouncesItsTitle) {
    Experience e({clipOf(30, "a"), clipOf(30, "b"), clipOf(30, "c")});
    e.w.frame();
    const AudioClip* first = e.songs->chosenClip().get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NowPlaying::title(), first->title());
    uint64_t serial = NowPlaying::serial();
    // With three songs, a draw that ignored the current one would repeat it a third of the time.
    // Five skips in a row would miss that in only about 13% of runs (2/3 to the fifth power).
    for (int i = 0; i < 5; ++i) {
        const AudioClip* before = e.songs->chosenClip().get();
        ASSERT_TRUE(NowPlaying::next()) << "the player's next-song control reaches the shuffler";
        e.w.frame();
        // Compared with the song just before, not with all earlier ones: going back to an older
        // song is allowed.
        EXPECT_NE(e.songs->chosenClip().get(), before) << "next song played the same song again";
        EXPECT_EQ(e.source->clip, e.songs->chosenClip());
        EXPECT_TRUE(e.source->isPlaying());
        EXPECT_EQ(NowPlaying::title(), e.songs->chosenClip()->title());
    }
    // The serial rises by one for each song announced, so five skips add exactly five.
    EXPECT_EQ(NowPlaying::serial(), serial + 5);
    EXPECT_TRUE(e.w.log.contains("now playing: "));
    // Still the same scene: skipping is no leave.
    e.w.runUntil(3.0);
    // Had a skip been taken for the end of a song, the load would have come about 2.7 s after it,
    // before this point.
    EXPECT_TRUE(e.w.scenes.loads.empty());
}

TEST(randomsongs, NextSongWithOneSongSaysNoAndKeepsPlaying) {
    Experience e({clipOf(30, "only")});
    e.w.frame();
    // There is no other song to change to, so the request is turned down and the current song is
    // left alone.
    EXPECT_FALSE(NowPlaying::next());
    e.w.frame();
    EXPECT_TRUE(e.source->isPlaying());
    EXPECT_EQ(NowPlaying::title(), "only");
}
