// The whole flow on the shipped scenes, headless: the chooser picks an experience behind
// its loading screen, the experience plays its (short, test-made) song and returns to
// the chooser, and so on, with no input at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/Engine.h"
#include "host/audio/AudioFile.h"
#include "host/audio/AudioSubsystem.h"
#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/core/Random.h"
#include "host/input/Headset.h"
#include "host/input/InputConfig.h"
#include "host/scene/SceneManager.h"
#include "host/time/Time.h"
#include "app/player/AllComponents.h"

namespace {

constexpr double kStep = 1.0 / 60.0;

// A song of `seconds` written where the scenes can name it.
std::string writeSong(const std::filesystem::path& dir, const std::string& name, double seconds) {
    PcmBuffer pcm;
    pcm.channels = 1;
    pcm.sampleRate = 48000;
    pcm.samples.resize(static_cast<size_t>(seconds * 48000));
    for (size_t i = 0; i < pcm.samples.size(); ++i) pcm.samples[i] = (i / 60 % 2) ? 0.1f : -0.1f;
    auto path = dir / (name + ".wav");
    auto r = writeAudioFile(path.string(), pcm);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return path.string();
}

struct Switch {
    int index;
    double at;
};

} // namespace

TEST(FlowCycle, ChooserAndExperiencesAlternateSongAfterSong) {
    registerAllComponents();
    const auto dir = std::filesystem::temp_directory_path() / "bs_flow_cycle";
    std::filesystem::create_directories(dir);
    const std::string a = writeSong(dir, "short_a", 1.5), b = writeSong(dir, "short_b", 1.5);
    Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content",
                            std::string(BS_BINARY_DIR) + "/content/generated"});
    Random::seed(42);

    LogCapture log;
    std::vector<Switch> switches;
    {
        Engine engine;
        engine.setHeadless(true);
        engine.addSubsystem(std::make_unique<SceneManager>(engine));
        engine.addSubsystem(std::make_unique<AudioSubsystem>());
        auto* scenes = engine.subsystem<SceneManager>();
        scenes->setDeterministic(true);
        ASSERT_TRUE(scenes->loadList(std::string(BS_SOURCE_DIR) + "/content/scenes/list.json"));
        // The experience scenes' input hubs read the named axes, as in the player.
        ASSERT_TRUE(loadInputConfig(std::string(BS_SOURCE_DIR) + "/content/input/axes.json"));
        SceneOverride songs;
        songs.objectPath = "Song Shuffle";
        songs.component = "randomsongs";
        songs.field = "audioClipArray";
        songs.value = json::Value::makeArray();
        songs.value.add(json::Value::makeString(a));
        songs.value.add(json::Value::makeString(b));
        songs.optional = true;
        scenes->addOverride(songs);
        engine.setSceneChangedCallback([&](Scene& s) { switches.push_back({s.index(), Time::now()}); });
        ASSERT_TRUE(scenes->openScene(0));
        for (int f = 0; f < 60 * 40; ++f) engine.frame(kStep, 0);
    }
    std::filesystem::remove_all(dir);

    // The scenes' own songs may not be generated in this build; the override replaces them.
    for (auto& l : log.lines())
        if (l.text.find("not found") == std::string::npos) {
            EXPECT_NE(l.level, LogLevel::Error) << l.text;
        }
    ASSERT_GE(switches.size(), 8u) << "several round trips in 40 s";
    for (size_t i = 0; i + 1 < switches.size(); ++i) {
        const Switch& s = switches[i];
        const double stay = switches[i + 1].at - s.at;
        if (i % 2 == 0) {
            ASSERT_EQ(s.index, 0) << "switch " << i;
            // 2 s after its first frame, then the background load's frames to 0.9.
            EXPECT_NEAR(stay, 2.0 + 3 * kStep, 2.5 * kStep) << "chooser visit " << i;
        } else {
            ASSERT_GE(s.index, 1) << "switch " << i;
            ASSERT_LE(s.index, 4) << "switch " << i;
            // The song (1.5 s), then the 2.7 s of the song-end leave.
            EXPECT_NEAR(stay, 1.5 + 2.7, 3 * kStep) << "experience visit " << i;
        }
    }
    // The loader's progress goes to the log once per frame of each load.
    int ready = log.count("0.9");
    EXPECT_GE(ready, static_cast<int>(switches.size() / 2));
}
