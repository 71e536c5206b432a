/*
 * Turns SDL's events and device states into the host's Input and Headset state once per frame,
 * draws the controls hint and paces frames. pollInput is the centre: it drains the event queue,
 * samples mouse and gamepad, packs both into a DesktopFrame and hands that to m_emulation, whose
 * head rotation then goes to the main camera. The quit dialog ties several methods together, since
 * m_dialog is set when Headset asks to quit, watched by pollInput to withhold buttons, and dropped
 * when the scene ends. RealClock stands apart and shares no state with the platform.
 */
#include "host/platform/sdl/SdlPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/core/Log.h"
#include "host/input/Input.h"
#include "host/platform/sdl/SdlWindow.h"
#include "host/render/Camera.h"
#include "host/time/Time.h"
#include "host/ui/ModalDialog.h"
#include "host/ui/Overlay.h"

namespace {
// Works on scancodes, which name a key's physical place, so WASD stays under the same fingers on
// other keyboard layouts. The ranges need both enumerations to run in the same order without gaps:
// D lies 3 after A in SDL, so it becomes Key::A + 3. Keys without a case give Key::None, which
// pollInput skips.
Key keyOf(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (s - SDL_SCANCODE_F1));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return static_cast<Key>(static_cast<int>(Key::Keypad1) + (s - SDL_SCANCODE_KP_1));
    switch (s) {
    // SDL numbers 0 after 9, on the main row and the keypad alike, so neither zero fits the ranges
    // that start at 1.
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_KP_0: return Key::Keypad0;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_MINUS: return Key::Minus;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
    case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return Key::Quote;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_SLASH: return Key::Slash;
    case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
    case SDL_SCANCODE_GRAVE: return Key::BackQuote;
    case SDL_SCANCODE_KP_PLUS: return Key::KeypadPlus;
    case SDL_SCANCODE_KP_MINUS: return Key::KeypadMinus;
    case SDL_SCANCODE_KP_ENTER: return Key::KeypadEnter;
    default: return Key::None;
    }
}

// Gamepad buttons as joystick 1 buttons, in the layout the controller layer reads.
struct PadButton {
    SDL_GameControllerButton b;
    int joy;
};
// No entry uses 6 or 7. The triggers and the d-pad aren't here because pollInput sends them as
// joystick axes 4 to 7.
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
    {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_Y, 3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 8},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 9},
    {SDL_CONTROLLER_BUTTON_START, 10},     {SDL_CONTROLLER_BUTTON_BACK, 11},
    {SDL_CONTROLLER_BUTTON_GUIDE, 12},
};

// Scales SDL's 16-bit reading so that 32767 becomes 1; a trigger runs from 0 to 1. Signs stay
// SDL's, where a stick pushed down is positive in y.
float axis(SDL_GameController* c, SDL_GameControllerAxis a) {
    return static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
}

// The controls hint; a window too narrow for a line wraps it (SdlPlatform::hintLines).
const char* const kHint[] = {
    "Mouse: aim   Right button / Left Alt + mouse: look around",
    "Left button, T, Return: trigger   Space: click the touchpad",
    "WASD / arrows: touch the touchpad (Shift: swipe)   Escape / Backspace: Back",
    "+ / -: volume   M: mute   P: pause   N: next song   R: recenter",
    "F11: fullscreen   F2: hide this hint   F3: diagnostics",
    "Gamepad: left stick touches, A clicks, right trigger,",
    "  B is Back, right stick (or gyro) aims, d-pad up/down: volume,",
    "  left bumper: mute, Y: pause, X: next song, right stick press: recenter",
};
} // namespace

SdlPlatform::SdlPlatform(SdlWindow* window) : m_window(window) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    Headset::setSupportedDevices({kHeadsetDeviceName});
    Headset::state().present = true;
    // Both handlers capture this, so they must not outlive the object; the destructor empties
    // them.
    Headset::setQuitDialogHandler([this] { showQuitDialog(); });
    // Look-around carries over from scene to scene; recentering turns the head back.
    Headset::setRecenterHandler([this] { m_emulation.recenter(); });
    // Stops at the first pad that really opens: openPad leaves m_pad null on failure, and the loop
    // then tries the next device.
    for (int i = 0; i < SDL_NumJoysticks() && !m_pad; ++i)
        if (SDL_IsGameController(i)) openPad(i);
}

SdlPlatform::~SdlPlatform() {
    Headset::setQuitDialogHandler({});
    Headset::setRecenterHandler({});
    closePad();
}

// Takes a device index, which is only good for opening. The instance id is kept because the
// removal event names the pad by that id.
void SdlPlatform::openPad(int index) {
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c) return;
    m_pad = c;
    m_padInstance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    // SDL delivers no gyro data until the sensor is switched on; pollInput checks the same switch
    // before reading.
    if (SDL_GameControllerHasSensor(c, SDL_SENSOR_GYRO)) SDL_GameControllerSetSensorEnabled(c, SDL_SENSOR_GYRO, SDL_TRUE);
    const char* n = SDL_GameControllerName(c);
    Log::info(std::string("gamepad connected: ") + (n ? n : "unnamed"));
}

// Resetting the handle lets the next device-added event open a pad, and -1 matches no live
// instance id. The joystick values in Input are left alone; pollInput clears those on unplugging.
void SdlPlatform::closePad() {
    if (m_pad) SDL_GameControllerClose(static_cast<SDL_GameController*>(m_pad));
    m_pad = nullptr;
    m_padInstance = -1;
}

// The dialog was opened in the scene that ends, so the next request must open a new one.
// m_dialogHolds stays as it is: a button still held from the dialog remains withheld in the next
// scene until released.
void SdlPlatform::onSceneEnd(Scene&) { m_dialog = nullptr; }

void SdlPlatform::showQuitDialog() {
    if (m_dialog && m_dialog->isOpen()) return; // one dialog, however often Back asks
    Engine* e = Engine::instance();
    if (!e || !e->scene()) return;
    m_dialog = ModalDialog::open(*e->scene(), "Quit beatscape?", "The music stops and the window closes.",
                                 "Quit", "Cancel", [] {
                                     // Looks the engine up again, since this runs later, when the
                                     // user confirms.
                                     if (Engine* en = Engine::instance()) en->requestQuit(0);
                                 }, {});
}

namespace {
// SDL numbers the middle button 2 and the right one 3, the reverse of the host's order, so
// subtracting 1 would swap them. Unknown buttons give -1 and are skipped.
int mouseIndex(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}
} // namespace

// The order matters: postponed releases come before the new events, so a fresh press in the queue
// wins over them, and the DesktopFrame is filled only after the queue is empty.
void SdlPlatform::pollInput() {
    Input::beginPoll();
    InputState& in = Input::current();
    const InputState& prev = Input::previous();
    // Buttons and keys come from events. One pressed and released within a single
    // frame is down for this frame and up the next, so a quick click still happens.
    for (int b = 0; b < kMouseButtons; ++b)
        if (m_mouseReleaseNext[static_cast<size_t>(b)]) in.mouseButtons[static_cast<size_t>(b)] = false;
    m_mouseReleaseNext = {};
    for (Key k : m_keyReleaseNext) Input::setKey(k, false);
    m_keyReleaseNext.clear();
    int outH = m_window ? m_window->drawableHeight() : Camera::outputHeight();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            if (Engine* e = Engine::instance()) e->requestQuit(0);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = ev.type == SDL_KEYDOWN;
            Key k = keyOf(ev.key.keysym.scancode);
            if (k == Key::None) break;
            auto ki = static_cast<size_t>(k);
            // Down now but up in the previous poll means the press came in this one, so the
            // release waits. Space tapped within frame N reads as down in N and up in N+1; applied
            // at once, the release would erase the tap.
            if (!down && in.keys[ki] && !prev.keys[ki]) m_keyReleaseNext.push_back(k);
            else Input::setKey(k, down);
            // SDL repeats key-down events while a key is held; without this check, holding F11
            // would keep flipping the window.
            if (down && !ev.key.repeat) {
                if (k == Key::F11 && m_window) m_window->toggleFullscreen();
                if (k == Key::F2) m_hint = !m_hint;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int b = mouseIndex(ev.button.button);
            if (b < 0) break;
            auto bi = static_cast<size_t>(b);
            if (ev.type == SDL_MOUSEBUTTONDOWN) {
                in.mouseButtons[bi] = true;
                // For down, up, down within one frame the button ends held, so the release noted
                // in between must not take effect next frame.
                m_mouseReleaseNext[bi] = false;
            } else if (in.mouseButtons[bi] && !prev.mouseButtons[bi]) {
                m_mouseReleaseNext[bi] = true; // went down this frame: up on the next
            } else {
                in.mouseButtons[bi] = false;
            }
            break;
        }
        // Several wheel events can arrive in one poll, so they add up.
        case SDL_MOUSEWHEEL: in.scroll += Vec2(static_cast<float>(ev.wheel.x), static_cast<float>(ev.wheel.y)); break;
        case SDL_CONTROLLERDEVICEADDED:
            // Here `which` is a device index, while in the removal event below it is an instance
            // id. A second pad is ignored while one is open.
            if (!m_pad) openPad(ev.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (ev.cdevice.which == m_padInstance) {
                closePad();
                Log::warning("gamepad unplugged: the mouse and keyboard drive the controller");
                // With no pad open nothing below writes these values any more, so a stick or
                // button held at the moment of unplugging would stay stuck.
                for (int j = 0; j < kJoystickButtons; ++j) Input::setJoystickButton(1, j, false);
                for (int a = 0; a < kJoystickAxes; ++a) Input::setJoystickAxis(1, a, 0);
            }
            break;
        default: break;
        }
    }
    // Mouse state, in pixels from the bottom left of the drawable.
    int mx = 0, my = 0;
    // SDL reports the mouse in window units from the top left, which differ from pixels on a
    // high-DPI display. With a 1280 wide window and a 2560x1440 drawable the scale is 2, and (100,
    // 50) becomes (200, 1340).
    SDL_GetMouseState(&mx, &my);
    float scale = 1;
    if (m_window) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(static_cast<SDL_Window*>(m_window->handle()), &ww, &wh);
        if (ww > 0) scale = static_cast<float>(m_window->drawableWidth()) / static_cast<float>(ww);
    }
    Vec2 pos{static_cast<float>(mx) * scale, static_cast<float>(outH) - static_cast<float>(my) * scale};
    in.mouseDelta = pos - in.mousePosition;
    // The first frame has no earlier position to compare with; the jump to the cursor would
    // otherwise count as movement.
    if (Time::frameCount() == 0) in.mouseDelta = {};
    in.mousePosition = pos;

    DesktopFrame f;
    f.dt = Time::delta();
    f.outputWidth = m_window ? m_window->drawableWidth() : Camera::outputWidth();
    f.outputHeight = outH;
    f.mouse = pos;
    f.mouseDelta = in.mouseDelta;
    f.mouseLeft = in.mouseButtons[0];
    f.mouseRight = in.mouseButtons[1];
    f.lookModifier = Input::getKey(Key::LeftAlt);
    f.keyUp = Input::getKey(Key::W) || Input::getKey(Key::UpArrow);
    f.keyDown = Input::getKey(Key::S) || Input::getKey(Key::DownArrow);
    f.keyLeft = Input::getKey(Key::A) || Input::getKey(Key::LeftArrow);
    f.keyRight = Input::getKey(Key::D) || Input::getKey(Key::RightArrow);
    f.keySwipe = Input::getKey(Key::LeftShift) || Input::getKey(Key::RightShift);
    f.keyClick = Input::getKey(Key::Space);
    f.keyTrigger = Input::getKey(Key::T) || Input::getKey(Key::Return);
    f.keyBack = Input::getKey(Key::Escape) || Input::getKey(Key::Backspace);
    if (auto* c = static_cast<SDL_GameController*>(m_pad)) {
        f.padConnected = true;
        for (const PadButton& b : kPadButtons) Input::setJoystickButton(1, b.joy, SDL_GameControllerGetButton(c, b.b));
        float lx = axis(c, SDL_CONTROLLER_AXIS_LEFTX), ly = axis(c, SDL_CONTROLLER_AXIS_LEFTY);
        float rx = axis(c, SDL_CONTROLLER_AXIS_RIGHTX), ry = axis(c, SDL_CONTROLLER_AXIS_RIGHTY);
        float lt = axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT), rt = axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        // Joystick axes keep SDL's y-down sign for the sticks; the copies for the emulation
        // further down are negated, as DesktopFrame has y up.
        Input::setJoystickAxis(1, 0, lx);
        Input::setJoystickAxis(1, 1, ly);
        Input::setJoystickAxis(1, 2, rx);
        Input::setJoystickAxis(1, 3, ry);
        Input::setJoystickAxis(1, 4, lt);
        Input::setJoystickAxis(1, 5, rt);
        // The d-pad's four buttons become two axes of -1, 0 or 1, and opposite buttons cancel out.
        // Unlike the sticks' axes, up is positive here.
        float dx = static_cast<float>(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) -
                   static_cast<float>(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        float dy = static_cast<float>(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) -
                   static_cast<float>(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        Input::setJoystickAxis(1, 6, dx);
        Input::setJoystickAxis(1, 7, dy);
        f.padLeftStick = {lx, -ly};
        f.padRightStick = {rx, -ry};
        f.padRightTrigger = rt;
        f.padA = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_A);
        f.padB = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_B);
        f.padRightBumper = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        float g[3];
        // If the sensor is off or the read fails, padHasGyro stays false and only the stick can
        // turn the controller.
        if (SDL_GameControllerIsSensorEnabled(c, SDL_SENSOR_GYRO) &&
            SDL_GameControllerGetSensorData(c, SDL_SENSOR_GYRO, g, 3) == 0) {
            f.padHasGyro = true;
            f.padGyro = {g[0], g[1], g[2]};
        }
    }
    // While the quit dialog is open the keys and buttons are its own: the controller
    // sees no trigger, click or Back (Return must not also fire the scene's trigger, and
    // the Escape that closes the dialog must not open it again). That lasts until they
    // are let go after the dialog closes.
    bool dialogOpen = m_dialog && m_dialog->isOpen();
    // Must be asked before the fields are cleared below. The trigger counts as held down to 0.1,
    // well under the 0.5 at which the emulation fires, so it has to be nearly let go first.
    // Direction keys and the left stick don't prolong the hold.
    auto anyHeld = [&] {
        return f.keyTrigger || f.keyBack || f.keyClick || f.mouseLeft || f.padA || f.padB || f.padRightBumper ||
               f.padRightTrigger > 0.1f;
    };
    // A latch: if Escape closes the dialog, dialogOpen turns false while keyBack is still true, so
    // the hold lasts until the poll that finds Escape up.
    if (dialogOpen) m_dialogHolds = true;
    else if (m_dialogHolds && !anyHeld()) m_dialogHolds = false;
    // Only the DesktopFrame is emptied; what Input recorded stays. Mouse movement and the right
    // stick still pass, so the controller keeps aiming while the dialog is open.
    if (m_dialogHolds) {
        f.keyTrigger = f.keyBack = f.keyClick = f.mouseLeft = false;
        f.keyUp = f.keyDown = f.keyLeft = f.keyRight = false;
        f.padA = f.padB = f.padRightBumper = false;
        f.padRightTrigger = 0;
        f.padLeftStick = {};
    }
    m_emulation.update(f, Headset::state());
    Headset::sanitize();
    // The runtime turns the head camera; here the emulation does.
    if (Camera* cam = Camera::main()) cam->transform().setLocalRotation(m_emulation.headRotation());
}

std::vector<std::string> SdlPlatform::hintLines(int screenWidth) {
    std::vector<std::string> out;
    // Characters that fit between the margins (never fewer than a short word's worth).
    size_t fit = std::string::npos;
    // Three margins leave room for the box that overlay draws. At 640 pixels, (640 - 36) / 7.2
    // gives 83 characters, and the box around such a line ends at about 616.
    if (screenWidth > 0)
        fit = std::max<size_t>(16, static_cast<size_t>((static_cast<float>(screenWidth) - 3 * kHintMargin) / kHintCharWidth));
    for (const char* text : kHint) {
        std::string line = text;
        while (line.size() > fit) {
            // The search includes position `fit` itself, so a piece of exactly `fit` characters is
            // still taken whole.
            size_t cut = line.rfind(' ', fit);
            size_t start = line.find_first_not_of(' ');
            // A space at or before the first letter belongs to the indent. Cutting there would
            // yield an empty piece and put the same line back, and the loop would never end.
            if (cut == std::string::npos || cut <= start) cut = fit; // one word longer than the window
            std::string head = line.substr(0, cut);
            // The hint separates its entries with runs of spaces; a cut inside such a run would
            // leave some at the end of this piece, and the search below skips those after it.
            head.erase(head.find_last_not_of(' ') + 1);
            out.push_back(head);
            size_t rest = line.find_first_not_of(' ', cut);
            if (rest == std::string::npos) {
                line.clear();
                break;
            }
            // The indent counts towards `fit` on the next round. With at least 16 characters to a
            // line, a forced cut still moves on by 12 or more.
            line = "    " + line.substr(rest);
        }
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

void SdlPlatform::overlay() {
    // An open dialog has the screen: in a small window the hint would cover its title.
    if (!m_hint || ModalDialog::anyOpen()) return;
    Overlay& o = Overlay::frame();
    // Sized to the lines, which are wrapped to the window's width (it may have been made
    // narrower since it opened).
    const std::vector<std::string> lines = hintLines(Overlay::screenWidth());
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    // The box starts at x 6 and the text at 12, so this adds 6 pixels of padding on each side. In
    // height, 8 unwrapped lines take 8 * 18 + 10 = 154.
    const float width = hintTextWidth(longest) + kHintMargin;
    float y = 10;
    o.setColor({0, 0, 0, 0.55f});
    o.fillRect({6, 6, width, static_cast<float>(lines.size()) * 18 + 10});
    o.setColor({1, 1, 1, 0.95f});
    for (const std::string& line : lines) {
        o.text({12, y, width - 6, 18}, line);
        y += 18;
    }
}

// Returns the seconds since the previous call, sleeping first if needed. The first call has
// nothing to measure from (m_last is negative) and reports a sixtieth of a second.
double RealClock::nextFrame() {
    using namespace std::chrono;
    auto now = [] { return duration<double>(steady_clock::now().time_since_epoch()).count(); };
    double t = now();
    if (m_last < 0) {
        m_last = t;
        return 1.0 / 60.0;
    }
    int fps = Time::targetFrameRate();
    // With vsync the swap paces; without it, sleep to the target rate.
    if (fps > 0 && Time::displaySyncInterval() == 0) {
        // Counted from the last frame's real time, so a late frame isn't made up for by shorter
        // ones. At 60 fps, a call 10 ms after the last frame sleeps about 6.7 ms.
        double due = m_last + 1.0 / fps;
        if (due > t) {
            std::this_thread::sleep_for(duration<double>(due - t));
            // Read again because a sleep may overrun; dt then holds the time that really passed.
            t = now();
        }
    }
    double dt = t - m_last;
    // Takes the full time, not the capped one: after a 2 second stall this call returns 0.25 and
    // the next one measures normally, so the rest is dropped.
    m_last = t;
    return std::min(dt, 0.25); // a stall (a dragged window) counts as a quarter second
}

// Seconds since the Unix epoch. The system clock can be set while running, which is why nextFrame
// measures with the steady clock instead.
double RealClock::wallClockUtc() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
