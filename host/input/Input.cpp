/*
 * Holds this frame's and the previous frame's input and answers queries by comparing the two. A
 * poll starts with beginPoll(), which copies current to previous; the backend then writes the new
 * values through the setters or current(). Named axes are worked out on request from their
 * definitions, joystick axes and keys, unless an override is set for the name. Keys can be asked
 * for by name, and unknown names are logged once.
 */
#include "host/input/Input.h"

#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "host/core/Log.h"

namespace {
// All input state lives in this one object. The std::less<> containers can be searched with a
// string_view without building a string.
struct Store {
    InputState cur, prev;
    std::vector<Input::AxisDef> axes;
    std::map<std::string, float, std::less<>> overrides;
    std::set<std::string, std::less<>> warned;
};
Store& st() {
    static Store s;
    return s;
}

// Indexed by Key, so the order must match the enum. The assertion below catches a wrong count but
// not two swapped names.
const char* const kNames[] = {
    "none", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
    "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "escape", "space", "return", "tab", "backspace", "delete", "insert", "home", "end",
    "page up", "page down", "up", "down", "left", "right", "left shift", "right shift",
    "left ctrl", "right ctrl", "left alt", "right alt", "-", "=", "[", "]", ";", "'", ",",
    ".", "/", "\\", "`", "[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]",
    "[9]", "[+]", "[-]", "enter"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Key::Count));

size_t idx(Key k) { return static_cast<size_t>(k); }
// Joysticks count from 1 and buttons or axes from 0; n is the exclusive limit for b. Callers
// subtract 1 from j only after this check.
bool validJoy(int j, int b, int n) { return j >= 1 && j <= kMaxJoysticks && b >= 0 && b < n; }

// The whole message is the key, so each different name gets its own single log line.
void warnOnce(const std::string& text) {
    if (st().warned.insert(text).second) Log::error(text);
}

Key named(std::string_view name) {
    Key k = keyFromName(name);
    if (k == Key::None) warnOnce("Input: unknown key name \"" + std::string(name) + "\"");
    return k;
}
} // namespace

const char* keyName(Key k) {
    return idx(k) < idx(Key::Count) ? kNames[idx(k)] : "none";
}

Key keyFromName(std::string_view name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Accepts the short form "esc" too, which the table does not have.
    if (lower == "escape" || lower == "esc") return Key::Escape;
    // Starts at 1 to skip "none". "return" is the main key, while "enter" finds KeypadEnter, the
    // last entry.
    for (size_t i = 1; i < idx(Key::Count); ++i)
        if (lower == kNames[i]) return static_cast<Key>(i);
    return Key::None;
}

bool Input::getKey(Key k) { return k != Key::None && idx(k) < idx(Key::Count) && st().cur.keys[idx(k)]; }
// Down means held now and not held in the previous state, so it lasts until the next beginPoll().
bool Input::getKeyDown(Key k) {
    return k != Key::None && idx(k) < idx(Key::Count) && st().cur.keys[idx(k)] && !st().prev.keys[idx(k)];
}
bool Input::getKeyUp(Key k) {
    return k != Key::None && idx(k) < idx(Key::Count) && !st().cur.keys[idx(k)] && st().prev.keys[idx(k)];
}
bool Input::getKey(std::string_view n) { return getKey(named(n)); }
bool Input::getKeyDown(std::string_view n) { return getKeyDown(named(n)); }
bool Input::getKeyUp(std::string_view n) { return getKeyUp(named(n)); }
bool Input::anyKey() {
    for (bool b : st().cur.keys)
        if (b) return true;
    return false;
}

bool Input::getJoystickButton(int j, int b) {
    return validJoy(j, b, kJoystickButtons) && st().cur.joyButtons[size_t(j - 1)][size_t(b)];
}
bool Input::getJoystickButtonDown(int j, int b) {
    return validJoy(j, b, kJoystickButtons) && st().cur.joyButtons[size_t(j - 1)][size_t(b)] &&
           !st().prev.joyButtons[size_t(j - 1)][size_t(b)];
}
bool Input::getJoystickButtonUp(int j, int b) {
    return validJoy(j, b, kJoystickButtons) && !st().cur.joyButtons[size_t(j - 1)][size_t(b)] &&
           st().prev.joyButtons[size_t(j - 1)][size_t(b)];
}
float Input::getJoystickAxis(int j, int a) {
    return validJoy(j, a, kJoystickAxes) ? st().cur.joyAxes[size_t(j - 1)][size_t(a)] : 0.0f;
}

bool Input::hasAxis(std::string_view name) {
    for (auto& a : st().axes)
        if (a.name == name) return true;
    // An override alone makes an axis exist, even without a definition.
    return st().overrides.count(name) != 0;
}

float Input::getAxisRaw(std::string_view name) {
    // An override is returned as stored, with no dead zone, scale or invert applied.
    if (auto it = st().overrides.find(name); it != st().overrides.end()) return it->second;
    bool found = false;
    float best = 0;
    // Several definitions may share a name (a stick and keys); the largest magnitude wins.
    for (auto& a : st().axes) {
        if (a.name != name) continue;
        found = true;
        float v = 0;
        if (a.axis >= 0) {
            if (a.joystick == 0) {
                // Joystick 0 takes the stick pushed furthest; on a tie the lower number wins.
                for (int j = 1; j <= kMaxJoysticks; ++j) {
                    float x = getJoystickAxis(j, a.axis);
                    if (std::fabs(x) > std::fabs(v)) v = x;
                }
            } else {
                v = getJoystickAxis(a.joystick, a.axis);
            }
            // A cut-off without rescaling: with a dead zone of 0.19, 0.15 becomes 0 but 0.2 stays
            // 0.2. It comes before the keys, so it cannot suppress them.
            if (std::fabs(v) < a.deadZone) v = 0;
        }
        // Unset keys are Key::None, which getKey() reports as not pressed. Main and alternative
        // key together count once, and opposite keys cancel out.
        if (getKey(a.positive) || getKey(a.altPositive)) v += 1;
        if (getKey(a.negative) || getKey(a.altNegative)) v -= 1;
        // Stick and key add up before the clamp: 0.5 plus a held key is 1.5, which ends as 1 at
        // scale 1.
        v = math::clamp(v * a.scale, -1.0f, 1.0f);
        if (a.invert) v = -v;
        // The strict comparison keeps the earlier definition when two are equally strong.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    if (!found) warnOnce("Input: axis \"" + std::string(name) + "\" is not defined in the input configuration");
    return std::isfinite(best) ? best : 0.0f;
}

Vec2 Input::mousePosition() { return st().cur.mousePosition; }
Vec2 Input::mouseDelta() { return st().cur.mouseDelta; }
Vec2 Input::mouseScroll() { return st().cur.scroll; }
bool Input::getMouseButton(int b) { return b >= 0 && b < kMouseButtons && st().cur.mouseButtons[size_t(b)]; }
bool Input::getMouseButtonDown(int b) {
    return b >= 0 && b < kMouseButtons && st().cur.mouseButtons[size_t(b)] && !st().prev.mouseButtons[size_t(b)];
}
bool Input::getMouseButtonUp(int b) {
    return b >= 0 && b < kMouseButtons && !st().cur.mouseButtons[size_t(b)] && st().prev.mouseButtons[size_t(b)];
}

// Call once per poll, before writing new values; a second call would make previous equal current
// and lose the Down and Up edges. Keys, buttons and axes carry over until rewritten, but mouse
// delta and scroll describe one frame and restart at zero.
void Input::beginPoll() {
    st().prev = st().cur;
    st().cur.mouseDelta = {};
    st().cur.scroll = {};
}
InputState& Input::current() { return st().cur; }
const InputState& Input::previous() { return st().prev; }
void Input::setKey(Key k, bool down) {
    if (k != Key::None && idx(k) < idx(Key::Count)) st().cur.keys[idx(k)] = down;
}
void Input::setJoystickButton(int j, int b, bool down) {
    if (validJoy(j, b, kJoystickButtons)) st().cur.joyButtons[size_t(j - 1)][size_t(b)] = down;
}
void Input::setJoystickAxis(int j, int a, float v) {
    if (!std::isfinite(v)) v = 0;
    if (validJoy(j, a, kJoystickAxes)) st().cur.joyAxes[size_t(j - 1)][size_t(a)] = math::clamp(v, -1.0f, 1.0f);
}
// Appends without looking for the same name, since getAxisRaw() merges definitions that share one.
void Input::defineAxis(AxisDef def) { st().axes.push_back(std::move(def)); }
void Input::clearAxes() { st().axes.clear(); }
const std::vector<Input::AxisDef>& Input::axes() { return st().axes; }
// An override stays until NaN removes it; beginPoll() and clearAxes() leave it in place. Infinity
// is stored as 0.
void Input::setAxisOverride(std::string_view name, float value) {
    if (std::isnan(value)) {
        if (auto it = st().overrides.find(name); it != st().overrides.end()) st().overrides.erase(it);
        return;
    }
    st().overrides[std::string(name)] = std::isfinite(value) ? value : 0.0f;
}
