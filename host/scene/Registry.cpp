/*
 * Keeps the list of known types and moves field values between JSON and live objects. readFields
 * matches each JSON member to a field by name or alias, readField checks the upper limit, and the
 * field's ops do the conversion, for which the read helpers here are the building blocks. A helper
 * that fails reports through ctx and leaves its output untouched, so the field keeps the value it
 * had. Writing, copying and asset collection go through the same field lists and ops.
 */
#include "host/scene/Scene.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "host/core/Asset.h"
#include "host/core/Log.h"

namespace registry {
namespace {
// Transform is part of every object, so it is known in every program from the start.
std::vector<TypeInfo*>& types() {
    static std::vector<TypeInfo*> v = [] {
        TypeInfo& t = typeInfoOf<Transform>();
        t.name = "Transform";
        t.registered = true;
        return std::vector<TypeInfo*>{&t};
    }();
    return v;
}
} // namespace
// Names are compared exactly, and the first type added under a name wins.
const TypeInfo* find(std::string_view name) {
    for (TypeInfo* t : types())
        if (t->name == name) return t;
    return nullptr;
}
// Returns a snapshot; types added later do not appear in it.
std::vector<const TypeInfo*> all() { return {types().begin(), types().end()}; }
// Adding the same TypeInfo twice has no effect. The test is on the pointer, not the name, so two
// types sharing a name can both be listed.
void add(TypeInfo* t) {
    for (TypeInfo* x : types())
        if (x == t) return;
    types().push_back(t);
}
} // namespace registry

// Finds the counterpart by position, so a clone must hold its components in the same order as the
// source. An object that maps to itself is not part of the clone, and its component is returned as
// it is. The result is null if the copy has no component at that position.
Component* CloneContext::remapComponent(Component* original) const {
    SceneObject* src = &original->object();
    SceneObject* dst = remap(src);
    if (dst == src) return original;
    const auto& sc = src->components();
    const auto& dc = dst->components();
    for (size_t i = 0; i < sc.size() && i < dc.size(); ++i)
        if (sc[i].get() == original) return dc[i].get();
    return nullptr;
}

bool FieldInfo::matches(std::string_view key) const {
    if (name == key) return true;
    for (auto& a : aliases)
        if (a == key) return true;
    return false;
}

// The result points into the fields vector, so it is valid only while that vector is not changed.
const FieldInfo* TypeInfo::findField(std::string_view key) const {
    for (auto& f : fields)
        if (f.matches(key)) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::findMethod(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

// If several names share a value, the first one listed is returned.
const char* EnumInfo::nameOf(int v) const {
    for (auto& [n, x] : values)
        if (x == v) return n.c_str();
    return nullptr;
}

// out is written only on a match, which readEnum relies on to keep the old value.
bool EnumInfo::valueOf(std::string_view name, int& out) const {
    for (auto& [n, x] : values)
        if (n == name) {
            out = x;
            return true;
        }
    return false;
}

namespace fieldio {

static std::string found(const json::Value& v) {
    return std::string(", found ") + json::kindName(v.kind);
}

bool readBool(const json::Value& v, ReadContext& ctx, bool& out) {
    if (!v.isBool()) {
        ctx.error(v, "expected true or false" + found(v));
        return false;
    }
    out = v.boolean;
    return true;
}

bool readInt(const json::Value& v, ReadContext& ctx, int64_t& out) {
    if (!v.isNumber() || !v.isInteger) {
        // The bound lies just under 2^53, about 9.007e15, up to which a double holds every whole
        // number exactly. It also keeps the cast below within the range of int64_t.
        if (v.isNumber() && std::isfinite(v.number) && v.number == std::floor(v.number) &&
            std::fabs(v.number) < 9e15) {
            out = static_cast<int64_t>(v.number); // 3.0 reads as 3
            return true;
        }
        // "found a number" would puzzle whoever wrote 3.5: show the value instead.
        ctx.error(v, "expected a whole number" +
                         (v.isNumber() ? ", found " + Log::num(v.number) : found(v)));
        return false;
    }
    out = v.integer;
    return true;
}

bool readFloat(const json::Value& v, ReadContext& ctx, double& out) {
    if (!v.isNumber()) {
        ctx.error(v, "expected a number" + found(v));
        return false;
    }
    out = v.number;
    return true;
}

bool readString(const json::Value& v, ReadContext& ctx, std::string& out) {
    if (!v.isString()) {
        ctx.error(v, "expected a string" + found(v));
        return false;
    }
    out = v.string;
    return true;
}

bool readFloats(const json::Value& v, ReadContext& ctx, float* out, int n, const char* what) {
    if (!v.isArray() || static_cast<int>(v.items.size()) != n) {
        ctx.error(v, std::string("expected ") + what + " of " + std::to_string(n) + " numbers" +
                         (v.isArray() ? ", found " + std::to_string(v.items.size()) : found(v)));
        return false;
    }
    // All items are checked before the first is stored, so a bad third number cannot leave a
    // vector half changed.
    for (int i = 0; i < n; ++i) {
        const json::Value& x = v.items[static_cast<size_t>(i)];
        if (!x.isNumber()) {
            ctx.error(x, "expected a number" + found(x));
            return false;
        }
        // 1e39 is finite as a double but becomes infinite as a float, whose largest value is about
        // 3.4e38. A value that was already infinite is let through.
        if (std::isfinite(x.number) && !std::isfinite(static_cast<float>(x.number))) {
            ctx.error(x, "value is too large for this field (a single-precision number)");
            return false;
        }
    }
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(v.items[static_cast<size_t>(i)].number);
    return true;
}

// Accepts a name or a number, but the number must equal one of the named values, so a sum of two
// flags is refused unless it has a name itself. Unlike readInt, this takes no number that lacks
// the isInteger mark, even if its value is whole.
bool readEnum(const json::Value& v, ReadContext& ctx, const EnumInfo& e, int& out) {
    if (v.isString()) {
        if (e.valueOf(v.string, out)) return true;
        std::string names;
        for (auto& [n, x] : e.values) names += (names.empty() ? "" : ", ") + n;
        ctx.error(v, "unknown value \"" + v.string + "\" (one of: " + names + ")");
        return false;
    }
    int64_t i;
    if (v.isNumber() && v.isInteger) {
        i = v.integer;
        // Range first: a value past 32 bits must not wrap round onto a named one.
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max() &&
            e.nameOf(static_cast<int>(i))) {
            out = static_cast<int>(i);
            return true;
        }
        ctx.error(v, "value " + std::to_string(i) + " is out of range");
        return false;
    }
    if (v.isNumber()) ctx.error(v, "expected a name or a whole number, found " + Log::num(v.number));
    else ctx.error(v, "expected a name or a number" + found(v));
    return false;
}

json::Value writeFloats(const float* in, int n) {
    json::Value a = json::Value::makeArray();
    for (int i = 0; i < n; ++i) a.add(FieldTraits<float>::write(in[i]));
    return a;
}

// A bad or unknown member is reported and the loop goes on, so one pass shows all the mistakes at
// this level. Fields that the JSON does not mention are left alone.
void readFields(void* owner, const std::vector<FieldInfo>& fields, const json::Value& v,
                ReadContext& ctx) {
    if (!v.isObject()) {
        ctx.error(v, "expected an object" + found(v));
        return;
    }
    for (auto& [key, val] : v.members) {
        const FieldInfo* f = nullptr;
        for (auto& x : fields)
            if (x.matches(key)) {
                f = &x;
                break;
            }
        if (!f) {
            ctx.error(val, "unknown field \"" + key + "\"");
            continue;
        }
        readField(*f, owner, val, ctx, true);
    }
}

namespace {
// Whole numbers as whole numbers ("100000", not "1e+05").
std::string numberText(double x) {
    // Below 1e15 the conversion to int64_t is exact and cannot overflow.
    if (std::floor(x) == x && std::abs(x) < 1e15) return std::to_string(int64_t(x));
    return Log::num(x);
}
} // namespace

void readField(const FieldInfo& f, void* owner, const json::Value& v, ReadContext& ctx, bool inRecord) {
    // Written as "not at most" so that NaN, which fails every comparison, is refused too. Only a
    // value that is itself a number is tested; numbers inside an array or object are not compared
    // with maxValue here.
    if (v.isNumber() && !(v.isInteger ? double(v.integer) <= f.maxValue : v.number <= f.maxValue)) {
        // The loader names the component's field; a field of a record inside it is named here.
        ctx.error(v, (inRecord ? "\"" + f.name + "\" " : std::string()) +
                         (v.isInteger ? std::to_string(v.integer) : numberText(v.number)) +
                         " is above the most it may be, " + numberText(f.maxValue));
        return;
    }
    f.ops->read(f.address(owner), v, ctx);
}

json::Value writeFields(const void* owner, const std::vector<FieldInfo>& fields) {
    json::Value o = json::Value::makeObject();
    // Fields go out under their main name, so data read through an alias is saved under the main
    // one. The const_cast only serves to get the address.
    for (auto& f : fields) o.set(f.name, f.ops->write(f.address(const_cast<void*>(owner))));
    return o;
}

// One field list gives the addresses in both objects, so dst and src must be of the type it
// describes. ctx is passed on so that references can be pointed at the clone.
void copyFields(void* dst, const void* src, const std::vector<FieldInfo>& fields,
                const CloneContext& ctx) {
    for (auto& f : fields) f.ops->copy(f.address(dst), f.address(const_cast<void*>(src)), ctx);
}

void collectAssets(const std::vector<FieldInfo>& fields, const json::Value& v,
                   std::vector<AssetRequest>& out) {
    // Works on the JSON alone, without an object to fill. Wrong shapes and unknown keys are passed
    // over silently here; readFields is where they are reported.
    if (!v.isObject()) return;
    for (auto& [key, val] : v.members)
        for (auto& f : fields)
            if (f.matches(key)) {
                f.ops->assets(val, out);
                break;
            }
}

// On a value that is not a string, set is not called.
void resolveRef(const json::Value& v, ReadContext& ctx, std::function<void(SceneObject*)> set) {
    if (!v.isString()) {
        ctx.error(v, "expected an object path string" + found(v));
        return;
    }
    ctx.resolveObject(v, std::move(set));
}

json::Value writeObjectRef(const SceneObject* o) {
    // Paths into templates carry the "$templates/" prefix the scene loader resolves, so
    // a written reference to a template reads back as the template, not a live namesake.
    const Transform* root = &o->transform();
    while (root->parent()) root = root->parent();
    std::string path = o->transform().path();
    // The topmost ancestor is asked, so a reference to a child deep inside a template gets the
    // prefix as well.
    if (root->object().isTemplate()) path = "$templates/" + path;
    return json::Value::makeString(std::move(path));
}

std::string assetPathOf(const void* asset) { return Assets::pathOf(asset); }

} // namespace fieldio

// Returns -1 for a character that is not a hex digit, which the colour reader tests for.
static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void FieldTraits<Color>::read(Color& f, const json::Value& v, ReadContext& c) {
    if (v.isString()) {
        const std::string& s = v.string;
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float ch[4] = {0, 0, 0, 1};
            bool ok = true;
            // i is the position just before each digit pair, so i = 0, 2, 4, 6 fill r, g, b, a.
            // "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0; the loop ends before i =
            // 6, and alpha stays 1.
            for (size_t i = 0; i + 1 < s.size(); i += 2) {
                int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
                if (hi < 0 || lo < 0) ok = false;
                else ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            // A bad digit falls through to the error below, with f unchanged.
            if (ok) {
                f = {ch[0], ch[1], ch[2], ch[3]};
                return;
            }
        }
        c.error(v, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + s + "\"");
        return;
    }
    if (v.isArray() && (v.items.size() == 3 || v.items.size() == 4)) {
        // Three numbers leave alpha at 1. Channels are stored as given, without scaling or
        // clamping, so 255 here is not the same as "ff" in the string form.
        float ch[4] = {0, 0, 0, 1};
        if (fieldio::readFloats(v, c, ch, static_cast<int>(v.items.size()), "a colour"))
            f = {ch[0], ch[1], ch[2], ch[3]};
        return;
    }
    c.error(v, std::string("expected a colour [r, g, b(, a)] or \"#rrggbb\", found ") +
                   json::kindName(v.kind));
}

json::Value FieldTraits<Color>::write(const Color& f) {
    // Reads four floats in a row starting at r, so Color must keep r, g, b and a adjacent and in
    // that order. The result is an array of four even if the colour was read from a string.
    return fieldio::writeFloats(&f.r, 4);
}
