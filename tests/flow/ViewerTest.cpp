// The desktop viewer's components: the flying camera, the sun with its night lights,
// the help text and the keys bound to actions.
#include <gtest/gtest.h>

#include "../host/TestWorld.h"
#include "flow/CameraScript.h"
#include "flow/GameControl.h"
#include "flow/KeyActions.h"
#include "flow/RotateLight.h"
#include "flow/ToggleText.h"
#include "host/render/Light.h"
#include "host/render/MeshRenderer.h"
#include "host/ui/Text.h"

// Steps the viewer's components one by one in a small test world and checks what they leave
// behind: the camera's pose, the lamps and their material, the help text, the log and the quit
// request. Each test adds and sets up its components before start(), because the frames stepped
// afterwards are what the expectations count. The world's argument is its frames per second, so 50
// frames at 50 make one second. Key presses go through the shared Input state, while the camera's
// button handlers are called directly. Components that lack what they need are expected to log
// that once and then complain on every frame.
TEST(CameraScript, EachMoveOverFiftyStepsAndTheStartRollIsDropped) {
    // 50 physics steps of 0.02 s: one second of each operation.
    struct Case {
        void (CameraScript::*op)();
        Vec3 position;
        float yaw;
    };
    const Case cases[] = {{&CameraScript::OnBtnForwDown, {0, 0, 2}, 0},
                          {&CameraScript::OnBtnBackDown, {0, 0, -2}, 0},
                          {&CameraScript::OnBtnLeftDown, {0, 0, 0}, -100},
                          {&CameraScript::OnBtnRightDown, {0, 0, 0}, 100}};
    // A new world for each case, so every move starts from the origin with no yaw left over from
    // the one before.
    for (const Case& c : cases) {
        coretest::TestWorld w(50);
        CameraScript* cam = w.add<CameraScript>("Camera");
        cam->transform().setEulerAngles({0, 0, 30}); // rolled
        w.start();
        w.frame();
        EXPECT_NEAR(cam->transform().eulerAngles().z, 0, 1e-3) << "roll dropped";
        // The baseline is read after the first frame, once the roll is gone, and before the
        // operation starts.
        Vec3 p0 = cam->transform().position();
        (cam->*c.op)();
        w.frames(50);
        cam->BtnStop();
        w.frames(10); // stopped: nothing moves
        Vec3 d = cam->transform().position() - p0;
        // One step at 2 units per second covers 0.04, so the tolerance forgives a single step more
        // or less.
        EXPECT_NEAR(math::distance(d, c.position), 0, 0.05f);
        float yaw = cam->transform().eulerAngles().y;
        // A left turn of 100 degrees reads back as 260; subtracting 360 gives the signed -100 of
        // the table.
        if (yaw > 180) yaw -= 360;
        // At 100 degrees per second a step turns 2 degrees, so 2.1 again allows for one step.
        EXPECT_NEAR(yaw, c.yaw, 2.1f);
    }
}

TEST(CameraScript, ForwardFollowsTheTurnedView) {
    coretest::TestWorld w(50);
    CameraScript* cam = w.add<CameraScript>("Camera");
    cam->speed = 4;
    cam->transform().setEulerAngles({0, 90, 0});
    w.start();
    w.frame();
    cam->OnBtnForwDown();
    // 25 steps of 0.02 s at speed 4 give 2 units. With the yaw at 90 they must all go to X, while
    // movement along the world's Z would show up in the second check.
    w.frames(25); // half a second at 4 units per second, facing +X
    EXPECT_NEAR(cam->transform().position().x, 2, 0.1f);
    EXPECT_NEAR(cam->transform().position().z, 0, 1e-3);
}

namespace {
// A sun with two night lamps. One hangs under a post whose material should glow with it, the other
// stands alone, which covers switching a lamp that has no parent to light up.
struct SunWorld : coretest::TestWorld {
    RotateLight* sun;
    SceneObject* lampPost;
    SceneObject* lamp;
    SceneObject* bare;
    std::shared_ptr<Material> glass;
    explicit SunWorld(float startX) : coretest::TestWorld(60) {
        SceneObject* s = object("Sun");
        s->addComponent<Light>();
        sun = s->addComponent<RotateLight>();
        s->transform().setEulerAngles({startX, 0, 0});
        lampPost = object("Lamp Post");
        auto* mr = lampPost->addComponent<MeshRenderer>();
        glass = Material::create("Lit");
        // Shared rather than copied, so the test can read the emission through its own `glass`
        // pointer.
        mr->setSharedMaterial(glass);
        lamp = object("Lamp", lampPost);
        lamp->addComponent<Light>();
        bare = object("Bare Lamp"); // no parent: still switched
        // The empty slot sits between the two lamps: if the walk stopped there, the bare lamp
        // would never be switched.
        sun->m_NightLights = {lamp, nullptr, bare};
    }
};
} // namespace

TEST(RotateLight, NightLightsGoOnAtTwentyTwoAndOffAtSixSkippingEmptySlots) {
    // Fast sun: 30 degrees per second, one day in 12 s. Start just after noon (pointing
    // down: x = 90), so the hour runs 12 .. 24 and then 0 .. 12.
    SunWorld w(85);
    // At this speed a day of 24 hours takes 720 frames, so one frame moves the clock by a
    // thirtieth of an hour. The hour read on the frame of a switch is therefore well within the
    // one-hour windows checked below.
    w.sun->rotateSpeed = 30;
    w.start();
    w.frame();
    EXPECT_FALSE(w.lamp->isActive());
    EXPECT_FALSE(w.bare->isActive());
    bool sawOn = false, offAgain = false;
    float onHour = -1, offHour = -1;
    // One full day at most. From noon, lights off at six comes 18 hours later, about 9 of the 12
    // seconds, so the loop normally ends early through offAgain.
    for (int i = 0; i < 60 * 12 && !offAgain; ++i) {
        w.frame();
        if (!sawOn && w.sun->nightLightsOn()) {
            sawOn = true;
            onHour = w.sun->hour();
            EXPECT_TRUE(w.lamp->isActive());
            EXPECT_TRUE(w.bare->isActive());
            EXPECT_EQ(w.glass->getColor("_Emission"), Color::white());
        }
        if (sawOn && !w.sun->nightLightsOn()) {
            offAgain = true;
            offHour = w.sun->hour();
        }
    }
    // Stops here if a switch never came, since the hours would still be -1 and the later checks
    // would only add noise.
    ASSERT_TRUE(sawOn);
    ASSERT_TRUE(offAgain);
    EXPECT_GE(onHour, 22);
    EXPECT_LT(onHour, 23);
    EXPECT_GE(offHour, 6);
    EXPECT_LT(offHour, 7);
    EXPECT_FALSE(w.lamp->isActive());
    EXPECT_FALSE(w.bare->isActive());
    EXPECT_EQ(w.glass->getColor("_Emission"), Color::black());
    EXPECT_EQ(w.log.count("error"), 0);
}

TEST(RotateLight, EqualOnAndOffHoursSwitchNothingAndAMissingLightIsReported) {
    {
        SunWorld w(85);
        w.sun->rotateSpeed = 30;
        // The same hour as the one the lights go on at, which leaves an empty interval: they must
        // stay off through the whole day.
        w.sun->timeToLightsOff = 22;
        w.start();
        for (int i = 0; i < 60 * 12; ++i) {
            w.frame();
            ASSERT_FALSE(w.sun->nightLightsOn());
        }
    }
    coretest::TestWorld v;
    // With no Light beside it, the missing component is reported once at the start, and then each
    // of the three frames logs that it is not initialized.
    v.add<RotateLight>("No Light");
    v.start();
    v.frames(3);
    EXPECT_EQ(v.log.count("object cannot be null"), 1);
    EXPECT_EQ(v.log.count("component not initialized."), 3);
}

TEST(ToggleText, FOneShowsTheInstructionsAndTwiceGoesBackToTheHint) {
    {
        coretest::TestWorld w;
        SceneObject* o = w.object("Help");
        Text* t = o->addComponent<Text>();
        o->addComponent<ToggleText>();
        w.start();
        w.frame();
        EXPECT_EQ(t->text, "Press F1 to instructions.");
        const char* instructions = "Hold Mouse 0 To move\nW - forward camera relative\nS - backwards camera relative\n"
                                   "A - left camera relative\nD - right camera relative";
        // The first press must bring the instructions and the second the hint. Each press is one
        // frame down and one frame up, because a key that stayed down would not count as pressed
        // again. Reading the text after the release also shows that it stays without holding the
        // key.
        for (const char* want : {instructions, "Press F1 to instructions."}) {
            Input::beginPoll();
            Input::setKey(Key::F1, true);
            w.frame();
            Input::beginPoll();
            Input::setKey(Key::F1, false);
            w.frame();
            EXPECT_EQ(t->text, want);
        }
    }
    coretest::TestWorld v;
    v.add<ToggleText>("No Text");
    v.start();
    v.frames(2);
    // The failed lookup is logged once, the uninitialized state once for each of the two frames.
    EXPECT_EQ(v.log.count("cannot find the Text component"), 1);
    EXPECT_EQ(v.log.count("component not initialized."), 2);
}

TEST(KeyActions, KeyDownAndUpRunTheirActionsAndEscapeQuitsTheViewer) {
    coretest::TestWorld w(50);
    CameraScript* cam = w.add<CameraScript>("Camera");
    KeyActions* k = w.add<KeyActions>("W");
    k->key = "w";
    // The camera is passed as the listener's owner as well as captured.
    k->onKeyDown.addListener([cam] { cam->OnBtnForwDown(); }, cam);
    k->onKeyUp.addListener([cam] { cam->BtnStop(); }, cam);
    w.add<GameControl>("Quit");
    w.start();
    auto poll = [&w](Key k, bool down, int n) {
        for (int i = 0; i < n; ++i) {
            Input::beginPoll();
            Input::setKey(k, down);
            w.frame();
        }
    };
    // 50 frames of 0.02 s at the default 2 units per second make 2 units. The ten frames with the
    // key up would add 0.4 if BtnStop did not run, far beyond the tolerance.
    poll(Key::W, true, 50);
    poll(Key::W, false, 10);
    EXPECT_NEAR(cam->transform().position().z, 2, 0.05f);
    EXPECT_EQ(cam->move(), CameraScript::Move::None);
    EXPECT_FALSE(w.engine.quitRequested());
    Input::setKey(Key::Escape, true);
    w.frame();
    EXPECT_TRUE(w.engine.quitRequested());
}
