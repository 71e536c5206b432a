// The listener's controls (keys through the scripted input, as the desktop delivers
// them) and the song title shown ahead of the head.
#include <gtest/gtest.h>

#include "app/player/PlayerControls.h"
#include "host/audio/AudioClip.h"
#include "host/audio/AudioSubsystem.h"
#include "host/audio/NowPlaying.h"
#include "host/input/Headset.h"
#include "host/platform/scripted/ScriptedInput.h"
#include "host/render/Camera.h"
#include "host/ui/Canvas.h"
#include "host/ui/Text.h"
#include "tests/host/TestWorld.h"

namespace {
// Adds a press of the key at `frame` and its release one frame later: frame 2 with "-" gives
// {"frame":2,"keys":["-"]},{"frame":3,"keys":[]}. The comma is left out only while the script is
// no longer than "[", so the caller must begin with that bracket and add the closing one after the
// last tap.
void tapAt(std::string& script, int frame, const char* key) {
    script += std::string(script.size() > 1 ? "," : "") + "{\"frame\":" + std::to_string(frame) + ",\"keys\":[\"" +
              key + "\"]},{\"frame\":" + std::to_string(frame + 1) + ",\"keys\":[]}";
}
} // namespace

TEST(PlayerControls, KeysStepTheVolumeMutePauseAndRecenter) {
    coretest::TestWorld w;
    w.withAudio();
    std::string script = "[";
    tapAt(script, 2, "-");
    tapAt(script, 4, "-");
    tapAt(script, 6, "=");
    tapAt(script, 8, "m");
    tapAt(script, 10, "m");
    tapAt(script, 12, "p");
    tapAt(script, 14, "p");
    tapAt(script, 16, "r");
    script += "]";
    auto s = InputScript::parse(script, "controls");
    ASSERT_TRUE(s) << s.error().message();
    w.engine.addSubsystem(std::make_unique<ScriptedInput>(std::move(*s)));
    w.engine.addSubsystem(std::make_unique<PlayerControls>());
    int recentered = 0;
    // The handler is set through a static call, not on this world, and captures a local by
    // reference, so it is taken out again below before the counter goes out of scope.
    Headset::setRecenterHandler([&] { ++recentered; });
    w.start();
    AudioEngine& a = w.engine.subsystem<AudioSubsystem>()->engine();
    // Time only runs forwards, so frames must be asked for in rising order. Each stop lies past
    // the tap it checks, such as at(3) for the key pressed at frame 2.
    auto at = [&](int frame) {
        while (static_cast<int>(Time::frameCount()) < frame) w.frame();
    };
    at(3);
    EXPECT_FLOAT_EQ(a.volume(), 0.9f);
    at(5);
    EXPECT_FLOAT_EQ(a.volume(), 0.8f);
    at(7);
    EXPECT_FLOAT_EQ(a.volume(), 0.9f);
    EXPECT_FLOAT_EQ(a.mixer().masterGain(), 0.9f);
    at(9);
    // Muting takes the mixer's gain to 0, and the second press must bring back the 0.9 set before
    // it, not full volume.
    EXPECT_TRUE(a.muted());
    EXPECT_FLOAT_EQ(a.mixer().masterGain(), 0.0f);
    at(11);
    EXPECT_FALSE(a.muted());
    EXPECT_FLOAT_EQ(a.mixer().masterGain(), 0.9f);
    at(13);
    EXPECT_TRUE(a.listenerPaused());
    EXPECT_FALSE(a.outputPaused()) << "the listener's pause is not the headset's focus pause";
    at(15);
    EXPECT_FALSE(a.listenerPaused());
    at(18);
    EXPECT_EQ(recentered, 1);
    Headset::setRecenterHandler({});
    EXPECT_EQ(w.log.count("volume 90%"), 2);
    EXPECT_EQ(w.log.count("volume 80%"), 1);
    EXPECT_EQ(w.log.count("sound muted"), 1);
    EXPECT_EQ(w.log.count("paused"), 1);
    EXPECT_EQ(w.log.count("view recentered"), 1);
}

TEST(PlayerControls, TheTitleHangsAheadOfTheHeadThenGoes) {
    coretest::TestWorld w;
    w.engine.addSubsystem(std::make_unique<PlayerControls>());
    SceneObject* cam = w.object("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    // The head at (1, 1.5, 0) looking along +x.
    cam->transform().setPositionAndRotation({1, 1.5f, 0}, math::euler(0, 90, 0));
    w.start();
    w.frame();
    NowPlaying::announce("Some Artist - Some Song");
    w.frame();
    SceneObject* t = w.engine.scene()->find("Song Title");
    ASSERT_NE(t, nullptr);
    Canvas* c = t->getComponent<Canvas>();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isWorldSpace());
    Text* text = t->getComponentInChildren<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Some Artist - Some Song");
    Vec3 p = t->transform().position();
    EXPECT_NEAR(p.x, 1 + PlayerControls::kTitleDistance, 0.05f) << "not ahead of where the head looks";
    EXPECT_NEAR(p.z, 0, 0.05f);
    EXPECT_LT(p.y, 1.5f);
    // The panel's forward points the same way as the head looks, along +x, not back at it; 0.99
    // allows about 8 degrees of error.
    EXPECT_GT(math::dot(t->transform().forward(), Vec3{1, 0, 0}), 0.99f) << "the panel does not face the head";
    EXPECT_TRUE(w.log.contains("now playing: Some Artist - Some Song"));
    // Shown in full, faded over the last second, then gone.
    w.frames(static_cast<int>((PlayerControls::kTitleSeconds - 0.5) * 60) - 1);
    // One frame had already run since the announcement, hence the one taken off above. This is
    // half a second before the end, midway through the fade, where alpha is near 0.5.
    ASSERT_NE(w.engine.scene()->find("Song Title"), nullptr);
    EXPECT_LT(text->color.a, 0.6f);
    EXPECT_GT(text->color.a, 0.4f);
    // At 60 frames a second, 40 frames are about 0.67 s, more than the half second that was left.
    w.frames(40);
    EXPECT_EQ(w.engine.scene()->find("Song Title"), nullptr);
}

TEST(SongTitle, FromTheTagsElseTheFileName) {
    LogCapture quiet;
    auto tagged = AudioClip::load(std::string(BS_APP_TEST_DATA) + "/tagged.flac");
    ASSERT_FALSE(tagged->empty());
    EXPECT_EQ(tagged->title(), "The Testers - Night Drive");
    // The name still comes from the file, so the tags change only the title.
    EXPECT_EQ(tagged->name(), "tagged");
    auto plain = AudioClip::load(std::string(BS_APP_TEST_DATA) + "/untagged_song.flac");
    ASSERT_FALSE(plain->empty());
    EXPECT_EQ(plain->title(), "untagged_song");
    // A missing file gives an empty title, not a failure.
    EXPECT_EQ(readTitleTag(std::string(BS_APP_TEST_DATA) + "/no_such_file.flac"), "");
}
