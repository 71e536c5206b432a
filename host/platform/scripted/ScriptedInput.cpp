/*
 * Plays a JSON script of timed entries as keyboard, joystick, axis and headset input. Loading
 * reads the text into a time-ordered entry list, with Reader checking fields and keeping the first
 * error with its line and column. On each poll, apply() works out the input for the current time
 * from that list: keys, buttons and flags hold their last given value, while axes, touch position
 * and motion values can slide towards the next entry that names them. The results go into the
 * shared Input and Headset state, so beginPoll() comes before apply() and sanitize() after it.
 */
#include "host/platform/scripted/ScriptedInput.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/core/Json.h"
#include "host/scene/SceneFile.h"
#include "host/time/Time.h"

namespace {

// Reads one file; the first problem stops it (one error line is all a user needs).
class Reader {
public:
    Reader(std::string_view text, const std::string& where) : m_text(text), m_where(where) {}

    // Set whenever one of the reading methods has returned false; parse() relies on this when it
    // dereferences the error without a check.
    std::optional<Error> error;

    // Returns false in every case so that a caller can write "return fail(...)". A later call
    // keeps the first error, which is the one closest to the cause.
    bool fail(const json::Value& at, const std::string& what) {
        if (!error) {
            auto [line, col] = json::lineColumn(m_text, at.offset);
            error = makeError(m_where + ":" + std::to_string(line) + ":" + std::to_string(col), what);
        }
        return false;
    }

    // The finite check matters because these values go into interpolation, where one infinity or
    // NaN would spread to the result. On failure, out is left as it was.
    bool number(const json::Value& v, const std::string& name, float& out) {
        if (!v.isNumber() || !std::isfinite(v.number))
            return fail(v, "\"" + name + "\" must be a number, found " + json::kindName(v.kind));
        out = static_cast<float>(v.number);
        return true;
    }
    bool boolean(const json::Value& v, const std::string& name, std::optional<bool>& out) {
        if (!v.isBool()) return fail(v, "\"" + name + "\" must be true or false, found " + json::kindName(v.kind));
        out = v.boolean;
        return true;
    }
    // Writes n consecutive floats starting at out. A bad item in the middle leaves the earlier
    // ones written, so callers pass a local and copy it out after success.
    bool floats(const json::Value& v, const std::string& name, float* out, int n) {
        if (!v.isArray() || static_cast<int>(v.items.size()) != n)
            return fail(v, "\"" + name + "\" must be a list of " + std::to_string(n) + " numbers");
        for (int i = 0; i < n; ++i)
            if (!number(v.items[static_cast<size_t>(i)], name, out[i])) return false;
        return true;
    }
    template <class V> bool vec(const json::Value& v, const std::string& name, std::optional<V>& out) {
        V x;
        // The list length comes from the type's size: a type of two floats needs two numbers, one
        // of three needs three. It holds only for types made purely of floats with x first; an
        // extra member would change the script format.
        if (!floats(v, name, &x.x, sizeof(V) / sizeof(float))) return false;
        out = x;
        return true;
    }
    // Accepts two forms, told apart by the JSON kind: a list of three Euler angles, or an object
    // whose single member is "quat". Both end as a Quat, so playback needs no knowledge of which
    // was written.
    bool rotation(const json::Value& v, std::optional<Quat>& out) {
        if (v.isObject()) {
            const json::Value* q = v.find("quat");
            if (!q || v.members.size() != 1)
                return fail(v, "\"orientation\" is [x, y, z] Euler degrees or {\"quat\": [x, y, z, w]}");
            Quat r;
            if (!floats(*q, "quat", &r.x, 4)) return false;
            // Normalizing needs a length above zero, so a near-zero sum of magnitudes is refused.
            // [0, 0, 0, 2] has the sum 2, passes and is scaled to [0, 0, 0, 1]. Written as a
            // negated "greater than", the test also refuses NaN.
            if (!(std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z) + std::fabs(r.w) > 1e-6f))
                return fail(*q, "an orientation quaternion must not be zero");
            out = math::normalize(r);
            return true;
        }
        Vec3 e;
        if (!v.isArray() || v.items.size() != 3)
            return fail(v, "\"orientation\" is [x, y, z] Euler degrees or {\"quat\": [x, y, z, w]}");
        if (!floats(v, "orientation", &e.x, 3)) return false;
        out = math::euler(e);
        return true;
    }

    // Numbers are taken as a raw mask, limited to what 32 bits hold and not compared with the
    // named values. Names must match in case and spelling.
    bool controller(const json::Value& v, std::optional<uint32_t>& out) {
        static const std::pair<const char*, uint32_t> names[] = {
            {"None", HeadsetController::None},
            {"LTrackedRemote", HeadsetController::LTrackedRemote},
            {"RTrackedRemote", HeadsetController::RTrackedRemote},
            {"Touchpad", HeadsetController::Touchpad},
            {"Gamepad", HeadsetController::Gamepad}};
        if (v.isNumber() && v.isInteger && v.integer >= 0 && v.integer <= 0xFFFFFFFFll) {
            out = static_cast<uint32_t>(v.integer);
            return true;
        }
        if (v.isString()) {
            for (auto& [n, m] : names)
                if (v.string == n) {
                    out = m;
                    return true;
                }
        }
        return fail(v, "\"activeController\" is one of None, LTrackedRemote, RTrackedRemote, "
                       "Touchpad, Gamepad (or a controller mask number)");
    }

    bool headset(const json::Value& v, InputScript::Entry& e) {
        if (!v.isObject()) return fail(v, "\"headset\" must be an object");
        // Used only for the spelling suggestion. A new field needs a branch in the chain below to
        // be read, and an entry here to be suggested.
        static const std::vector<std::string> known = {
            "present",  "activeController", "touching",        "touchPosition", "trigger",
            "back",     "touchpadClick",    "orientation",     "angularVelocity",
            "position", "acceleration"};
        for (auto& [k, x] : v.members) {
            // Keys that start with // serve as comments inside the JSON, so their values are
            // skipped unread.
            if (k.rfind("//", 0) == 0) continue;
            bool ok = true;
            if (k == "present") ok = boolean(x, k, e.present);
            else if (k == "activeController") ok = controller(x, e.activeController);
            else if (k == "touching") ok = boolean(x, k, e.touching);
            else if (k == "touchPosition") ok = vec(x, k, e.touchPosition);
            else if (k == "trigger") ok = boolean(x, k, e.trigger);
            else if (k == "back") ok = boolean(x, k, e.back);
            else if (k == "touchpadClick") ok = boolean(x, k, e.touchpadClick);
            else if (k == "orientation") ok = rotation(x, e.orientation);
            else if (k == "angularVelocity") ok = vec(x, k, e.angularVelocity);
            else if (k == "position") ok = vec(x, k, e.position);
            else if (k == "acceleration") ok = vec(x, k, e.acceleration);
            else {
                std::string n = scenefile::nearest(k, known);
                return fail(x, "unknown headset field \"" + k + "\"" +
                                   (n.empty() ? "" : " (did you mean \"" + n + "\"?)"));
            }
            if (!ok) return false;
        }
        return true;
    }

    // Gathers joystick and button pairs locally and stores them after the whole value has passed.
    // An empty list still sets the field, which is how a script releases all buttons; leaving the
    // field out keeps the earlier ones held.
    bool joystickButtons(const json::Value& v, InputScript::Entry& e) {
        std::vector<std::pair<int, int>> out;
        auto button = [&](const json::Value& b, int joy) {
            if (!b.isNumber() || !b.isInteger || b.integer < 0 || b.integer >= kJoystickButtons)
                return fail(b, "a joystick button is a number from 0 to " + std::to_string(kJoystickButtons - 1));
            out.emplace_back(joy, static_cast<int>(b.integer));
            return true;
        };
        if (v.isArray()) {
            for (auto& b : v.items)
                if (!button(b, 1)) return false;
        } else if (v.isObject()) {
            for (auto& [k, list] : v.members) {
                int joy = 0;
                // One digit character is turned into its number, so "1" gives 1. Names such as "0"
                // or "10" leave joy at 0, which the next line refuses.
                if (k.size() == 1 && k[0] >= '1' && k[0] < '1' + kMaxJoysticks) joy = k[0] - '0';
                if (!joy) return fail(list, "joysticks are named \"1\" to \"" + std::to_string(kMaxJoysticks) + "\"");
                if (!list.isArray()) return fail(list, "expected a list of button numbers");
                for (auto& b : list.items)
                    if (!button(b, joy)) return false;
            }
        } else {
            return fail(v, "\"joystickButtons\" is a list of buttons held on joystick 1, or "
                           "{\"1\": [...], \"2\": [...]}");
        }
        e.joyButtons = std::move(out);
        return true;
    }

    bool entry(const json::Value& v, double fps, InputScript::Entry& e) {
        if (!v.isObject()) return fail(v, std::string("each entry is an object {\"t\": seconds, ...}, found ") + json::kindName(v.kind));
        static const std::vector<std::string> known = {"t", "frame", "step", "keys", "joystickButtons",
                                                       "axes", "headset"};
        const json::Value* t = v.find("t");
        const json::Value* f = v.find("frame");
        // The two sides are equal when both fields are present and also when both are missing, so
        // this one test refuses either case.
        if ((t != nullptr) == (f != nullptr)) return fail(v, "each entry has either \"t\" (seconds) or \"frame\"");
        if (t) {
            if (!t->isNumber() || !std::isfinite(t->number) || t->number < 0)
                return fail(*t, "\"t\" is a time in seconds, 0 or more");
            e.t = t->number;
        } else {
            if (!f->isNumber() || !f->isInteger || f->integer < 0)
                return fail(*f, "\"frame\" is a frame number, 0 or more");
            // Frames become seconds here, so the rest of the code deals with one unit: frame 90 at
            // 60 fps is 1.5 s.
            e.t = static_cast<double>(f->integer) / fps;
        }
        for (auto& [k, x] : v.members) {
            if (k.rfind("//", 0) == 0 || k == "t" || k == "frame") continue;
            if (k == "step") {
                // boolean() writes to an optional, and has filled it whenever it returns true, so
                // the dereference below has a value.
                std::optional<bool> s;
                if (!boolean(x, k, s)) return false;
                // Concerns the way into this entry: with step set, sliding values hold their
                // previous value until this time and then jump, instead of ramping towards it.
                e.step = *s;
            } else if (k == "keys") {
                if (!x.isArray()) return fail(x, "\"keys\" is a list of the key names held");
                // The list is the complete set of keys held from this time on, not a change to the
                // previous set. An empty list therefore releases everything.
                std::vector<Key> keys;
                for (auto& kn : x.items) {
                    // Key::None doubles as the "unknown" result here, so a script cannot list it
                    // as a key; an empty list says the same thing.
                    Key key = kn.isString() ? keyFromName(kn.string) : Key::None;
                    if (key == Key::None)
                        return fail(kn, "unknown key " + (kn.isString() ? "\"" + kn.string + "\"" : std::string("(not a string)")) +
                                            " (names like \"a\", \"1\", \"space\", \"return\", \"escape\", \"left shift\", \"up\")");
                    keys.push_back(key);
                }
                e.keys = std::move(keys);
            } else if (k == "joystickButtons") {
                if (!joystickButtons(x, e)) return false;
            } else if (k == "axes") {
                if (!x.isObject()) return fail(x, "\"axes\" is an object {\"AxisName\": value}");
                for (auto& [name, val] : x.members) {
                    // Once an input configuration names the axes, a name outside it
                    // is a typo that would silently do nothing.
                    if (!Input::axes().empty()) {
                        // Several axis definitions may share a name, so the names are made unique
                        // before they appear in the error. This vector hides the outer list of
                        // field names inside this block.
                        std::vector<std::string> known;
                        for (const Input::AxisDef& d : Input::axes())
                            if (std::find(known.begin(), known.end(), d.name) == known.end()) known.push_back(d.name);
                        if (std::find(known.begin(), known.end(), name) == known.end()) {
                            std::string list;
                            for (auto& n : known) list += (list.empty() ? "\"" : ", \"") + n + "\"";
                            return fail(val, "unknown axis \"" + name + "\" (the axes are " + list + ")");
                        }
                    }
                    // A null is stored as an entry without a value, which differs from not naming
                    // the axis: it ends the script's hold on the axis from this time on.
                    if (val.isNull()) {
                        e.axes.emplace_back(name, std::nullopt);
                        continue;
                    }
                    float a = 0;
                    if (!number(val, name, a)) return false;
                    if (a < -1 || a > 1) return fail(val, "an axis value is from -1 to 1");
                    e.axes.emplace_back(name, a);
                }
            } else if (k == "headset") {
                if (!headset(x, e)) return false;
            } else {
                std::string n = scenefile::nearest(k, known);
                return fail(x, "unknown field \"" + k + "\"" + (n.empty() ? "" : " (did you mean \"" + n + "\"?)"));
            }
        }
        return true;
    }

private:
    // Neither the text nor the name is copied, so both must outlive the Reader. The text must also
    // be the one that was parsed, since error positions are computed from offsets into it.
    std::string_view m_text;
    const std::string& m_where;
};

constexpr double kEps = 1e-6; // sums of 1/fps steps must still meet "t": 2.0

// Index of the last entry at or before t that gives the value, or -1.
template <class Has> int lastAt(const std::vector<InputScript::Entry>& es, double t, Has has) {
    // The scan stops at the first entry later than t, which is why parse() insists on time order.
    // Where several entries share a time, the last one in the list wins.
    int found = -1;
    for (size_t i = 0; i < es.size() && es[i].t <= t + kEps; ++i)
        if (has(es[i])) found = static_cast<int>(i);
    return found;
}
// Finds the next entry that gives the value, however far ahead, skipping entries that leave it
// out; -1 means nothing follows.
template <class Has> int nextAfter(const std::vector<InputScript::Entry>& es, int from, Has has) {
    for (size_t i = static_cast<size_t>(from + 1); i < es.size(); ++i)
        if (has(es[i])) return static_cast<int>(i);
    return -1;
}

// Piecewise-linear value of a continuous channel at t.
template <class T, class Get, class Mix>
T track(const std::vector<InputScript::Entry>& es, double t, T fallback, Get get, Mix mix,
        bool (*allowMix)(const std::vector<InputScript::Entry>&, int, int) = nullptr) {
    auto has = [&](const InputScript::Entry& e) { return get(e).has_value(); };
    int a = lastAt(es, t, has);
    // Before the first entry that gives the value there is no ramp from the fallback: the fallback
    // holds, then the value jumps.
    if (a < 0) return fallback;
    T va = *get(es[static_cast<size_t>(a)]);
    int b = nextAfter(es, a, has);
    if (b < 0) return va;
    const auto& eb = es[static_cast<size_t>(b)];
    // Entries may share a time, or be out of order within the parser's tolerance, so this also
    // keeps the division below from a zero or negative span.
    if (eb.step || eb.t <= es[static_cast<size_t>(a)].t) return va;
    if (allowMix && !allowMix(es, a, b)) return va;
    // With 0 at 1 s and 10 at 3 s, t = 1.5 gives k = 0.5 / 2 = 0.25 and a linear mix of 2.5. The
    // clamp below is needed because lastAt() accepts an entry slightly later than t, which makes k
    // slightly negative.
    float k = static_cast<float>((t - es[static_cast<size_t>(a)].t) / (eb.t - es[static_cast<size_t>(a)].t));
    return mix(va, *get(eb), std::clamp(k, 0.0f, 1.0f));
}

// Replays the touch flags from the start up to and including the given entry. Entries that don't
// mention touching leave it unchanged, and the finger starts up.
bool touchingAt(const std::vector<InputScript::Entry>& es, int upTo) {
    bool touching = false;
    for (int i = 0; i <= upTo; ++i)
        if (es[static_cast<size_t>(i)].touching) touching = *es[static_cast<size_t>(i)].touching;
    return touching;
}

} // namespace

Result<InputScript> InputScript::parse(std::string_view text, const std::string& where, double fps) {
    // Written as a negation so that NaN falls back to 60 as well as zero and negative rates; frame
    // numbers are divided by this.
    if (!(fps > 0)) fps = 60;
    auto tree = scenefile::parseJson(text, where);
    if (!tree) return tree.error();
    Reader r(text, where);
    const json::Value& root = tree.value();
    if (!root.isArray()) {
        r.fail(root, "an input script is a list of entries [{\"t\": 0, ...}, ...]");
        return *r.error;
    }
    InputScript s;
    double last = 0;
    for (auto& v : root.items) {
        Entry e;
        if (!r.entry(v, fps, e)) return *r.error;
        // Equal times are allowed, and so is a step back of up to kEps, because times converted
        // from frames may differ from written seconds by rounding.
        if (e.t + kEps < last) {
            r.fail(v, "entries must be in time order (this one is at " + std::to_string(e.t) +
                          " s, after one at " + std::to_string(last) + " s)");
            return *r.error;
        }
        // Keeps the latest time seen, so a series of tiny backward steps, each within the
        // tolerance, cannot add up to a real one.
        last = std::max(last, e.t);
        s.m_entries.push_back(std::move(e));
    }
    return s;
}

Result<InputScript> InputScript::load(const std::string& path, double fps) {
    // With an error code the folder test doesn't throw; a path that doesn't exist gives false and
    // is reported by the open below.
    std::error_code dirEc;
    // A folder opens as an empty stream on Linux; say what it is instead.
    if (std::filesystem::is_directory(path, dirEc)) return makeError(path, "is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError(path, "cannot open the input script");
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path, fps);
}

// Rebuilds the input from the entries for the given t instead of advancing a cursor, so calls may
// skip ahead or go back in time. The one thing kept between calls is the list of axis names.
void InputScript::apply(double t) const {
    const auto& es = m_entries;
    if (es.empty()) {
        // No script: nothing held, and the headset keeps reading as absent.
        Input::current().keys = {};
        return;
    }
    // Keys: the set held from the last entry that lists them.
    InputState& in = Input::current();
    // Cleared first because an entry lists what is held, not what changed: a key missing from the
    // newest list must read as released.
    in.keys = {};
    if (int k = lastAt(es, t, [](const Entry& e) { return e.keys.has_value(); }); k >= 0)
        for (Key key : *es[static_cast<size_t>(k)].keys) Input::setKey(key, true);
    for (auto& pad : in.joyButtons) pad = {};
    if (int k = lastAt(es, t, [](const Entry& e) { return e.joyButtons.has_value(); }); k >= 0)
        for (auto [joy, b] : *es[static_cast<size_t>(k)].joyButtons) Input::setJoystickButton(joy, b, true);

    // Named axes, each its own track.
    for (auto& e : es)
        for (auto& [name, v] : e.axes)
            if (std::find(m_axesSeen.begin(), m_axesSeen.end(), name) == m_axesSeen.end())
                m_axesSeen.push_back(name);
    // The names come from the whole script, including entries still ahead, so an axis is also
    // handled before its first entry, where it gets no scripted value.
    for (auto& name : m_axesSeen) {
        // The last entry at or before t that names the axis decides whether it is set.
        std::optional<float> cur;
        int a = -1;
        for (size_t i = 0; i < es.size() && es[i].t <= t + kEps; ++i)
            for (auto& [n, v] : es[i].axes)
                if (n == name) {
                    cur = v;
                    a = static_cast<int>(i);
                }
        // NAN stands for "no scripted value", both before the first entry that names the axis and
        // after a null. Passing it on each poll removes a number set earlier.
        if (a < 0 || !cur) {
            Input::setAxisOverride(name, NAN);
            continue;
        }
        float value = *cur;
        // Looks for the next entry that names this axis, and that entry ends the search whether it
        // is used or not. From -1 at 0 s to 1 at 2 s, t = 0.5 gives k = 0.25 and the value -0.5.
        // If that entry has a null or a step, the current value holds until its time.
        for (size_t i = static_cast<size_t>(a + 1); i < es.size(); ++i) {
            const Entry& eb = es[i];
            auto it = std::find_if(eb.axes.begin(), eb.axes.end(), [&](auto& p) { return p.first == name; });
            if (it == eb.axes.end()) continue;
            if (it->second && !eb.step && eb.t > es[static_cast<size_t>(a)].t) {
                float k = static_cast<float>((t - es[static_cast<size_t>(a)].t) / (eb.t - es[static_cast<size_t>(a)].t));
                value = math::lerp(value, *it->second, k);
            }
            break;
        }
        Input::setAxisOverride(name, value);
    }

    // Headset: a scripted controller is there unless the script says otherwise.
    HeadsetState& h = Headset::state();
    // Takes a pointer to one of the entry's optional bool fields, so the flags below share one
    // rule: the last value given at or before t, or the fallback if none was.
    auto flag = [&](auto member, bool fallback) {
        int k = lastAt(es, t, [&](const Entry& e) { return (e.*member).has_value(); });
        return k < 0 ? fallback : *(es[static_cast<size_t>(k)].*member);
    };
    h.present = flag(&Entry::present, true);
    {
        int k = lastAt(es, t, [](const Entry& e) { return e.activeController.has_value(); });
        h.activeController = k < 0 ? HeadsetController::RTrackedRemote : *es[static_cast<size_t>(k)].activeController;
    }
    h.touching = flag(&Entry::touching, false);
    // The mask is built anew from three independent flags, so each button keeps its own history
    // and an entry that changes one leaves the others as they were.
    h.buttons = (flag(&Entry::trigger, false) ? HeadsetButton::PrimaryIndexTrigger : 0u) |
                (flag(&Entry::back, false) ? HeadsetButton::Back : 0u) |
                (flag(&Entry::touchpadClick, false) ? HeadsetButton::PrimaryTouchpad : 0u);
    auto lerp2 = [](Vec2 a, Vec2 b, float k) { return Vec2{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k}; };
    auto lerp3 = [](Vec3 a, Vec3 b, float k) {
        return Vec3{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k};
    };
    // The touch position slides only while the finger stays down (a swipe); a new touch
    // lands where its entry says.
    h.touchPosition = track<Vec2>(
        es, t, Vec2{}, [](const Entry& e) { return e.touchPosition; }, lerp2,
        [](const std::vector<Entry>& all, int a, int b) {
            if (!touchingAt(all, a)) return false;
            // An entry that says nothing about touching is an empty optional, which doesn't
            // compare equal to false, so only an explicit lift stops the slide. The target entry
            // counts too: if it lifts the finger, the position holds until then.
            for (int i = a + 1; i <= b; ++i)
                if (all[static_cast<size_t>(i)].touching == false) return false; // lifted in between
            return true;
        });
    // Rotations use slerp because mixing the four components linearly would lose unit length and
    // turn at an uneven rate.
    h.orientation = track<Quat>(es, t, Quat::identity(), [](const Entry& e) { return e.orientation; },
                                [](Quat a, Quat b, float k) { return math::slerp(a, b, k); });
    h.angularVelocity = track<Vec3>(es, t, Vec3{}, [](const Entry& e) { return e.angularVelocity; }, lerp3);
    h.position = track<Vec3>(es, t, Vec3{}, [](const Entry& e) { return e.position; }, lerp3);
    h.acceleration = track<Vec3>(es, t, Vec3{}, [](const Entry& e) { return e.acceleration; }, lerp3);
}

// The device is announced only when the script has entries, so an empty script leaves the
// supported list alone. The destructor makes the same test, and so clears the list only if this
// constructor set it.
ScriptedInput::ScriptedInput(InputScript script) : m_script(std::move(script)) {
    if (!m_script.entries().empty()) Headset::setSupportedDevices({kHeadsetDeviceName});
}

ScriptedInput::~ScriptedInput() {
    if (!m_script.entries().empty()) Headset::setSupportedDevices({});
}

// The order matters: the poll is opened before the script writes its input, and the headset state
// is sanitized once all its fields are in place. Time::now() is read once, so every channel is
// taken at the same moment.
void ScriptedInput::pollInput() {
    Input::beginPoll();
    m_script.apply(Time::now());
    Headset::sanitize();
}
