// The controller UI module on a world-space canvas: the ray it is given, the trigger and
// the controller's buttons and sticks through the input hub, and the widgets it drives.
#include <gtest/gtest.h>

#include "../host/TestWorld.h"
#include "host/render/Camera.h"
#include "host/ui/Canvas.h"
#include "host/ui/Image.h"
#include "host/ui/InputModule.h"
#include "host/ui/ModalDialog.h"
#include "host/ui/Selectable.h"
#include "host/ui/Slider.h"
#include "host/ui/UiSubsystem.h"
#include "pointers/TactoModule.h"

using TC = TactoConstants;

namespace {

// Writes every UI event that reaches it ("Left.Submit").
class UiProbe : public UiBehaviour {
public:
    coretest::Journal* journal = nullptr;
    uint32_t handledEvents() const override { return UiSubmit | UiCancel; }
    void onSubmit() override { journal->add("probe:" + name() + ".Submit"); }
    void onCancel() override { journal->add("probe:" + name() + ".Cancel"); }
};

// A canvas 4 m x 3 m facing the controller, `z` metres ahead, with the event system,
// the module and a camera; buttons are 1 m x 0.5 m.
struct UiPointerWorld : coretest::TestWorld {
    coretest::Journal journal;
    Canvas* canvas = nullptr;
    EventSystem* events = nullptr;
    TactoModule* module = nullptr;
    float reach = 5;

    explicit UiPointerWorld(float z = 3.01f) {
        withHub();
        Camera::setOutputSize(1280, 720);
        engine.addSubsystem(std::make_unique<UiSubsystem>());
        SceneObject* cam = object("Main Camera");
        cam->setTag("MainCamera");
        cam->addComponent<Camera>();
        SceneObject* c = object("Canvas");
        c->transform().setPosition({0, 0, z});
        c->transform().setLocalScale({0.005f, 0.005f, 0.005f});
        canvas = c->addComponent<Canvas>();
        canvas->renderMode = CanvasRenderMode::WorldSpace;
        canvas->worldSize = {800, 600};
        SceneObject* es = object("EventSystem");
        events = es->addComponent<EventSystem>();
        module = es->addComponent<TactoModule>();
        EventSystem::OnUiEvent.subscribe(this, [this](const std::string& kind, const std::string& path) {
            journal.add(path + "." + kind);
        });
    }
    // An element centred at canvas point `at` (units; 200 units = 1 m).
    SceneObject* element(const std::string& name, Vec2 at, Vec2 size = {200, 100}) {
        SceneObject* o = object(name, &canvas->object());
        UiRect* r = o->addComponent<UiRect>();
        r->anchorMin = r->anchorMax = {0.5f, 0.5f};
        r->anchoredPosition = at;
        r->sizeDelta = size;
        o->addComponent<UiImage>();
        return o;
    }
    Button* button(const std::string& name, Vec2 at) {
        Button* b = element(name, at)->addComponent<Button>();
        b->onClick.addListener([this, name] { journal.add(name + ".onClick"); }, b);
        return b;
    }
    // The ray from the origin towards canvas point `at`, then one frame.
    void aimAt(Vec2 at) {
        Vec3 target = canvas->transform().transformPoint({at.x, at.y, 0});
        module->setUIRay({0, 0, 0}, math::lookRotation(target, Vec3::up()), reach);
        frame();
    }
    void trigger(bool down) { hold(down ? HeadsetButton::PrimaryIndexTrigger : 0); }
    // The journal lines that are not hover or selection bookkeeping.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (auto& l : journal.lines)
            if (l.find("elect") == std::string::npos) out.push_back(l);
        return out;
    }
};

} // namespace

TEST(TactoModule, MakesItsUiCameraOnTheFirstFrameAndTheHubAnswersWithIt) {
    UiPointerWorld w;
    w.start();
    // Before the module's first frame the hub answers with the main camera.
    EXPECT_EQ(TactoHelper::returnUICamera(), Camera::mainIn(w.scene()));
    w.frame();
    Camera* ui = w.module->UICamera.get();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->object().name(), "UI Camera");
    EXPECT_EQ(ui->clearFlags, CameraClear::Nothing);
    EXPECT_EQ(ui->cullingMask, 0);
    EXPECT_FLOAT_EQ(ui->fieldOfView, 5);
    EXPECT_FLOAT_EQ(ui->nearClipPlane, 0.01f);
    EXPECT_EQ(TactoHelper::returnUICamera(), ui);
    // The main camera stays the scene's main camera.
    EXPECT_EQ(Camera::mainIn(w.scene())->object().name(), "Main Camera");
    // Before any ray, the UI camera looks straight ahead (the ray's orientation starts
    // at identity, not at an all-zero quaternion).
    EXPECT_NEAR(math::distance(ui->transform().forward(), Vec3::forward()), 0, 1e-5);
}

TEST(TactoModule, HitPointIsNearClipPlusDistanceAndFartherThanTheReachIsNothing) {
    struct Case {
        float z, reach;
        bool hit;
    };
    for (Case c : {Case{3.01f, 5, true}, Case{6.01f, 5, false}, Case{4.99f, 5, true}}) {
        UiPointerWorld w(c.z);
        w.reach = c.reach;
        w.element("Panel", {0, 0});
        w.start();
        w.frame();
        w.aimAt({0, 0});
        Vec3 h = w.module->getuiHitPosition();
        if (c.hit) {
            EXPECT_NEAR(math::distance(h, Vec3{}), c.z, 1e-3) << c.z;
            EXPECT_EQ(w.module->result.object.get(), w.scene().find("Canvas/Panel")) << c.z;
            EXPECT_EQ(w.journal.only("PointerEnter").size(), 0u) << "an image alone handles nothing";
        } else {
            EXPECT_TRUE(TactoUtilities::equals(h, TC::NOT_VALID)) << c.z;
            EXPECT_EQ(w.module->result.object.get(), nullptr) << c.z;
        }
    }
}

TEST(TactoModule, TriggerPressAndReleaseOverAButtonClicksItOnce) {
    UiPointerWorld w;
    Button* b = w.button("Play", {0, 0});
    w.button("Other", {0, -200});
    w.start();
    w.frame();
    w.aimAt({0, 0});
    EXPECT_TRUE(b->isHighlighted());
    w.trigger(true);
    w.aimAt({0, 0});
    w.aimAt({0, 0}); // the hub raises the press in this frame; the next pass handles it
    EXPECT_TRUE(b->isPressed());
    w.trigger(false);
    w.aimAt({0, 0});
    w.aimAt({0, 0});
    EXPECT_EQ(w.actions(), (std::vector<std::string>{"Canvas/Play.PointerEnter", "Canvas/Play.PointerDown",
                                                     "Canvas/Play.PointerUp", "Canvas/Play.PointerClick",
                                                     "Play.onClick"}));
    // A click selects nothing that stays: the press's selection ends with its pass.
    EXPECT_EQ(w.events->selected(), nullptr);

    // Pressed on one button, released over another: up to the pressed one, no click.
    w.journal.clear();
    w.trigger(true);
    w.aimAt({0, 0});
    w.aimAt({0, 0});
    w.aimAt({0, -200});
    w.trigger(false);
    w.aimAt({0, -200});
    w.aimAt({0, -200});
    auto a = w.actions();
    EXPECT_EQ(w.journal.count("onClick"), 0);
    EXPECT_EQ(w.journal.count("Canvas/Play.PointerUp"), 1);
    EXPECT_EQ(w.journal.count("Canvas/Other.PointerEnter"), 1);
}

TEST(TactoModule, TwoPressesWithinAThirdOfASecondCountAsADoubleClick) {
    for (auto [gapFrames, second] : {std::pair{12, 2}, std::pair{24, 1}}) { // 0.2 s and 0.4 s
        UiPointerWorld w;
        w.button("Play", {0, 0});
        w.start();
        w.frame();
        w.aimAt({0, 0});
        w.trigger(true);
        w.aimAt({0, 0});
        w.trigger(false);
        for (int i = 0; i < gapFrames - 1; ++i) w.aimAt({0, 0});
        w.trigger(true);
        w.aimAt({0, 0});
        w.aimAt({0, 0});
        EXPECT_EQ(w.module->eventData().clickCount, second) << gapFrames;
        w.trigger(false);
        w.frames(2);
    }
}

TEST(TactoModule, SliderFollowsTheRayWhileTheTriggerIsHeld) {
    UiPointerWorld w;
    SceneObject* so = w.element("Volume", {0, 0}, {400, 60});
    Slider* s = so->addComponent<Slider>();
    w.start();
    w.frame();
    w.aimAt({-150, 0}); // a quarter along
    w.trigger(true);
    w.aimAt({-150, 0});
    w.aimAt({-150, 0});
    EXPECT_NEAR(s->value, 0.125f, 0.01f);
    for (float x = -150; x <= 150; x += 25) w.aimAt({x, 0});
    EXPECT_NEAR(s->value, 0.875f, 0.01f);
    EXPECT_EQ(w.journal.count("Canvas/Volume.BeginDrag"), 1);
    EXPECT_GT(w.journal.count("Canvas/Volume.Drag"), 5);
    w.trigger(false);
    w.aimAt({150, 0});
    w.aimAt({150, 0});
    EXPECT_EQ(w.journal.count("Canvas/Volume.PointerUp"), 1);
    EXPECT_FALSE(w.module->eventData().dragging);
    // After the release the ray moves without dragging.
    w.aimAt({-150, 0});
    EXPECT_NEAR(s->value, 0.875f, 0.01f);
}

TEST(TactoModule, HeldTouchpadClickOnASelectedButtonSubmitsAtTheRepeatRate) {
    // Frames held down, per mode: how many submits and when they come.
    struct Case {
        TC::INPUT_MODULE_BUTTON_MODE mode;
        int minSubmits, maxSubmits;
        bool onlyAfterRelease;
    };
    for (Case c : {Case{TC::INPUT_MODULE_BUTTON_MODE::FireAtRepeatRate, 4, 5, false},
                   Case{TC::INPUT_MODULE_BUTTON_MODE::FireOnceAtButtonDown, 1, 1, false},
                   Case{TC::INPUT_MODULE_BUTTON_MODE::FireOnceAtButtonUp, 1, 1, true}}) {
        UiPointerWorld w;
        Button* b = w.button("Play", {0, 0});
        w.events->firstSelected = &b->object();
        w.module->buttonMode = c.mode;
        w.start();
        w.frames(30);
        w.hold(HeadsetButton::PrimaryTouchpad);
        w.touch(true);
        w.frames(60); // one second
        const int held = w.journal.count("onClick");
        w.hold(0);
        w.touch(false);
        w.frames(30);
        const int total = w.journal.count("onClick");
        if (c.onlyAfterRelease) {
            EXPECT_EQ(held, 0);
            EXPECT_EQ(total, 1);
        } else {
            EXPECT_GE(held, c.minSubmits) << static_cast<int>(c.mode);
            EXPECT_LE(held, c.maxSubmits) << static_cast<int>(c.mode);
            EXPECT_EQ(total, held) << "nothing after the release";
        }
        EXPECT_EQ(w.events->selected(), &b->object()) << "the selection stands";
    }
}

TEST(TactoModule, BackCancelsAndTheDpadWalksTheSelectionInOrder) {
    UiPointerWorld w;
    w.reach = 5;
    Button* left = w.button("Left", {-250, 0});
    Button* mid = w.button("Middle", {0, 0});
    Button* right = w.button("Right", {250, 0});
    for (Button* b : {left, mid, right}) b->addComponent<UiProbe>()->journal = &w.journal;
    w.events->firstSelected = &left->object();
    Input::defineAxis({.name = TC::P1_DPAD_HORIZONTAL, .joystick = 1, .axis = 6});
    w.start();
    w.frames(30);
    // Back: a cancel to the selected button.
    Input::setKey(Key::Escape, true); // the hub's Back
    w.frames(3);
    Input::setKey(Key::Escape, false);
    w.frames(3);
    EXPECT_EQ(w.journal.only("probe:"), (std::vector<std::string>{"probe:Left.Cancel"}));

    // D-pad right held: one step per repeat interval, in screen order, then it stays.
    std::vector<std::string> order;
    Input::setJoystickAxis(1, 6, 1.0f);
    for (int i = 0; i < 60; ++i) {
        w.frame();
        std::string n = w.events->selected() ? w.events->selected()->name() : "none";
        if (order.empty() || order.back() != n) order.push_back(n);
    }
    Input::setJoystickAxis(1, 6, 0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"Left", "Middle", "Right"}));
    // A touchpad click submits the one navigated to (once the repeat interval since the
    // last move has passed).
    w.frames(20);
    w.hold(HeadsetButton::PrimaryTouchpad);
    w.touch(true);
    w.frames(3);
    w.hold(0);
    w.touch(false);
    w.frames(3);
    EXPECT_EQ(w.journal.only("probe:"), (std::vector<std::string>{"probe:Left.Cancel", "probe:Right.Submit"}));
}

TEST(TactoModule, TouchEndLeavesTheHubsRecordToLaterHandlers) {
    UiPointerWorld w;
    Vec2 seen{0, 0};
    w.start(); // the hub starts with its events cleared
    TactoHelper::On_QuickTouchEnd.subscribe(&seen, [&seen](InputTouch& t) { seen = t.currentTouchPosition; });
    w.frames(2);
    w.touch(true, {0.3f, -0.2f});
    w.frames(3);
    w.touch(false);
    w.frames(2);
    EXPECT_NEAR(seen.x, 0.3f, 1e-4);
    EXPECT_NEAR(seen.y, -0.2f, 1e-4);
    // The module's own copy has let go.
    EXPECT_TRUE(TactoUtilities::equals(w.module->touchpad.currentTouchPosition, TC::NOT_TOUCHING));
}

TEST(TactoModule, BesideTheMouseModuleADesktopClickClicksOnce) {
    // On the desktop the left button is both the mouse's and the emulated controller's
    // trigger: the mouse module has the UI while the mouse is used, and the trigger
    // press it already handled must not press the button a second time.
    UiPointerWorld w;
    SceneObject* es = &w.events->object();
    w.scene().destroy(w.module);
    es->addComponent<MouseInputModule>();
    w.module = es->addComponent<TactoModule>();
    // The window's mouse, written in the input poll after the frame's state turned over.
    struct MouseFeed final : Subsystem {
        Vec2 at;
        bool button = false;
        const char* name() const override { return "test mouse"; }
        int order() const override { return 100; }
        void pollInput() override {
            Input::current().mouseDelta = at - Input::current().mousePosition;
            Input::current().mousePosition = at;
            Input::current().mouseButtons[0] = button;
        }
    };
    auto feed = std::make_unique<MouseFeed>();
    MouseFeed* mouse = feed.get();
    w.engine.addSubsystem(std::move(feed));
    w.button("Play", {0, 0});
    w.start();
    w.frame();
    Vec3 at = w.canvas->transform().transformPoint({0, 0, 0});
    Vec3 px = Camera::mainIn(w.scene())->worldToScreenPoint(at);
    auto desktop = [&](bool button, int n) {
        for (int i = 0; i < n; ++i) {
            mouse->at = {px.x + static_cast<float>(i % 2), px.y}; // a hand on the mouse
            mouse->button = button;
            w.trigger(button);
            w.aimAt({0, 0}); // the laser on the same button
        }
    };
    desktop(false, 3);
    desktop(true, 5);
    desktop(false, 5);
    // The mouse comes to rest: nothing of that click is left for the controller module
    // to fire when it next has the UI.
    mouse->at = {px.x, px.y};
    w.frames(3);
    EXPECT_EQ(w.journal.count("Play.onClick"), 1);
    EXPECT_EQ(w.journal.count("Canvas/Play.PointerDown"), 1);
    // The trigger alone (T on the keyboard), with the mouse at rest, is the laser's.
    w.journal.clear();
    for (bool down : {true, false}) {
        w.trigger(down);
        w.aimAt({0, 0});
        w.aimAt({0, 0});
        w.aimAt({0, 0});
    }
    EXPECT_EQ(w.journal.count("Play.onClick"), 1);
}

TEST(TactoModule, AnOpenDialogKeepsTheRayOffTheWorldMenuBehindIt) {
    UiPointerWorld w;
    w.button("Play", {0, 0});
    w.start();
    w.frame();
    ModalDialog* d = ModalDialog::open(w.scene(), "Quit?", "Leave?", "Quit", "Cancel", {}, {});
    w.aimAt({0, 0});
    EXPECT_TRUE(TactoUtilities::equals(w.module->getuiHitPosition(), TC::NOT_VALID));
    for (bool down : {true, false}) {
        w.trigger(down);
        w.aimAt({0, 0});
        w.aimAt({0, 0});
    }
    EXPECT_EQ(w.journal.count("Play.onClick"), 0);
    d->cancel();
    w.frame();
    for (bool down : {true, false}) {
        w.trigger(down);
        w.aimAt({0, 0});
        w.aimAt({0, 0});
    }
    EXPECT_EQ(w.journal.count("Play.onClick"), 1);
}
