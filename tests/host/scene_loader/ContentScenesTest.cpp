// Every scene of the content's scene list loads: a broken scene file fails here, with
// the loader's one-line error, before anyone runs the player.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/scene/SceneManager.h"
#include "app/player/AllComponents.h"

TEST(ContentScenes, EveryListedSceneLoads) {
    registerAllComponents();
    LogCapture quiet; // missing generated songs are error lines, not load failures
    std::string content = std::string(BS_SOURCE_DIR) + "/content";
    Assets::setSearchPaths({content, std::string(BS_BINARY_DIR) + "/content/generated"});
    Engine engine;
    SceneManager mgr(engine);
    auto list = mgr.loadList(content + "/scenes/list.json");
    ASSERT_TRUE(list.ok()) << list.error().message();
    ASSERT_GE(mgr.list().size(), 6u) << "0 chooser, 1-4 experiences, 5 home";
    for (auto& e : mgr.list()) {
        auto scene = scenefile::load(mgr.resolvedFile(e.index), e.index);
        EXPECT_TRUE(scene.ok()) << "scene " << e.index << ": " << (scene.ok() ? "" : scene.error().message());
    }
    Assets::setSearchPaths({});
}
