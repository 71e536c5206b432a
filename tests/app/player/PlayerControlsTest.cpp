// The listener's controls (keys through the scripted input, as the desktop delivers
// them) and the song title shown ahead of the head.
#include <gtest/gtest.h>

#include "app/player/PlayerControls.h"
#include "host/audio/AudioClip.h"
#include "host/audio/AudioSubsystem.h"
#include "host/audio/NowPlaying.h"
#include "host/core/Asset.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Selectable.h"
#include "host/ui/UiRect.h"
#include "host/ui/UiSubsystem.h"
#include "app/player/AllComponents.h"
#include "host/input/Headset.h"
#include "host/platform/scripted/ScriptedInput.h"
#include "host/render/Camera.h"
#include "host/ui/Canvas.h"
#include "host/ui/Font.h"
#include "host/ui/Text.h"
#include "tests/host/TestWorld.h"

namespace {
// Appends a press of `key` at `frame` and a release, an empty key list, one frame later. The
// caller opens the script with "[" and closes it with "]": a comma goes in front only once the
// script is longer than that bracket. Tapping "-" at 2 adds
// {"frame":2,"keys":["-"]},{"frame":3,"keys":[]}. The key is pasted in unescaped, so a quote or
// backslash would need escaping by the caller.
void tapAt(std::string& script, int frame, const char* key) {
    script += std::string(script.size() > 1 ? "," : "") + "{\"frame\":" + std::to_string(frame) + ",\"keys\":[\"" +
              key + "\"]},{\"frame\":" + std::to_string(frame + 1) + ",\"keys\":[]}";
}
} // namespace

// The taps sit on even frames and the checks on the odd frames between them, so each check sees
// the effect of exactly one more key. Releases fall on the odd frames, which keeps the two taps of
// one key in a row as two separate presses.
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
    // The handler is shared by the whole process and refers to the local counter, so it has to be
    // cleared before this test returns.
    Headset::setRecenterHandler([&] { ++recentered; });
    w.start();
    AudioEngine& a = w.engine.subsystem<AudioSubsystem>()->engine();
    // Runs the world forward until the frame count reaches `frame`, and does nothing if it is
    // already there. Time cannot go back, so the checks have to be made in ascending order.
    auto at = [&](int frame) {
        while (static_cast<int>(Time::frameCount()) < frame) w.frame();
    };
    at(3);
    EXPECT_FLOAT_EQ(a.volume(), 0.9f);
    at(5);
    EXPECT_FLOAT_EQ(a.volume(), 0.8f);
    at(7);
    EXPECT_FLOAT_EQ(a.volume(), 0.9f);
    // The mixer's gain has to follow the volume, or the key would change a number and not the
    // sound.
    EXPECT_FLOAT_EQ(a.mixer().masterGain(), 0.9f);
    at(9);
    EXPECT_TRUE(a.muted());
    EXPECT_FLOAT_EQ(a.mixer().masterGain(), 0.0f);
    at(11);
    EXPECT_FALSE(a.muted());
    // Muting takes the gain to 0 but must leave the chosen volume alone: 0.9 comes back here
    // without another volume key.
    EXPECT_FLOAT_EQ(a.mixer().masterGain(), 0.9f);
    at(13);
    EXPECT_TRUE(a.listenerPaused());
    EXPECT_FALSE(a.outputPaused()) << "the listener's pause is not the headset's focus pause";
    at(15);
    EXPECT_FALSE(a.listenerPaused());
    at(18);
    EXPECT_EQ(recentered, 1);
    // Without this a later recentering would write to a counter that no longer exists. The checks
    // since the handler was set are all EXPECTs, which carry on after a failure, so this line is
    // still reached.
    Headset::setRecenterHandler({});
    // Counts match parts of log lines. 90% is passed twice, going down at frame 2 and up again at
    // frame 6, and 80% once at frame 4. The single counts below also mean that unmuting and
    // resuming must not log the words used for muting and pausing.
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
    // A yaw of 90 degrees turns the forward axis from +z to +x, so the title's distance adds to
    // the head's x of 1 and leaves z at 0.
    Vec3 p = t->transform().position();
    EXPECT_NEAR(p.x, 1 + PlayerControls::kTitleDistance, 0.05f) << "not ahead of where the head looks";
    EXPECT_NEAR(p.z, 0, 0.05f);
    EXPECT_GT(p.y, 1.5f) << "above the line of sight, where menus are not";
    EXPECT_GT(math::dot(t->transform().forward(), Vec3{1, 0, 0}), 0.99f) << "the panel does not face the head";
    EXPECT_TRUE(w.log.contains("now playing: Some Artist - Some Song"));
    // Shown in full, faded over the last second, then gone.
    w.frames(static_cast<int>((PlayerControls::kTitleSeconds - 0.5) * 60) - 1);
    // Half a second is left at 60 frames a second; the frame run right after the announcement
    // accounts for the one subtracted. Halfway through a one-second fade alpha is near 0.5, hence
    // the bounds 0.4 and 0.6. The title is looked up first because `text` belongs to it and may be
    // read only while it exists.
    ASSERT_NE(w.engine.scene()->find("Song Title"), nullptr);
    EXPECT_LT(text->color.a, 0.6f);
    EXPECT_GT(text->color.a, 0.4f);
    // 40 frames are two thirds of a second, more than the half second that was left.
    w.frames(40);
    EXPECT_EQ(w.engine.scene()->find("Song Title"), nullptr);
}

namespace {
// Where a world-space UI rectangle lies as seen from `eye`: its yaw and pitch spans in
// degrees (yaw to the right, pitch up), from its four corners.
struct Span {
    // The ends start inverted so that the first corner sets both of them through min and max. A
    // span with no corner added overlaps nothing.
    float yaw0 = 1e9f, yaw1 = -1e9f, pitch0 = 1e9f, pitch1 = -1e9f;
    // Two spans overlap only if they do so in yaw and in pitch. The comparisons are strict, so
    // spans that merely share an edge, such as pitches 0..10 and 10..20, do not count.
    bool overlaps(const Span& o) const {
        return yaw0 < o.yaw1 && o.yaw0 < yaw1 && pitch0 < o.pitch1 && o.pitch0 < pitch1;
    }
};
// Angles are in world axes, with yaw 0 along +z and 90 along +x, and ignore how the head is
// turned; spans are comparable when taken from the same eye. A corner at (1, 1, 1) from the eye
// has yaw 45 and pitch about 35. The rectangle must not straddle the -z direction, where yaw jumps
// from 180 to -180 and the span would take in nearly the full circle.
Span seenFrom(Vec3 eye, const Transform& canvas, const Rect& r) {
    Span s;
    for (Vec2 c : {r.min(), r.max(), Vec2{r.x, r.y + r.height}, Vec2{r.x + r.width, r.y}}) {
        Vec3 d = canvas.transformPoint({c.x, c.y, 0}) - eye;
        float yaw = std::atan2(d.x, d.z) * math::RAD2DEG;
        float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * math::RAD2DEG;
        s.yaw0 = std::min(s.yaw0, yaw), s.yaw1 = std::max(s.yaw1, yaw);
        s.pitch0 = std::min(s.pitch0, pitch), s.pitch1 = std::max(s.pitch1, pitch);
    }
    return s;
}
} // namespace

TEST(PlayerControls, TheTitleDoesNotCoverTheHomeMenu) {
    // The shipped home scene with its menu ahead: while the title shows, none of the
    // menu's buttons lies behind it as the head sees them.
    registerAllComponents();
    Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content", std::string(BS_BINARY_DIR) + "/content/generated"});
    auto home = scenefile::load(Assets::resolve("scenes/home.json"));
    ASSERT_TRUE(home) << home.error().message();
    coretest::TestWorld w;
    w.engine.addSubsystem(std::make_unique<PlayerControls>());
    w.start(std::move(home.value()));
    w.frames(2);
    NowPlaying::announce("Some Artist - A Rather Long Song Title (Extended Mix)");
    w.frames(2);
    Scene& scene = *w.engine.scene();
    // Rectangles are read directly below, so the layout is brought up to date first, with the
    // title included.
    UiSubsystem::layout(scene);
    SceneObject* title = scene.find("Song Title");
    ASSERT_NE(title, nullptr);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    const Vec3 eye = cam->transform().position();
    const Span band = seenFrom(eye, title->transform(), title->getComponentInChildren<UiRect>()->rect());
    std::vector<Button*> buttons = scene.findAll<Button>(true);
    // With no buttons found the loop would check nothing and the test would pass.
    ASSERT_GE(buttons.size(), 8u) << "the home menu's buttons";
    for (Button* b : buttons) {
        auto* r = b->object().getComponent<UiRect>();
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->canvas(), nullptr);
        const Span button = seenFrom(eye, r->canvas()->transform(), r->rect());
        EXPECT_GT(button.pitch1 - button.pitch0, 1.0f) << "the layout has run";
        EXPECT_FALSE(band.overlaps(button)) << "the title covers " << b->object().name() << " (pitch "
                                            << button.pitch0 << ".." << button.pitch1 << " vs "
                                            << band.pitch0 << ".." << band.pitch1 << ")";
    }
}

// The tagged file shows that the title and the name are separate: the title comes from the tags
// while the name stays the file's, without its extension. Reading the tag of a file that does not
// exist gives an empty string, not a failure.
TEST(SongTitle, FromTheTagsElseTheFileName) {
    LogCapture quiet;
    auto tagged = AudioClip::load(std::string(BS_APP_TEST_DATA) + "/tagged.flac");
    ASSERT_FALSE(tagged->empty());
    EXPECT_EQ(tagged->title(), "The Testers - Night Drive");
    EXPECT_EQ(tagged->name(), "tagged");
    auto plain = AudioClip::load(std::string(BS_APP_TEST_DATA) + "/untagged_song.flac");
    ASSERT_FALSE(plain->empty());
    EXPECT_EQ(plain->title(), "untagged_song");
    EXPECT_EQ(readTitleTag(std::string(BS_APP_TEST_DATA) + "/no_such_file.flac"), "");
}

// However long the title, it stays inside its band: a short one in the full size on one
// line, a longer one in a smaller font, a very long one on more lines in a taller band.
TEST(PlayerControls, ALongTitleShrinksAndWrapsInsideItsBand) {
    // `fullSize` tells whether the font must keep exactly the standard title size; the line counts
    // are inclusive bounds.
    struct Case {
        const char* title;
        bool fullSize;
        size_t minLines, maxLines;
    } cases[] = {
        {"Night Drive", true, 1, 1},
        {"The Testers - A Title Somewhat Longer Than One Line", false, 1, 1},
        {"The Extremely Long Title Of A Progressive Rock Suite In Seven Movements Part Four The Return Of "
         "The Giant Hogweed (Live Remaster 2011)",
         false, 2, 4},
    };
    // Each case gets a world of its own, so the lookup by name cannot find the title of the case
    // before.
    for (const Case& k : cases) {
        coretest::TestWorld w;
        w.engine.addSubsystem(std::make_unique<PlayerControls>());
        w.start();
        w.frame();
        NowPlaying::announce(k.title);
        w.frame();
        SceneObject* t = w.engine.scene()->find("Song Title");
        ASSERT_NE(t, nullptr) << k.title;
        Canvas* c = t->getComponent<Canvas>();
        Text* text = t->getComponentInChildren<Text>();
        ASSERT_TRUE(c && text) << k.title;
        auto* textRect = text->object().getComponent<UiRect>();
        // The band starts at the origin in the canvas's own units, and the text's rectangle is
        // computed inside it, so their edges can be compared directly.
        const Rect band{0, 0, c->worldSize.x, c->worldSize.y};
        const Rect inner = textRect->computeRect(band);
        EXPECT_GE(inner.x, band.x) << k.title << ": the text is wider than its band";
        EXPECT_LE(inner.max().x, band.max().x) << k.title;
        const auto& font = text->resolvedFont();
        ASSERT_TRUE(font && font->valid());
        const std::vector<std::string> lines = text->layoutLines(inner.width);
        EXPECT_GE(lines.size(), k.minLines) << k.title;
        EXPECT_LE(lines.size(), k.maxLines) << k.title;
        for (const std::string& l : lines)
            EXPECT_LE(font->measure(l, text->fontSize), inner.width) << k.title << ": \"" << l << "\"";
        // The font's line height holds for its baked size, so it is scaled to the size in use: a
        // height of 40 baked at 32 becomes 20 at size 16 with a spacing of 1.
        const float lineH = font->lineHeight() * text->fontSize / font->bakedSize() * text->lineSpacing;
        EXPECT_LE(lineH * static_cast<float>(lines.size()), inner.height + 1) << k.title << ": lines below the band";
        EXPECT_EQ(text->fontSize == PlayerControls::kTitleFontSize, k.fullSize) << k.title << ": " << text->fontSize;
        EXPECT_GE(text->fontSize, PlayerControls::kTitleMinFontSize) << k.title;
    }
}

// A pause holds the song it was pressed in: when the next song starts (a new scene, or
// the next song asked for) it is heard, not silent; a song announced unpaused stays so.
TEST(PlayerControls, TheNextSongEndsAPause) {
    coretest::TestWorld w;
    w.withAudio();
    std::string script = "[";
    tapAt(script, 2, "p");
    script += "]";
    auto s = InputScript::parse(script, "controls");
    ASSERT_TRUE(s) << s.error().message();
    w.engine.addSubsystem(std::make_unique<ScriptedInput>(std::move(*s)));
    w.engine.addSubsystem(std::make_unique<PlayerControls>());
    w.start();
    AudioEngine& a = w.engine.subsystem<AudioSubsystem>()->engine();
    // Announced before the key at frame 2 is handled, so the pause belongs to this song and the
    // second announcement is a real change of song.
    NowPlaying::announce("First Song");
    while (Time::frameCount() < 5) w.frame();
    ASSERT_TRUE(a.listenerPaused());
    w.frames(30);
    EXPECT_TRUE(a.listenerPaused()) << "the pause lasts while the song is the same";
    NowPlaying::announce("Second Song");
    w.frame();
    EXPECT_FALSE(a.listenerPaused()) << "the next song starts silent";
    // "playing" on its own line, apart from the "now playing: ..." ones.
    auto resumed = [&] { return w.log.count("playing") - w.log.count("now playing"); };
    // "now playing" lines contain "playing" too, so they are subtracted: two announcements and one
    // resume give 3 - 2 = 1. After the third song it is 4 - 3, still 1.
    EXPECT_EQ(resumed(), 1);
    NowPlaying::announce("Third Song");
    w.frame();
    EXPECT_FALSE(a.listenerPaused());
    EXPECT_EQ(resumed(), 1) << "a song that starts unpaused logs nothing more";
}
