// The shipped flow scenes: each loads without errors and holds what the flow needs
// (the chooser's loader wired to its loading screen and slider, a shuffler with a fader
// in every experience, the home shuffler).
#include <gtest/gtest.h>

#include <filesystem>

#include "flow/RandomPageLoader.h"
#include "flow/randomhomesongs.h"
#include "flow/randomsongs.h"
#include "flow/targetframerate.h"
#include "host/core/Asset.h"
#include "host/render/Camera.h"
#include "host/render/Light.h"
#include "host/render/MeshRenderer.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Slider.h"
#include "app/player/AllComponents.h"

namespace {

// Loads one shipped scene file through the scene loader and keeps the captured log beside the
// result, so that a test can check both what was built and what was logged on the way. The log
// member comes first because members are built in order: it is already capturing when the
// constructor body loads the scene. When loading fails, scene stays null, and each test asserts on
// it before looking inside.
struct Loaded {
    LogCapture log;
    std::unique_ptr<Scene> scene;
    explicit Loaded(const std::string& file) {
        registerAllComponents();
        Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content",
                                std::string(BS_BINARY_DIR) + "/content/generated"});
        auto r = scenefile::load(Assets::resolve("scenes/" + file));
        // A constructor cannot use the ASSERT macros, which return from the function, so the
        // failure is recorded here and the caller's ASSERT_TRUE(c.scene) stops the test.
        if (!r) ADD_FAILURE() << file << ": " << r.error().message();
        else scene = std::move(r.value());
    }
    // Errors other than songs the build has not generated (yet).
    int realErrors() const {
        int n = 0;
        for (auto& l : log.lines())
            if (l.level == LogLevel::Error && l.text.find("not found") == std::string::npos) {
                // Reported one by one with their text, so a count other than 0 in the caller comes
                // with its causes.
                ADD_FAILURE() << l.text;
                ++n;
            }
        return n;
    }
};

} // namespace

TEST(ContentScenes, ChooserWiresItsLoaderToTheLoadingScreen) {
    Loaded c("chooser.json");
    ASSERT_TRUE(c.scene);
    EXPECT_EQ(c.realErrors(), 0);
    auto* loader = c.scene->findFirst<RandomPageLoader>(true);
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->loadingscreenobj.get(), nullptr);
    EXPECT_FALSE(loader->loadingscreenobj->isActive()) << "hidden until loading begins";
    ASSERT_NE(loader->slider.get(), nullptr);
    // The loader writes ten times the progress while loading and then jumps to 100, so the
    // slider's range has to reach that far.
    EXPECT_GE(loader->slider->maxValue, 100.0f) << "the ready value 100 shows as full";
    EXPECT_EQ(c.scene->findFirst<targetframerate>(true) != nullptr, true);
}

TEST(ContentScenes, EveryExperienceHasAShufflerWithSongsAndAFader) {
    for (const char* file : {"scene1.json", "scene2.json", "scene3.json", "scene4.json"}) {
        Loaded c(file);
        ASSERT_TRUE(c.scene) << file;
        EXPECT_EQ(c.realErrors(), 0) << file;
        auto* songs = c.scene->findFirst<randomsongs>(true);
        ASSERT_NE(songs, nullptr) << file;
        // The next-song control needs a second song to change to; with a single one it refuses.
        EXPECT_GE(songs->audioClipArray.size(), 2u) << file;
        EXPECT_NE(songs->screenFader.get(), nullptr) << file;
        EXPECT_NE(songs->object().getComponent<AudioSource>(), nullptr) << file;
        EXPECT_NE(c.scene->findFirst<Camera>(true), nullptr) << file;
        EXPECT_NE(c.scene->findFirst<Light>(true), nullptr) << file;
        EXPECT_GE(c.scene->findAll<MeshRenderer>(true).size(), 3u) << file << ": objects for the visuals";
    }
}

TEST(ContentScenes, HomePlaysASongWithoutLeaving) {
    Loaded c("home.json");
    ASSERT_TRUE(c.scene);
    EXPECT_EQ(c.realErrors(), 0);
    auto* home = c.scene->findFirst<randomhomesongs>(true);
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->audioClipArray.empty());
    // A randomsongs leaves when its song ends and a RandomPageLoader loads a scene 2 s after its
    // first frame, so neither may be in a scene that is meant to stay.
    EXPECT_EQ(c.scene->findFirst<randomsongs>(true), nullptr);
    EXPECT_EQ(c.scene->findFirst<RandomPageLoader>(true), nullptr);
}
