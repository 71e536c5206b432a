// The small scene helpers: the frame-rate keeper, the show/hide cues and the sprite flip.
#include <gtest/gtest.h>

#include "flow/AliensHideShow.h"
#include "flow/SpriteFlip.h"
#include "flow/targetframerate.h"
#include "host/render/Material.h"
#include "tests/flow/FlowTestWorld.h"

using flowtest::World;

// The component has two duties with different timing. The sync interval starts at 1, so the 0 read
// later must come from the component, while the frame rate is changed behind its back to show that
// it is set again on a later frame and not just once at the start.
TEST(targetframerate, UntiesFramesFromTheDisplayAndRestoresSixty) {
    World w;
    w.object("Rate")->addComponent<targetframerate>();
    Time::setDisplaySyncInterval(1);
    w.start();
    w.frame();
    EXPECT_EQ(Time::displaySyncInterval(), 0);
    EXPECT_EQ(Time::targetFrameRate(), 60);
    Time::setTargetFrameRate(30); // something else changes it
    w.frame();
    EXPECT_EQ(Time::targetFrameRate(), 60) << "restored in the next frame";
}

TEST(AliensHideShow, ShowsAndHidesEachObjectOnCue) {
    World w;
    SceneObject* a1 = w.object("Aliens1");
    SceneObject* a2 = w.object("Aliens2");
    auto* cue = w.object("Cues")->addComponent<AliensHideShow>();
    cue->Aliens1 = a1;
    cue->Aliens2 = a2;
    w.start();
    struct Step {
        const char* method;
        bool a1, a2;
    };
    // The rows build on each other from both objects shown. Each call changes one object, and
    // checking both flags catches a cue that touches the wrong one.
    const Step steps[] = {{"HideAliens1", false, true},
                          {"HideAliens2", false, false},
                          {"ShowAliens2", false, true},
                          {"ShowAliens1", true, true}};
    for (const Step& s : steps) {
        const MethodInfo* m = cue->type().findMethod(s.method);
        ASSERT_NE(m, nullptr) << s.method;
        // The cue methods take no argument, so an empty one is passed.
        m->callConst(cue, ConstArg{});
        EXPECT_EQ(a1->isActive(), s.a1) << s.method;
        EXPECT_EQ(a2->isActive(), s.a2) << s.method;
    }
}

TEST(AliensHideShow, UnsetObjectIsReportedOnceAndTheOtherStillWorks) {
    World w;
    SceneObject* a2 = w.object("Aliens2");
    auto* cue = w.object("Cues")->addComponent<AliensHideShow>();
    cue->Aliens2 = a2;
    w.start();
    cue->HideAliens1();
    // A second call on the same unset object must not log again, hence the single error line
    // expected below.
    cue->ShowAliens1();
    cue->HideAliens2();
    EXPECT_FALSE(a2->isActive());
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    EXPECT_TRUE(w.log.contains("Aliens1"));
}

namespace {
// Two renderers share one material, but only the first has a SpriteFlip beside it. This separates
// the two effects of a flip: flipX belongs to one renderer, while the material's _Flip value is
// seen by both. The constructor also runs the first frame, so the tests begin after the
// component's first-frame work.
struct FlipScene {
    World w;
    SpriteRenderer* a = nullptr;
    SpriteRenderer* b = nullptr; // another sprite sharing the material
    SpriteFlip* flip = nullptr;
    std::shared_ptr<Material> shared = Material::create("Sprite", "shared sprite");
    FlipScene() {
        SceneObject* o = w.object("Sprite");
        a = o->addComponent<SpriteRenderer>();
        a->setSharedMaterial(shared);
        flip = o->addComponent<SpriteFlip>();
        b = w.object("Other")->addComponent<SpriteRenderer>();
        b->setSharedMaterial(shared);
        w.start();
        w.frame();
    }
    // Holds the keys for one frame. The release is only noted here and reaches the input state
    // with the poll of the next frame.
    void press(std::initializer_list<Key> keys) {
        for (Key k : keys) w.holdKey(k, true);
        w.frame();
        for (Key k : keys) w.holdKey(k, false);
    }
};
} // namespace

TEST(SpriteFlip, KeysFlipTheSpriteAndTheSharedMaterial) {
    FlipScene s;
    struct Row {
        std::initializer_list<Key> keys;
        bool flipped;
        int flipProp;
    };
    // State carries over from row to row. A flipped sprite goes with _Flip at -1 and an unflipped
    // one with 1.
    const Row rows[] = {
        {{Key::G}, true, -1},
        {{Key::F}, false, 1},
        {{Key::G}, true, -1},
        {{Key::G, Key::F}, false, 1}, // both in one frame: unflipped
    };
    for (const Row& r : rows) {
        s.press(r.keys);
        EXPECT_EQ(s.flip->flippedX, r.flipped);
        EXPECT_EQ(s.a->flipX, r.flipped);
        EXPECT_EQ(s.shared->getInt("_Flip"), r.flipProp);
        EXPECT_FALSE(s.b->flipX) << "the other renderer keeps its own flag";
        EXPECT_EQ(s.b->sharedMaterial()->getInt("_Flip"), r.flipProp) << "but shares the material";
    }
    EXPECT_EQ(s.w.log.count(LogLevel::Error), 0);
}

TEST(SpriteFlip, HeldKeyFlipsOnlyOnTheFrameItWentDown) {
    FlipScene s;
    s.w.holdKey(Key::G, true);
    s.w.frame();
    EXPECT_TRUE(s.flip->flippedX);
    // Turned back by hand while G stays held: a component that read the held state instead of the
    // key going down would flip it again in the next frame.
    s.flip->flip(false);
    s.w.frames(5); // still held: no new "down"
    EXPECT_FALSE(s.flip->flippedX);
}

TEST(SpriteFlip, MissingRendererIsReportedOnFirstFrameAndEveryAttempt) {
    World w;
    auto* flip = w.object("Bare")->addComponent<SpriteFlip>();
    w.start();
    w.frame();
    // The first frame already looks for the renderer and reports that it is missing; the key press
    // below tries again and adds the second line.
    EXPECT_EQ(w.log.count(SpriteFlip::kNoRendererText), 1);
    w.holdKey(Key::G, true);
    w.frame();
    EXPECT_EQ(w.log.count(SpriteFlip::kNoRendererText), 2);
    // A failed attempt must not record a flip that no renderer shows.
    EXPECT_FALSE(flip->flippedX);
}

TEST(SpriteFlip, FindsARendererAddedAfterTheFirstFrame) {
    World w;
    SceneObject* o = w.object("Late");
    auto* flip = o->addComponent<SpriteFlip>();
    w.start();
    // This frame runs without a renderer, so the lookup made then finds nothing and flip() has to
    // look again.
    w.frame();
    auto* sr = o->addComponent<SpriteRenderer>();
    flip->flip(true);
    EXPECT_TRUE(sr->flipX);
    // The test gives the renderer no material of its own, so this also needs one to be there after
    // the flip.
    EXPECT_EQ(sr->sharedMaterial()->getInt("_Flip"), -1);
}
