// The shipped game scene: loads without errors, plays its song with the recording, and
// the beats drop orbs onto the rings and throw balls at the targets.
#include "audio/AudioFileEventListener.h"
#include "audio/AudioSampler.h"
#include "game/BeatBasedGame.h"
#include "game/Orb.h"
#include "game/Ring.h"
#include "host/input/Headset.h"
#include "host/input/InputConfig.h"
#include <filesystem>

#include "host/audio/AudioSetup.h"
#include "host/core/Asset.h"
#include "host/scene/SceneFile.h"
#include "tests/game/GameFixture.h"
#include "app/player/AllComponents.h"

// Two tests play the game scene from its file, one frame at a time without a display or sound
// device, and judge it by counts gathered after each frame. Both register the components and set
// the content paths before loading the scene, and skip when the generated recording is absent. The
// first wires up the engine by hand and watches beats, orbs and pooled balls over 8 s. The second
// runs in a TestWorld and writes the shared headset record before each frame to aim at a ready
// ring and pull the trigger.
TEST(GameScene, PlaysTheSongAndTheGameOnItsRecordedBeats) {
    registerAllComponents();
    Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content", std::string(BS_BINARY_DIR) + "/content/generated"});
    if (!std::filesystem::exists(std::string(BS_BINARY_DIR) + "/content/generated/recordings/house_124.json"))
        GTEST_SKIP() << "the generated content is not built (target bs_content)";
    // Made before the engine, so errors logged while installing and loading also reach the final
    // count.
    LogCapture cap;
    Engine engine;
    AudioSetup setup;
    setup.headless = true;
    auto audio = installAudio(engine, setup);
    ASSERT_TRUE(audio.ok());
    installPhysics(engine);
    ASSERT_TRUE(loadInputConfig(std::string(BS_SOURCE_DIR) + "/content/input/axes.json")); // the hub reads them
    auto loaded = scenefile::load(Assets::resolve("scenes/game.json"));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    engine.setScene(std::move(loaded.value()));
    int beats = 0, orbsBelowRings = 0;
    // The handler writes to a local and is keyed by its address, so it must be unsubscribed before
    // this test returns.
    AudioFileEventListener::OnBeatRecognized.subscribe(&beats, [&](const Beat&) { ++beats; });
    std::vector<SceneObject*> balls;
    int ballsUsed = 0, swallowed = 0;
    std::vector<bool> wasActive;
    std::vector<int> since;
    for (int f = 0; f < 60 * 8; ++f) { // 8 s at 60 fps
        engine.frame(1.0 / 60, 0);
        // Collected once, after loading, when the folder holds its full set; copies the pool grows
        // later sit outside it and are not watched.
        if (ObjectPooler* pool = ObjectPooler::instance.get(); pool && pool->loaded() && balls.empty())
            for (Transform* c : pool->transform().find("Ball")->children()) balls.push_back(&c->object());
        for (Orb* o : engine.scene()->findAll<Orb>())
            if (o->transform().position().y < 0) ++orbsBelowRings;
        wasActive.resize(balls.size());
        since.resize(balls.size());
        for (size_t i = 0; i < balls.size(); ++i) {
            bool on = balls[i]->isActive();
            // Adds one per active ball per frame: a single ball active for 30 frames adds 30.
            ballsUsed += on;
            // A ball activated at frame 100 and gone at 250 lasted 150 frames, under 180, and
            // counts as a hit; one gone at 340 does not.
            if (on && !wasActive[i]) since[i] = f;
            // Before its 4 s lifetime runs out, only a target deactivates a ball: a hit.
            swallowed += wasActive[i] && !on && f - since[i] < 60 * 3;
            wasActive[i] = on;
        }
    }
    AudioFileEventListener::OnBeatRecognized.unsubscribe(&beats);
    ASSERT_NE(AudioSampler::instance.get(), nullptr);
    EXPECT_TRUE(AudioSampler::instance->IsPlaying());
    // 8 s at 124 BPM holds about 16 beats, so this leaves room for a late start.
    EXPECT_GT(beats, 8); // 124 BPM
    EXPECT_GT(orbsBelowRings, 0);
    EXPECT_GT(ballsUsed, 0);
    EXPECT_GT(swallowed, 0);
    EXPECT_EQ(cap.count(LogLevel::Error), 0) << cap.joined();
}

TEST(GameScene, TheLaserScoresTheRingItPointsAtWhenTheTriggerIsPulled) {
    registerAllComponents();
    Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content", std::string(BS_BINARY_DIR) + "/content/generated"});
    if (!std::filesystem::exists(std::string(BS_BINARY_DIR) + "/content/generated/recordings/house_124.json"))
        GTEST_SKIP() << "the generated content is not built (target bs_content)";
    coretest::TestWorld w;
    w.withAudio().withPhysics().withHeadset(HeadsetController::RTrackedRemote, {0.2f, -0.3f, 0.3f});
    ASSERT_TRUE(loadInputConfig(std::string(BS_SOURCE_DIR) + "/content/input/axes.json"));
    auto loaded = scenefile::load(Assets::resolve("scenes/game.json"));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    w.start(std::move(loaded.value()));
    HeadsetState& hs = w.controller();
    // Taken after start(), because until then scene() returns the empty scene being built.
    Scene& scene = w.scene();
    Transform* camera = &scene.find("Main Camera")->transform();
    Transform* laser = &scene.find("Main Camera/Laser")->transform();
    std::vector<Ring*> rings = scene.findAll<Ring>();
    ASSERT_EQ(rings.size(), 4u);
    int presses = 0, scored = 0, missed = 0;
    Ring* aimed = nullptr;
    int aimedFrames = 0;
    SceneObject* pressedOrb = nullptr;
    for (int f = 0; f < 60 * 10; ++f) {
        // Released every frame, so each pull lasts one frame and the next is a new press.
        hs.buttons = 0;
        Ring* ready = nullptr;
        for (Ring* r : rings)
            if (r->ready()) ready = r;
        if (ready) {
            // Turn the controller (in the head's frame) towards the ring.
            Vec3 dir = math::normalize(ready->transform().position() - laser->position());
            // World rotation is camera times controller, so the camera's inverse is applied first;
            // for a unit quaternion the conjugate is that inverse.
            hs.orientation = math::conjugate(camera->rotation()) * math::lookRotation(dir, Vec3::up());
            // Compared before aimed is updated. A newly ready ring counts 0, 1, 2, so the pull
            // comes on its third frame in a row, and only once.
            aimedFrames = ready == aimed ? aimedFrames + 1 : 0;
            aimed = ready;
            if (aimedFrames == 2) {
                hs.buttons = HeadsetButton::PrimaryIndexTrigger;
                // Read before the frame runs, since catching the orb may change what the ring
                // reports.
                pressedOrb = ready->lastEntered();
                ++presses;
            }
        } else {
            hs.orientation = math::euler(-30, 0, 0); // up at the sky: nothing to point at
            aimed = nullptr;
        }
        w.frame();
        // A pull with no orb recorded is neither scored nor missed, yet it stays in presses and
        // fails the equality below.
        if (hs.buttons && pressedOrb) {
            if (!pressedOrb->isActive() && !aimed->ready()) ++scored;
            else ++missed;
            pressedOrb = nullptr;
        }
    }
    // Without this, a run with no pulls would pass the next check as 0 == 0.
    EXPECT_GT(presses, 2) << "orbs reached the rings";
    EXPECT_EQ(scored, presses) << "every pull over a ready ring caught its orb (" << missed << " missed)";
    EXPECT_EQ(w.log.count(LogLevel::Error), 0) << w.log.joined();
}
