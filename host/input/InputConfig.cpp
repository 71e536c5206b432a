/*
 * Reads axis definitions from JSON and installs them in Input. The file loader reads the bytes and
 * hands them to the text loader, which parses, checks each member and collects the definitions in
 * a local list. Only when the whole document is valid are the old axes replaced, so an error
 * leaves the current configuration untouched.
 */
#include "host/input/InputConfig.h"

#include <cstdio>

#include "host/core/Json.h"
#include "host/input/Input.h"

namespace {
// Turns the value's offset in the text into a position, giving a location such as
// "input.json:4:17".
Error at(const std::string& where, const std::string& text, const json::Value& v, std::string what) {
    auto [l, c] = json::lineColumn(text, v.offset);
    return makeError(where + ":" + std::to_string(l) + ":" + std::to_string(c), std::move(what));
}
} // namespace

Result<void> loadInputConfigText(const std::string& text, const std::string& where) {
    auto doc = json::parse(text, where);
    if (!doc) return doc.error();
    const json::Value& root = *doc;
    // find() is called only on an object; any other root ends in the same error as a missing
    // "axes".
    const json::Value* axes = root.isObject() ? root.find("axes") : nullptr;
    if (!axes || !axes->isArray()) return at(where, text, root, "expected {\"axes\": [...]}");
    std::vector<Input::AxisDef> defs;
    for (const json::Value& a : axes->items) {
        if (!a.isObject()) return at(where, text, a, "an axis is an object");
        Input::AxisDef d;
        // Each condition tests name, type and range together, so a wrong type or an out-of-range
        // number, such as axis 10, falls through to the final error. Members left out keep the
        // AxisDef defaults.
        for (const json::Member& m : a.members) {
            const std::string& k = m.first;
            const json::Value& v = m.second;
            auto needNumber = [&v]() -> bool { return v.isNumber(); };
            if (k == "name" && v.isString()) d.name = v.string;
            else if (k == "joystick" && needNumber() && v.isInteger && v.integer >= 0 && v.integer <= kMaxJoysticks) d.joystick = static_cast<int>(v.integer);
            else if (k == "axis" && needNumber() && v.isInteger && v.integer >= -1 && v.integer < kJoystickAxes) d.axis = static_cast<int>(v.integer);
            else if (k == "deadZone" && needNumber()) d.deadZone = static_cast<float>(v.number);
            else if (k == "scale" && needNumber()) d.scale = static_cast<float>(v.number);
            else if (k == "invert" && v.isBool()) d.invert = v.boolean;
            else if ((k == "positive" || k == "negative" || k == "altPositive" || k == "altNegative") && v.isString()) {
                // Names are checked here, so a typo is reported with its position at load time.
                Key key = keyFromName(v.string);
                if (key == Key::None) return at(where, text, v, "unknown key name \"" + v.string + "\"");
                (k == "positive" ? d.positive : k == "negative" ? d.negative : k == "altPositive" ? d.altPositive : d.altNegative) = key;
            } else {
                return at(where, text, v, "unknown or mistyped axis member \"" + k + "\"");
            }
        }
        if (d.name.empty()) return at(where, text, a, "an axis needs a \"name\"");
        defs.push_back(std::move(d));
    }
    // From here nothing returns an error. An empty array is valid and removes all axes.
    Input::clearAxes();
    for (auto& d : defs) Input::defineAxis(std::move(d));
    return {};
}

Result<void> loadInputConfig(const std::string& path) {
    // Binary mode keeps the bytes unchanged, so error positions match the file.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return makeError(path, "cannot open the file");
    std::string raw;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) raw.append(buf, n);
    std::fclose(f);
    return loadInputConfigText(raw, path);
}
