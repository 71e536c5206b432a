/*
 * Converts gradients, curves and materials between scene JSON and their runtime types, with a read
 * and a write for each. A reader reports problems to the ReadContext and carries on where it can;
 * input of the wrong kind leaves the field as it was. The writers produce the long form whichever
 * shorthand was read, and the readers take that form back, so key names and enum orders must agree
 * on both sides. A material with an asset path travels as that path, one without as an inline
 * object.
 */
#include "host/render/RenderFields.h"

#include "host/core/Asset.h"

namespace {
// Narrows the double that fieldio reads to the float the render types use. On failure `out` is not
// touched, so callers that ignore the result, such as the gradient keys, keep the default value.
bool readFloat(const json::Value& v, ReadContext& c, float& out) {
    double d;
    if (!fieldio::readFloat(v, c, d)) return false;
    out = static_cast<float>(d);
    return true;
}

// The curve reader casts these numbers straight to Curve::WrapMode, and the curve writer indexes
// its own name array with them, so a new mode has to take the same position in both lists.
const EnumInfo& wrapNames() {
    static const EnumInfo i = [] {
        EnumInfo r;
        r.values = {{"Clamp", 0}, {"Loop", 1}, {"PingPong", 2}};
        return r;
    }();
    return i;
}
} // namespace

// `f` is assigned at the end of a branch, so a value of the wrong kind or length leaves it alone.
// Inside an object, though, bad keys are reported and dropped one by one, and the gradient built
// from the remaining keys still replaces `f`.
void FieldTraits<Gradient>::read(Gradient& f, const json::Value& v, ReadContext& c) {
    if (v.isArray()) {
        if (v.items.size() != 2) {
            c.error(v, "a gradient list holds exactly two colours (start, end)");
            return;
        }
        Color a, b;
        FieldTraits<Color>::read(a, v.items[0], c);
        FieldTraits<Color>::read(b, v.items[1], c);
        f = Gradient::twoKey(a, b);
        return;
    }
    if (!v.isObject()) {
        c.error(v, std::string("expected a gradient (two colours or an object), found ") +
                       json::kindName(v.kind));
        return;
    }
    std::vector<Gradient::ColorKey> colors;
    std::vector<Gradient::AlphaKey> alphas;
    if (const json::Value* ck = v.find("colorKeys")) {
        if (!ck->isArray()) c.error(*ck, "colorKeys must be a list");
        else
            for (const json::Value& k : ck->items) {
                Gradient::ColorKey key;
                const json::Value* col = k.find("color");
                const json::Value* t = k.find("time");
                if (!k.isObject() || !col || !t) {
                    c.error(k, "a colour key needs \"color\" and \"time\"");
                    continue;
                }
                FieldTraits<Color>::read(key.color, *col, c);
                readFloat(*t, c, key.time);
                colors.push_back(key);
            }
    }
    if (const json::Value* ak = v.find("alphaKeys")) {
        if (!ak->isArray()) c.error(*ak, "alphaKeys must be a list");
        else
            for (const json::Value& k : ak->items) {
                Gradient::AlphaKey key;
                const json::Value* a = k.find("alpha");
                const json::Value* t = k.find("time");
                if (!k.isObject() || !a || !t) {
                    c.error(k, "an alpha key needs \"alpha\" and \"time\"");
                    continue;
                }
                readFloat(*a, c, key.alpha);
                readFloat(*t, c, key.time);
                alphas.push_back(key);
            }
    }
    // Blend stands when "mode" is absent, and also after an unknown mode has been reported.
    Gradient::Mode mode = Gradient::Mode::Blend;
    if (const json::Value* m = v.find("mode")) {
        if (m->isString() && m->string == "Fixed") mode = Gradient::Mode::Fixed;
        else if (!(m->isString() && m->string == "Blend")) c.error(*m, "mode is \"Blend\" or \"Fixed\"");
    }
    f = Gradient(std::move(colors), std::move(alphas), mode);
}

json::Value FieldTraits<Gradient>::write(const Gradient& f) {
    json::Value o = json::Value::makeObject();
    json::Value ck = json::Value::makeArray();
    for (const auto& k : f.colorKeys()) {
        json::Value e = json::Value::makeObject();
        // Reads three floats starting at r, so g and b must follow it in memory. Alpha is left out
        // because the alpha keys carry it.
        e.set("color", fieldio::writeFloats(&k.color.r, 3));
        e.set("time", FieldTraits<float>::write(k.time));
        ck.add(std::move(e));
    }
    json::Value ak = json::Value::makeArray();
    for (const auto& k : f.alphaKeys()) {
        json::Value e = json::Value::makeObject();
        e.set("alpha", FieldTraits<float>::write(k.alpha));
        e.set("time", FieldTraits<float>::write(k.time));
        ak.add(std::move(e));
    }
    o.set("colorKeys", std::move(ck));
    o.set("alphaKeys", std::move(ak));
    o.set("mode", json::Value::makeString(f.mode() == Gradient::Mode::Fixed ? "Fixed" : "Blend"));
    return o;
}

void FieldTraits<Curve>::read(Curve& f, const json::Value& v, ReadContext& c) {
    const json::Value* keys = &v;
    // Filled on the side and moved into `f` at the very end, so the early returns below leave the
    // old curve whole.
    Curve out;
    if (v.isObject()) {
        keys = v.find("keys");
        if (!keys) {
            c.error(v, "a curve object needs \"keys\"");
            return;
        }
        int w;
        if (const json::Value* p = v.find("preWrap"); p && fieldio::readEnum(*p, c, wrapNames(), w))
            out.preWrap = static_cast<Curve::WrapMode>(w);
        if (const json::Value* p = v.find("postWrap"); p && fieldio::readEnum(*p, c, wrapNames(), w))
            out.postWrap = static_cast<Curve::WrapMode>(w);
    }
    if (!keys->isArray()) {
        c.error(*keys, std::string("expected a list of curve keys, found ") + json::kindName(keys->kind));
        return;
    }
    std::vector<Curve::Key> ks;
    // Runs parallel to `ks`: each accepted key pushes one entry to both, and a rejected key must
    // push to neither, or the flags would shift onto the wrong keys.
    std::vector<bool> autoTangent;
    for (const json::Value& k : keys->items) {
        Curve::Key key;
        if (k.isArray() && (k.items.size() == 2 || k.items.size() == 4)) {
            float x[4] = {0, 0, 0, 0};
            if (!fieldio::readFloats(k, c, x, static_cast<int>(k.items.size()), "a curve key")) continue;
            key = {x[0], x[1], x[2], x[3]};
            autoTangent.push_back(k.items.size() == 2);
        } else if (k.isObject() && k.find("time") && k.find("value")) {
            readFloat(*k.find("time"), c, key.time);
            readFloat(*k.find("value"), c, key.value);
            bool has = false;
            if (const json::Value* t = k.find("inTangent")) has = readFloat(*t, c, key.inTangent);
            // The read stands before `|| has` so that it runs even when inTangent was already
            // found; the other way round, short-circuiting would skip outTangent.
            if (const json::Value* t = k.find("outTangent")) has = readFloat(*t, c, key.outTangent) || has;
            // One given tangent is enough to make the key explicit: the other then keeps the key's
            // default rather than a computed slope.
            autoTangent.push_back(!has);
        } else {
            c.error(k, "a curve key is [time, value], [time, value, in, out] or {\"time\", \"value\"}");
            continue;
        }
        ks.push_back(key);
    }
    // Keys given without tangents get smooth ones: the slope between their neighbours.
    std::vector<size_t> order(ks.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices instead of keys because `autoTangent` is still in file order and is looked up
    // through `order`. The sort is stable, so keys sharing a time stay in the order they were
    // written.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ks[a].time < ks[b].time; });
    std::vector<Curve::Key> sorted;
    for (size_t i : order) sorted.push_back(ks[i]);
    for (size_t j = 0; j < order.size(); ++j) {
        if (!autoTangent[order[j]]) continue;
        // An end key has one neighbour and stands in for the missing one itself. For [0, 0], [0.5,
        // 1], [1, 0] the slopes are (1 - 0) / 0.5 = 2, then (0 - 0) / 1 = 0, then (0 - 1) / 0.5 =
        // -2.
        size_t lo = j == 0 ? 0 : j - 1, hi = j + 1 < sorted.size() ? j + 1 : j;
        float dt = sorted[hi].time - sorted[lo].time;
        // The time span is zero for a lone key, or when the neighbours share one time; a flat
        // tangent then avoids dividing by zero.
        float slope = dt > 0 ? (sorted[hi].value - sorted[lo].value) / dt : 0.0f;
        sorted[j].inTangent = sorted[j].outTangent = slope;
    }
    out.setKeys(std::move(sorted));
    f = std::move(out);
}

json::Value FieldTraits<Curve>::write(const Curve& f) {
    json::Value o = json::Value::makeObject();
    json::Value ks = json::Value::makeArray();
    for (const auto& k : f.keys()) {
        const float x[4] = {k.time, k.value, k.inTangent, k.outTangent};
        // Writes all four numbers even where the tangents were computed, so reading the curve back
        // takes them as explicit and does not derive them again.
        ks.add(fieldio::writeFloats(x, 4));
    }
    o.set("keys", std::move(ks));
    const char* names[] = {"Clamp", "Loop", "PingPong"};
    o.set("preWrap", json::Value::makeString(names[static_cast<int>(f.preWrap)]));
    o.set("postWrap", json::Value::makeString(names[static_cast<int>(f.postWrap)]));
    return o;
}

// Returns null only when `v` is not an object. Other mistakes are reported and skipped, and the
// caller still gets a material with the remaining settings applied.
std::shared_ptr<Material> readMaterial(const json::Value& v, ReadContext& c) {
    if (!v.isObject()) {
        c.error(v, std::string("expected a material object, found ") + json::kindName(v.kind));
        return nullptr;
    }
    // The shader is settled before the other keys, wherever it stands in the object, because
    // Material::create needs it. A missing, malformed or unknown name ends up as Lit.
    const Shader* shader = Shader::get(ShaderKind::Lit);
    if (const json::Value* s = v.find("shader")) {
        if (!s->isString()) c.error(*s, "shader must be a shader name such as \"Lit\"");
        else if (!(shader = Shader::find(s->string))) {
            c.error(*s, "unknown shader \"" + s->string + "\"");
            shader = Shader::get(ShaderKind::Lit);
        }
    }
    auto m = Material::create(shader);
    for (const auto& [key, val] : v.members) {
        // Handled above; without this skip it would be reported as an unknown key.
        if (key == "shader") continue;
        if (key == "name") {
            std::string n;
            if (fieldio::readString(val, c, n)) m->setName(n);
        } else if (key == "color") {
            // Starts from the material's current colour, so whatever the reader does not set keeps
            // its value.
            Color col = m->color();
            FieldTraits<Color>::read(col, val, c);
            m->setColor(col);
        } else if (key == "emission") {
            Color col = m->emissionColor();
            FieldTraits<Color>::read(col, val, c);
            m->setEmissionColor(col);
        } else if (key == "texture") {
            // Null clears the texture, while a string goes through the asset loader. The pointer
            // cast is not checked at run time, so the typeid passed to loadAsset must name the
            // same type as the cast.
            std::string path;
            if (val.isNull()) m->setTexture(nullptr);
            else if (fieldio::readString(val, c, path))
                m->setTexture(std::static_pointer_cast<Texture>(c.loadAsset(typeid(Texture), path, val)));
        } else if (key == "blend") {
            int b;
            if (fieldio::readEnum(val, c, EnumNames<BlendMode>::info(), b)) m->blend = static_cast<BlendMode>(b);
        } else if (key == "floats" || key == "ints" || key == "colors") {
            if (!val.isObject()) {
                c.error(val, key + " must be an object of named values");
                continue;
            }
            for (const auto& [pn, pv] : val.members) {
                if (key == "floats") {
                    float x;
                    if (readFloat(pv, c, x)) m->setFloat(pn, x);
                } else if (key == "ints") {
                    int64_t x;
                    if (fieldio::readInt(pv, c, x)) m->setInt(pn, static_cast<int>(x));
                } else {
                    Color col;
                    FieldTraits<Color>::read(col, pv, c);
                    m->setColor(pn, col);
                }
            }
        } else {
            c.error(val, "unknown material key \"" + key +
                             "\" (shader, name, color, emission, texture, blend, floats, ints, colors)");
        }
    }
    return m;
}

json::Value writeMaterial(const Material& m) {
    json::Value o = json::Value::makeObject();
    o.set("shader", json::Value::makeString(m.shader()->name()));
    if (!m.name().empty()) o.set("name", json::Value::makeString(m.name()));
    o.set("color", FieldTraits<Color>::write(m.color()));
    o.set("emission", FieldTraits<Color>::write(m.emissionColor()));
    if (m.texture()) o.set("texture", json::Value::makeString(Assets::pathOf(m.texture().get())));
    // Indexed by the enum's value, so the order must follow BlendMode and the spellings must match
    // the names that readMaterial looks up.
    const char* blends[] = {"Opaque", "Alpha", "Additive"};
    o.set("blend", json::Value::makeString(blends[static_cast<int>(m.blend)]));
    json::Value floats = json::Value::makeObject(), ints = json::Value::makeObject(),
                colors = json::Value::makeObject();
    for (const auto& p : m.floats()) floats.set(p.name, FieldTraits<float>::write(p.value));
    for (const auto& p : m.ints()) ints.set(p.name, json::Value::makeInt(p.value));
    // "_Color" and "_Emission" are written above under their own keys.
    for (const auto& p : m.colors())
        if (p.name != "_Color" && p.name != "_Emission") colors.set(p.name, FieldTraits<Color>::write(p.value));
    // Empty groups are left out to keep the scene text short; the reader treats a missing group as
    // nothing to set.
    if (floats.size()) o.set("floats", std::move(floats));
    if (ints.size()) o.set("ints", std::move(ints));
    if (colors.size()) o.set("colors", std::move(colors));
    return o;
}

// Null clears the field and a string replaces it with the loaded asset. An inline object makes a
// new material on each read, so two fields with identical text do not share one. If readMaterial
// gives null, the old material stays.
void FieldTraits<std::shared_ptr<Material>>::read(std::shared_ptr<Material>& f, const json::Value& v,
                                                  ReadContext& c) {
    if (v.isNull()) {
        f.reset();
        return;
    }
    if (v.isString()) {
        f = std::static_pointer_cast<Material>(c.loadAsset(typeid(Material), v.string, v));
        return;
    }
    if (auto m = readMaterial(v, c)) f = std::move(m);
}

json::Value FieldTraits<std::shared_ptr<Material>>::write(const std::shared_ptr<Material>& f) {
    if (!f) return json::Value::makeNull();
    std::string path = Assets::pathOf(f.get());
    // Writing the path keeps the asset shared after a reload; spelling it out inline would turn it
    // into a private copy.
    if (!path.empty()) return json::Value::makeString(path);
    return writeMaterial(*f);
}
