// Engine input state: keys, joystick buttons, named axes and the mouse, as of this
// frame. Backends (desktop, scripted) write the state during the input poll; components
// read it. "Down"/"Up" mean the key went down/up this frame; "held" is every frame it
// is down.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/math/Math.h"

enum class Key : uint16_t {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Space, Return, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    Minus, Equals, LeftBracket, RightBracket, Semicolon, Quote, Comma, Period, Slash,
    Backslash, BackQuote,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPlus, KeypadMinus, KeypadEnter,
    Count
};

// Lower-case names: "a", "0", "f1", "escape", "space", "return", "up", "left shift", ...
const char* keyName(Key k);
// Key by name (case-insensitive); Key::None if unknown.
Key keyFromName(std::string_view name);

constexpr int kMaxJoysticks = 4;
constexpr int kJoystickButtons = 20;
constexpr int kJoystickAxes = 10;
constexpr int kMouseButtons = 5;

struct InputState {
    std::array<bool, static_cast<size_t>(Key::Count)> keys{};
    std::array<std::array<bool, kJoystickButtons>, kMaxJoysticks> joyButtons{};
    std::array<std::array<float, kJoystickAxes>, kMaxJoysticks> joyAxes{};
    std::array<bool, kMouseButtons> mouseButtons{};
    Vec2 mousePosition; // pixels, origin bottom-left
    Vec2 mouseDelta;
    Vec2 scroll;
};

class Input {
public:
    static bool getKey(Key k);
    static bool getKeyDown(Key k);
    static bool getKeyUp(Key k);
    // By name; an unknown name logs one error and reads as not pressed.
    static bool getKey(std::string_view name);
    static bool getKeyDown(std::string_view name);
    static bool getKeyUp(std::string_view name);
    static bool anyKey();

    // Joystick buttons, joystick 1..kMaxJoysticks (1 = the first pad), button 0..19.
    static bool getJoystickButton(int joystick, int button);
    static bool getJoystickButtonDown(int joystick, int button);
    static bool getJoystickButtonUp(int joystick, int button);
    static float getJoystickAxis(int joystick, int axis);

    // Named axes from the input configuration; an unknown name logs one error and reads 0.
    static float getAxisRaw(std::string_view name);
    static float getAxis(std::string_view name) { return getAxisRaw(name); }
    static bool hasAxis(std::string_view name);

    static Vec2 mousePosition();
    static Vec2 mouseDelta();
    static Vec2 mouseScroll();
    static bool getMouseButton(int b);
    static bool getMouseButtonDown(int b);
    static bool getMouseButtonUp(int b);

    // ---- backend side ----
    // Start of the input poll: this frame's state becomes the previous one.
    static void beginPoll();
    static InputState& current();
    static const InputState& previous();
    static void setKey(Key k, bool down);
    static void setJoystickButton(int joystick, int button, bool down);
    static void setJoystickAxis(int joystick, int axis, float value);

    // Named axes: each maps to a joystick axis and/or a pair of keys.
    struct AxisDef {
        std::string name;
        int joystick = 1;       // 1-based; 0 = any joystick
        int axis = -1;          // joystick axis index, -1 = none
        Key positive = Key::None, negative = Key::None;
        Key altPositive = Key::None, altNegative = Key::None;
        float deadZone = 0.001f;
        bool invert = false;
        float scale = 1.0f;
    };
    static void defineAxis(AxisDef def);
    static void clearAxes();
    static const std::vector<AxisDef>& axes();
    // Overrides a named axis' value for this frame (scripted input); NaN removes it.
    static void setAxisOverride(std::string_view name, float value);
};
