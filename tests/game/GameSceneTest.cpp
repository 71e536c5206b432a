// The shipped game scene loads without errors and plays its rules on beats.
#include "audio/AudioFileEventListener.h"
#include "game/BeatBasedGame.h"
#include "host/scene/SceneFile.h"
#include "tests/game/GameFixture.h"

TEST(GameScene, LoadsAndDropsOrbsOnBeats) {
    LogCapture cap;
    Engine engine;
    installPhysics(engine);
    auto loaded = scenefile::load(std::string(BS_SOURCE_DIR) + "/content/scenes/game.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    engine.setScene(std::move(loaded.value()));
    for (int i = 0; i < 30; ++i) engine.frame(0.02, 0);
    ObjectPooler* pool = ObjectPooler::instance.get();
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->loaded());
    EXPECT_EQ(pool->groupSize("Orb"), 8u);
    Beat b;
    b.volume = 0.5f;
    AudioFileEventListener::OnBeatRecognized.raise(b);
    auto* game = engine.scene()->findFirst<BeatBasedGame>();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->lane(), 1);
    for (int i = 0; i < 10; ++i) engine.frame(0.02, 0);
    EXPECT_EQ(cap.count(LogLevel::Error), 0) << cap.joined();
}
