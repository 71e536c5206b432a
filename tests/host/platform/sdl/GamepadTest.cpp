// The desktop platform with a virtual SDL gamepad (no hardware), the quit dialog and
// the screen fader.
#include <gtest/gtest.h>

#include <SDL.h>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/platform/sdl/SdlPlatform.h"
#include "host/time/Time.h"
#include "host/ui/InputModule.h"
#include "host/ui/ModalDialog.h"
#include "host/ui/Overlay.h"
#include "host/ui/UiRect.h"

namespace {
// Each test builds its own world, an engine with the SDL platform and a nearly empty scene. The
// engine owns both, so the two raw pointers are valid only while this struct lives.
struct DesktopWorld {
    Engine engine;
    SdlPlatform* platform = nullptr;
    Scene* scene = nullptr;
    DesktopWorld() {
        // SDL drops joystick input while the application has no focused window, which a test run
        // cannot count on, so the hint is set before the subsystem starts.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        // The raw pointer is taken before the move, because the unique_ptr is empty once the
        // engine has it.
        auto p = std::make_unique<SdlPlatform>(nullptr);
        platform = p.get();
        engine.addSubsystem(std::move(p));
        auto s = std::make_unique<Scene>("Desktop");
        scene = s.get();
        engine.setScene(std::move(s));
    }
    // A fixed step lets tests count time in frames: 30 frames are half a second, however fast the
    // machine is.
    void frame() { engine.frame(1.0 / 60, 0); }
};

// Returns SDL's device index, or a negative value on failure. The pad claims the full set of
// controller axes and buttons, so the SDL_CONTROLLER_ constants can be used directly as its raw
// axis and button numbers.
int attachPad() {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "virtual test pad";
    return SDL_JoystickAttachVirtualEx(&d);
}
} // namespace

TEST(DesktopGamepad, VirtualPadDrivesButtonsAxesAndTouch) {
    DesktopWorld w;
    int index = attachPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    w.frame(); // the added event opens it
    ASSERT_TRUE(w.platform->gamepadConnected());
    // A device index is only a position in SDL's list, so it is turned into an instance ID first.
    // The lookup finds opened joysticks only, so a non-null result also shows that the platform
    // opened the pad.
    SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(j, nullptr);
    // Virtual values are staged and reach the joystick at the next SDL_JoystickUpdate, so that
    // call has to come before the frame that reads them.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickUpdate();
    w.frame();
    EXPECT_TRUE(Input::getJoystickButton(1, 0));
    EXPECT_NEAR(Input::getJoystickAxis(1, 0), 1.0f, 1e-3);
    // Axis 5 is the number of SDL_CONTROLLER_AXIS_TRIGGERRIGHT. 32767 is the top of SDL's 16-bit
    // range and reads as 1.0.
    EXPECT_NEAR(Input::getJoystickAxis(1, 5), 1.0f, 1e-3);
    // The same pad state also shows up as headset input: the stick gives the touch and its
    // position, A the click, the right trigger the trigger.
    EXPECT_TRUE(Headset::touchpadTouched());
    EXPECT_NEAR(Headset::touchpadPosition().x, 1.0f, 1e-3);
    EXPECT_TRUE(Headset::touchpadClicked());
    EXPECT_TRUE(Headset::trigger());

    // Unplugged mid-run: one warning, the pad's state is gone, mouse and keyboard rule.
    LogCapture cap;
    SDL_JoystickDetachVirtual(index);
    w.frame();
    EXPECT_FALSE(w.platform->gamepadConnected());
    EXPECT_EQ(cap.count("gamepad unplugged"), 1);
    EXPECT_FALSE(Input::getJoystickButton(1, 0));
    EXPECT_FALSE(Headset::trigger());
    EXPECT_FALSE(Headset::touchpadTouched());
}

TEST(DesktopQuitDialog, OneDialogHoweverOftenAskedAndConfirmQuits) {
    DesktopWorld w;
    // A frame runs after each request, so the later four arrive when a dialog is already in the
    // scene.
    for (int i = 0; i < 5; ++i) {
        Headset::showQuitConfirmation();
        w.frame();
    }
    int dialogs = 0;
    ModalDialog* d = nullptr;
    for (SceneObject* o : w.scene->objects())
        if (auto* m = o->getComponent<ModalDialog>()) {
            ++dialogs;
            d = m;
        }
    ASSERT_EQ(dialogs, 1);
    EXPECT_FALSE(w.engine.quitRequested());
    // The request to quit is visible at once, with no frame in between.
    d->confirm();
    EXPECT_TRUE(w.engine.quitRequested());
}

TEST(DesktopQuitDialog, CancelKeepsRunning) {
    DesktopWorld w;
    Headset::showQuitConfirmation();
    w.frame();
    ModalDialog* d = w.scene->find("Modal Dialog")->getComponent<ModalDialog>();
    d->cancel();
    // The cancelled dialog is looked up only after a frame has run; d must not be used from here
    // on.
    w.frame();
    EXPECT_FALSE(w.engine.quitRequested());
    EXPECT_EQ(w.scene->find("Modal Dialog"), nullptr);
}

TEST(ScreenFaderTest, FadesOutOverItsTimeAndBackIn) {
    DesktopWorld w;
    ScreenFader* f = w.scene->createObject("Fader")->addComponent<ScreenFader>();
    f->fadeTime = 0.5f;
    // It starts black and fades in.
    EXPECT_FLOAT_EQ(ScreenFader::frameAlpha(), 1.0f);
    // 31 frames are about 0.517 s, one frame more than the fade needs, so rounding in the summed
    // steps cannot leave it just short of the end.
    for (int i = 0; i < 31; ++i) w.frame();
    EXPECT_FLOAT_EQ(ScreenFader::frameAlpha(), 0.0f);
    f->fadeOut();
    for (int i = 0; i < 15; ++i) w.frame();
    // 15 frames are 0.25 s, half of the fade. One frame changes alpha by 1/30, about 0.033, so the
    // tolerance allows for being one frame off.
    EXPECT_NEAR(ScreenFader::frameAlpha(), 0.5f, 0.04f);
    // With the 15 before, this makes 31 frames again, just past the end of the fade.
    for (int i = 0; i < 16; ++i) w.frame();
    EXPECT_FLOAT_EQ(ScreenFader::frameAlpha(), 1.0f);
    // The alpha is read through a static call and outlives the object, so a fader destroyed while
    // black must not leave the screen black.
    w.scene->destroy(&f->object());
    w.frame();
    EXPECT_FLOAT_EQ(ScreenFader::frameAlpha(), 0.0f);
}

namespace {
// Queues an event as if it came from the device; nothing sees it until the next frame polls. SDL
// copies the event, so the local variable may go out of scope.
void pushMouse(bool down, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}
// Only the scancode is filled in and the keycode stays zero, so these tests depend on keys being
// read by scancode.
void pushKey(SDL_Scancode code, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}
// Both events are queued before the first frame, yet the release shows one frame later, so a tap
// takes two frames to finish.
void tapKey(DesktopWorld& w, SDL_Scancode code) {
    pushKey(code, true);
    pushKey(code, false);
    w.frame(); // down this frame
    w.frame(); // up the next
}
} // namespace

TEST(DesktopMouse, ClickShorterThanAFrameIsDownOneFrameThenUp) {
    DesktopWorld w;
    w.frame();
    // Pressed and released between two polls: it still happens.
    pushMouse(true);
    pushMouse(false);
    w.frame();
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    EXPECT_TRUE(Input::getMouseButton(0));
    EXPECT_TRUE(Headset::trigger()) << "the left button is the trigger";
    w.frame();
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    EXPECT_FALSE(Input::getMouseButton(0));
    w.frame();
    EXPECT_FALSE(Input::getMouseButtonUp(0));

    // Held across frames: down, held, up when released, like the device says.
    pushMouse(true, SDL_BUTTON_RIGHT);
    w.frame();
    // The second frame turns the fresh press into a hold: the button is still down, but no longer
    // newly down.
    w.frame();
    EXPECT_TRUE(Input::getMouseButton(1));
    EXPECT_FALSE(Input::getMouseButtonDown(1));
    pushMouse(false, SDL_BUTTON_RIGHT);
    w.frame();
    EXPECT_TRUE(Input::getMouseButtonUp(1));

    // Five quick clicks: five presses.
    int presses = 0;
    for (int i = 0; i < 5; ++i) {
        pushMouse(true);
        pushMouse(false);
        w.frame();
        presses += Input::getMouseButtonDown(0);
        // Gives the delayed release its own frame, so the next click starts from a button that is
        // up.
        w.frame();
    }
    EXPECT_EQ(presses, 5);

    // A key tapped within one frame too.
    pushKey(SDL_SCANCODE_N, true);
    pushKey(SDL_SCANCODE_N, false);
    w.frame();
    EXPECT_TRUE(Input::getKeyDown(Key::N));
    w.frame();
    EXPECT_TRUE(Input::getKeyUp(Key::N));
}

TEST(DesktopQuitDialog, KeyboardReachesQuitAndEscapeCloses) {
    {
        // Escape closes the dialog and does not open it again (Escape is also Back).
        DesktopWorld w;
        Headset::showQuitConfirmation();
        w.frame();
        ASSERT_NE(w.scene->find("Modal Dialog"), nullptr);
        pushKey(SDL_SCANCODE_ESCAPE, true);
        w.frame();
        // Escape is still held during this second frame, which would expose a dialog reopened by
        // the held key.
        w.frame();
        EXPECT_EQ(w.scene->find("Modal Dialog"), nullptr);
        pushKey(SDL_SCANCODE_ESCAPE, false);
        for (int i = 0; i < 3; ++i) w.frame();
        EXPECT_EQ(w.scene->find("Modal Dialog"), nullptr) << "the closing Escape opened it again";
        EXPECT_FALSE(w.engine.quitRequested());
    }
    {
        // Cancel is selected first; Return there keeps running.
        DesktopWorld w;
        Headset::showQuitConfirmation();
        w.frame();
        auto* d = w.scene->find("Modal Dialog")->getComponent<ModalDialog>();
        // Button 0 is Quit and button 1 is Cancel.
        EXPECT_EQ(d->selectedButton(), 1);
        tapKey(w, SDL_SCANCODE_RETURN);
        EXPECT_FALSE(w.engine.quitRequested());
        EXPECT_EQ(w.scene->find("Modal Dialog"), nullptr);
    }
    {
        // Left moves to Quit (the frame follows), Right back, Tab toggles; Return quits.
        DesktopWorld w;
        Headset::showQuitConfirmation();
        w.frame();
        auto* d = w.scene->find("Modal Dialog")->getComponent<ModalDialog>();
        SceneObject* frame = w.scene->find("Modal Dialog/Panel/Selection");
        ASSERT_NE(frame, nullptr);
        // Copied as a number, because the same frame object moves when the selection changes.
        float cancelX = frame->getComponent<UiRect>()->anchoredPosition.x;
        tapKey(w, SDL_SCANCODE_LEFT);
        EXPECT_EQ(d->selectedButton(), 0);
        EXPECT_LT(frame->getComponent<UiRect>()->anchoredPosition.x, cancelX);
        tapKey(w, SDL_SCANCODE_RIGHT);
        EXPECT_EQ(d->selectedButton(), 1);
        tapKey(w, SDL_SCANCODE_TAB);
        EXPECT_EQ(d->selectedButton(), 0);
        // Checks that the trigger is up beforehand, so the check after Return concerns Return
        // alone.
        EXPECT_FALSE(Headset::trigger());
        // tapKey would also run the release frame; the trigger has to be checked in the frame
        // where Return goes down.
        pushKey(SDL_SCANCODE_RETURN, true);
        pushKey(SDL_SCANCODE_RETURN, false);
        w.frame();
        EXPECT_FALSE(Headset::trigger()) << "Return chose in the dialog and also pulled the trigger";
        EXPECT_TRUE(w.engine.quitRequested());
    }
}

TEST(DesktopQuitDialog, GamepadMovesWithTheDpadChoosesWithAAndBCancels) {
    DesktopWorld w;
    int index = attachPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    w.frame();
    SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(j, nullptr);
    // Runs one frame with the button down and one with it up, so consecutive presses stay
    // separate.
    auto press = [&](SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(j, b, 1);
        SDL_JoystickUpdate();
        w.frame();
        SDL_JoystickSetVirtualButton(j, b, 0);
        SDL_JoystickUpdate();
        w.frame();
    };
    // B closes the dialog without quitting, and does not reopen it.
    Headset::showQuitConfirmation();
    w.frame();
    ASSERT_NE(w.scene->find("Modal Dialog"), nullptr);
    press(SDL_CONTROLLER_BUTTON_B);
    w.frame();
    EXPECT_EQ(w.scene->find("Modal Dialog"), nullptr);
    EXPECT_FALSE(w.engine.quitRequested());
    // D-pad left selects Quit, A chooses it, and the A press is no touchpad click.
    Headset::showQuitConfirmation();
    w.frame();
    auto* d = w.scene->find("Modal Dialog")->getComponent<ModalDialog>();
    press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(d->selectedButton(), 0);
    // The press helper is not used here, because the click has to be checked while A is still
    // down.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickUpdate();
    w.frame();
    EXPECT_FALSE(Headset::touchpadClicked());
    EXPECT_TRUE(w.engine.quitRequested());
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
    // Virtual pads belong to SDL, not to this world, so the pad is detached to keep it out of
    // later tests.
    SDL_JoystickDetachVirtual(index);
    w.frame();
}

TEST(DesktopQuitDialog, TheMouseReachesItInASceneWhoseEventSystemHasNoMouseModule) {
    DesktopWorld w;
    // The name differs from "EventSystem" on purpose: the last check looks for that name to detect
    // a second one.
    SceneObject* es = w.scene->createObject("Scene Events");
    es->addComponent<EventSystem>();
    w.frame();
    // Confirms the starting point, so a module found later must have been added once the dialog
    // was requested.
    ASSERT_EQ(es->getComponent<MouseInputModule>(), nullptr);
    Headset::showQuitConfirmation();
    w.frame();
    EXPECT_NE(es->getComponent<MouseInputModule>(), nullptr) << "the dialog's buttons cannot be clicked";
    EXPECT_EQ(w.scene->find("EventSystem"), nullptr) << "a second event system";
}

// The controls hint steps aside while the quit dialog is open (in a small window it
// covered the dialog's title) and is back when it closes.
TEST(DesktopQuitDialog, TheControlsHintStepsAsideWhileItIsOpen) {
    DesktopWorld w;
    // Searches the overlay's text commands for the hint's wording, so it reports what was queued
    // for drawing and not a setting.
    auto hintShown = [] {
        for (const OverlayCommand& c : Overlay::frame().commands())
            if (c.kind == OverlayCommand::Kind::Text && c.text.find("F2: hide this hint") != std::string::npos)
                return true;
        return false;
    };
    w.frame();
    ASSERT_TRUE(w.platform->hintVisible());
    EXPECT_TRUE(hintShown());
    Headset::showQuitConfirmation();
    w.frame();
    ModalDialog* d = nullptr;
    for (SceneObject* o : w.scene->objects())
        if (auto* m = o->getComponent<ModalDialog>()) d = m;
    ASSERT_NE(d, nullptr);
    // The dialog is known to exist by now, so this frame runs with it open from start to end.
    w.frame();
    EXPECT_FALSE(hintShown()) << "the hint is drawn over the open dialog";
    d->cancel();
    w.frame();
    EXPECT_TRUE(hintShown());
}
