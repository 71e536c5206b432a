/*
 * Turns scene JSON into a Scene and a Scene back into JSON. Parsing keeps the tree and its text
 * together; Builder walks the tree, makes objects and components, records object paths, applies
 * overrides through those paths and resolves queued references last, so a reference may name an
 * object written further down. Builder passes itself to the field readers as their ReadContext:
 * they report errors, load assets and queue references through it, and its current place tells
 * each message where it belongs. Errors are counted while the walk goes on, and a single one makes
 * the build return an error. The asset walk reads the same tree without making objects, so loading
 * can happen ahead of the build.
 */
#include "host/scene/SceneFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "host/core/Asset.h"
#include "host/core/Log.h"

namespace scenefile {
namespace {

// The trailing slash is part of the prefix: buildObject appends a template's name to it directly,
// and the rfind tests below match whole path starts with it.
constexpr std::string_view kTemplatePrefix = "$templates/";

// JSON has no comments, so a member whose key starts with two slashes is skipped on scenes,
// objects and components, whatever its value is.
bool isComment(std::string_view key) { return key.size() >= 2 && key[0] == '/' && key[1] == '/'; }

// Feeds the spelling hints only. What an object accepts is decided by the if chain in buildObject,
// so a new member has to be added in both places.
const char* const kObjectMembers[] = {"name",  "tag",        "layer",    "active", "position",
                                      "rotation", "scale", "components", "children"};

std::vector<std::string> objectMemberNames() {
    return {std::begin(kObjectMembers), std::end(kObjectMembers)};
}

// Types without a create function are left out, because suggesting one would lead the user
// straight into the next error.
std::vector<std::string> componentNames() {
    std::vector<std::string> v;
    for (const TypeInfo* t : registry::all())
        if (t->create) v.push_back(t->name);
    return v;
}

// Aliases count as candidates too, since findField accepts them as well as the main name.
std::vector<std::string> fieldNames(const TypeInfo& t) {
    std::vector<std::string> v;
    for (auto& f : t.fields) {
        v.push_back(f.name);
        for (auto& a : f.aliases) v.push_back(a);
    }
    return v;
}

// Returns the hint with its leading space, or an empty string when nothing is close, so callers
// can append the result without a check.
std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates) {
    std::string n = nearest(name, candidates);
    return n.empty() ? std::string() : " (did you mean \"" + n + "\"?)";
}

// Where a value sits in the scene, for error texts.
struct Place {
    std::string object; // object path as written ("$templates/Orb/Glow" for templates)
    std::string component;
    std::string field;
    // Non-null while an override's value is being read. Such a value has no position in the scene
    // text, so error() and loadAsset() then leave out line and column.
    const SceneOverride* override = nullptr;
};

// Empty parts are dropped together with their separators: object "Rig" with component Camera and
// field fov gives: object "Rig", component Camera, field "fov".
std::string describe(const Place& p) {
    std::string s;
    if (p.override) s = "override: ";
    if (!p.object.empty()) s += "object \"" + p.object + "\"";
    if (!p.component.empty()) {
        if (!p.object.empty()) s += ", ";
        s += "component " + p.component;
    }
    if (!p.field.empty()) s += ", field \"" + p.field + "\"";
    return s;
}

// Made for a single run: the scene, the path table and the error count start out empty and are not
// reset between runs.
class Builder final : public ReadContext {
public:
    Builder(const SceneSource& src, int index) : m_src(src), m_index(index) {}

    Result<std::unique_ptr<Scene>> run(std::span<const SceneOverride> overrides) {
        m_scene = std::make_unique<Scene>(m_src.name, m_index);
        m_scene->setPath(m_src.path);
        const json::Value& root = m_src.root;
        if (!root.isObject()) {
            // Nothing else can be read from a root that is not an object, so this is the one error
            // that ends the run at once. Others are counted and the walk continues.
            error(root, std::string("a scene file is a JSON object {\"name\", \"objects\", "
                                    "\"templates\"}, found ") + json::kindName(root.kind));
            return finish();
        }
        for (auto& [key, val] : root.members) {
            if (isComment(key)) continue;
            if (key == "name") {
                // Only the type is checked here. The scene was already named from the source when
                // it was created, and parse fell back to the file's stem if this was not a string.
                if (!val.isString()) error(val, "the scene name must be a string");
            } else if (key == "objects" || key == "templates") {
                bool templates = key == "templates";
                if (!val.isArray()) {
                    error(val, "\"" + key + "\" must be a list of objects, found " +
                                   json::kindName(val.kind));
                    continue;
                }
                for (auto& o : val.items) {
                    // Root objects start from an empty parent path and templates from the prefix,
                    // so "Orb" becomes "Orb" in one list and "$templates/Orb" in the other. The
                    // template mark is set on the root object after its whole subtree is built.
                    SceneObject* made = buildObject(o, nullptr, templates ? std::string(kTemplatePrefix) : "");
                    if (made && templates) m_scene->makeTemplate(made);
                }
            } else {
                error(val, "unknown scene member \"" + key + "\" (a scene has \"name\", "
                           "\"objects\" and \"templates\")" +
                               didYouMean(key, {"name", "objects", "templates"}));
            }
        }
        // Overrides wait until both lists are built because they find their objects by path. They
        // come before resolveAll because an override's value may itself be an object reference
        // that has to be queued first.
        for (auto& o : overrides)
            if (o.sceneIndex < 0 || o.sceneIndex == m_index) applyOverride(o);
        resolveAll();
        return finish();
    }

    // ---- ReadContext ----
    void error(const json::Value& at, std::string what) override {
        // Keeps the text of the first error and only counts the later ones, which are often
        // consequences of it. The line and column search through the text is therefore done at
        // most once.
        if (m_errors++ > 0) return;
        std::string where;
        if (m_place.override) {
            where = m_src.path;
        } else {
            // The tree stores byte offsets only; line and column are worked out from the source
            // text when an error needs them.
            auto [line, col] = json::lineColumn(m_src.text, at.offset);
            where = m_src.path + ":" + std::to_string(line) + ":" + std::to_string(col);
        }
        std::string place = describe(m_place);
        m_first = makeError(where, place.empty() ? what : place + ": " + what);
    }

    // Null is settled at once. A path is queued instead, because its object may not exist yet
    // while the tree is still being walked. The place is stored with it so that a failed lookup
    // can still name the field that holds the reference.
    void resolveObject(const json::Value& path, std::function<void(SceneObject*)> set) override {
        if (path.isNull()) {
            set(nullptr);
            return;
        }
        if (!path.isString()) {
            error(path, std::string("expected an object path string, found ") + json::kindName(path.kind));
            return;
        }
        m_pending.push_back({&path, std::move(set), m_place});
    }

    // Returns null in three cases: an empty path, which is a valid way to leave the field empty; a
    // missing loader, which fails the build; and a missing file, which is logged but not counted
    // as an error.
    std::shared_ptr<void> loadAsset(std::type_index type, const std::string& path,
                                    const json::Value& at) override {
        if (path.empty()) return nullptr;
        if (!Assets::hasLoader(type)) {
            error(at, "no asset loader for this field's type is linked into the program "
                      "(link the library that provides it)");
            return nullptr;
        }
        // Scheme-like paths ("mic:default") name sources a loader understands; files must exist.
        if (path.find(':') == std::string::npos) {
            std::error_code ec;
            std::string resolved = Assets::resolve(path);
            if (!std::filesystem::exists(resolved, ec)) {
                // A missing file is content that is not there yet (a song not generated):
                // the scene still runs, with the field left empty.
                auto [line, col] = json::lineColumn(m_src.text, at.offset);
                std::string dirs;
                for (auto& d : Assets::searchPaths()) dirs += (dirs.empty() ? "" : ", ") + d;
                Log::error((m_place.override ? m_src.path
                                             : m_src.path + ":" + std::to_string(line) + ":" +
                                                   std::to_string(col)) +
                           ": " + describe(m_place) + ": asset \"" + path +
                           "\" not found (searched: " + (dirs.empty() ? "the working folder" : dirs) +
                           "); the field stays empty");
                return nullptr;
            }
        }
        return Assets::load(type, path);
    }

private:
    struct Pending {
        const json::Value* at;
        std::function<void(SceneObject*)> set;
        Place place;
    };

    // The scene is handed over only when no error was counted. With three errors the first one's
    // text ends in "(and 2 more errors)", with two in "(and 1 more error)".
    Result<std::unique_ptr<Scene>> finish() {
        if (m_errors == 0) return std::move(m_scene);
        Error e = m_first;
        if (m_errors > 1)
            e.what += " (and " + std::to_string(m_errors - 1) + " more error" +
                      (m_errors > 2 ? "s" : "") + ")";
        m_scene.reset(); // nothing was started: no hook runs
        return e;
    }

    // Reads through the address of x, so it relies on x, y and z lying next to each other as three
    // floats. The same holds for the four floats of a quaternion.
    bool readVec3(const json::Value& v, Vec3& out) {
        return fieldio::readFloats(v, *this, &out.x, 3, "a vector");
    }

    // Makes one object and, by recursion, its children. Returns null if the object has no usable
    // name, and then its children are not visited either. The caller's place is put back before
    // returning, so errors after this object are not blamed on it.
    SceneObject* buildObject(const json::Value& v, Transform* parent, const std::string& parentPath) {
        Place saved = m_place;
        if (!v.isObject()) {
            error(v, std::string("expected an object {\"name\": ...}, found ") + json::kindName(v.kind));
            return nullptr;
        }
        const json::Value* nameV = v.find("name");
        if (!nameV || !nameV->isString()) {
            error(nameV ? *nameV : v, "every object needs a \"name\" string");
            return nullptr;
        }
        const std::string& name = nameV->string;
        // No slash is added after an empty parent path or after the template prefix, which ends in
        // one. "Rig" with the child "Camera" gives "Rig/Camera", and the template "Orb" with the
        // child "Glow" gives "$templates/Orb/Glow".
        std::string path = parentPath.empty() || parentPath == kTemplatePrefix ? parentPath + name
                                                                                : parentPath + "/" + name;
        m_place = Place{path, "", "", nullptr};
        // A slash inside a name would make paths ambiguous: an object called "A/B" could not be
        // told from a child B of A.
        if (name.empty() || name.find('/') != std::string::npos) {
            error(*nameV, "an object name must be non-empty and must not contain '/' "
                          "(object paths use '/' between names)");
            m_place = saved;
            return nullptr;
        }
        SceneObject* o = m_scene->createObject(name, parent);
        m_paths.emplace(path, o); // the first object with a path wins, as Scene::find does
        const json::Value* children = nullptr;
        for (auto& [key, val] : v.members) {
            if (isComment(key) || key == "name") continue;
            if (key == "tag") {
                std::string t;
                if (fieldio::readString(val, *this, t)) o->setTag(std::move(t));
            } else if (key == "layer") {
                int64_t l;
                if (fieldio::readInt(val, *this, l)) {
                    // The range is tested on the 64-bit value, before the cast to int could change
                    // a huge number into one that looks valid.
                    if (l < 0 || l > 31) error(val, "a layer is a number from 0 to 31");
                    else o->setLayer(static_cast<int>(l));
                }
            } else if (key == "active") {
                bool a;
                if (fieldio::readBool(val, *this, a)) o->setActive(a);
            } else if (key == "position") {
                Vec3 p;
                if (readVec3(val, p)) o->transform().setLocalPosition(p);
            } else if (key == "rotation") {
                readRotation(val, *o);
            } else if (key == "scale") {
                Vec3 s;
                // A single number scales all axes alike: 2 becomes {2, 2, 2}.
                if (val.isNumber()) {
                    float k = static_cast<float>(val.number);
                    o->transform().setLocalScale({k, k, k});
                } else if (readVec3(val, s)) {
                    o->transform().setLocalScale(s);
                }
            } else if (key == "components") {
                if (!val.isArray()) {
                    error(val, std::string("\"components\" must be a list, found ") + json::kindName(val.kind));
                    continue;
                }
                for (auto& c : val.items) buildComponent(c, *o);
                // buildComponent leaves its component name in the place. Without this reset, an
                // error in a later member of the object would be reported against the last
                // component.
                m_place = Place{path, "", "", nullptr};
            } else if (key == "children") {
                if (!val.isArray()) {
                    error(val, std::string("\"children\" must be a list, found ") + json::kindName(val.kind));
                    continue;
                }
                // Children are only remembered here and built after the loop. The object's own
                // transform, tag and components are thus in place before any child is made,
                // whatever order the members are written in.
                children = &val;
            } else {
                error(val, "unknown object member \"" + key + "\"" +
                               didYouMean(key, objectMemberNames()) +
                               "; components go in \"components\"");
            }
        }
        if (children)
            for (auto& c : children->items) buildObject(c, &o->transform(), path);
        m_place = saved;
        return o;
    }

    // Takes two forms: a list of three Euler angles, or an object whose sole member is "quat". On
    // any error the object keeps the rotation it had.
    void readRotation(const json::Value& v, SceneObject& o) {
        if (v.isObject()) {
            const json::Value* q = v.find("quat");
            // The size test means that nothing may stand beside "quat", not even a comment key.
            if (!q || v.members.size() != 1) {
                error(v, "a rotation is [x, y, z] Euler degrees or {\"quat\": [x, y, z, w]}");
                return;
            }
            Quat r;
            if (!fieldio::readFloats(*q, *this, &r.x, 4, "a quaternion")) return;
            float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
            // Written as a negated comparison so that a NaN length is refused too, since any
            // comparison with NaN is false. The second test catches infinite lengths.
            if (!(len > 1e-6f) || !std::isfinite(len)) {
                error(*q, "a rotation quaternion must not be zero");
                return;
            }
            // Normalised there, unless already of unit length: a written rotation reads
            // back as the very same quaternion.
            o.transform().setLocalRotation(r);
            return;
        }
        Vec3 e;
        // The length is checked before reading so that the message below can say how many items
        // the list really has.
        if (v.isArray() && v.items.size() == 3) {
            if (readVec3(v, e)) o.transform().setLocalRotation(math::euler(e));
            return;
        }
        error(v, std::string("a rotation is [x, y, z] Euler degrees or {\"quat\": [x, y, z, w]}, found ") +
                     (v.isArray() ? "a list of " + std::to_string(v.items.size()) : std::string(json::kindName(v.kind))));
    }

    // Expects the object's path in the current place and starts by clearing component and field,
    // which an earlier entry may have left behind after an early return.
    void buildComponent(const json::Value& v, SceneObject& o) {
        std::string path = m_place.object;
        m_place = Place{path, "", "", nullptr};
        if (!v.isObject()) {
            error(v, std::string("expected a component {\"component\": \"TypeName\", ...}, found ") +
                         json::kindName(v.kind));
            return;
        }
        const json::Value* typeV = v.find("component");
        if (!typeV || !typeV->isString()) {
            error(typeV ? *typeV : v, "every component entry needs a \"component\" string naming its type");
            return;
        }
        const std::string& typeName = typeV->string;
        const TypeInfo* t = registry::find(typeName);
        m_place.component = typeName;
        // Compares the C++ type rather than the written name, so it holds for whatever name the
        // type was looked up by.
        if (t && t->cpp == typeid(Transform)) {
            error(*typeV, "the Transform is part of every object: set \"position\", \"rotation\" "
                          "and \"scale\" on the object instead");
            return;
        }
        // A registered type without a create function is abstract: it can be found by name but not
        // added to an object.
        if (!t || !t->create) {
            // The message names the type itself, so the place is cut back to the object to avoid
            // saying it twice.
            m_place.component.clear();
            if (!t)
                if (const char* fn = registry::registerFunctionOf(typeName)) {
                    // A real component whose library this program never registered.
                    error(*typeV, "component \"" + typeName + "\" is not registered: this program must call " +
                                      fn + "() before loading scenes (see docs/components.md)");
                    return;
                }
            error(*typeV, "unknown component \"" + typeName + "\"" + didYouMean(typeName, componentNames()) +
                              (t ? " (it is an abstract type)" : ""));
            return;
        }
        Component* c = o.addComponent(typeName);
        for (auto& [key, val] : v.members) {
            if (isComment(key) || key == "component") continue;
            // Handled ahead of the field lookup, because the enabled state belongs to the
            // component itself and is set through setEnabled.
            if (key == "enabled") {
                bool e;
                if (fieldio::readBool(val, *this, e)) c->setEnabled(e);
                continue;
            }
            const FieldInfo* f = t->findField(key);
            if (!f) {
                error(val, "unknown field \"" + key + "\"" + didYouMean(key, fieldNames(*t)));
                continue;
            }
            // Uses the main name even if the file wrote an alias. It is cleared after the read, so
            // an unknown key that follows is not reported as part of this field.
            m_place.field = f->name;
            fieldio::readField(*f, static_cast<void*>(c), val, *this);
            m_place.field.clear();
        }
    }

    // Finds object, component and field by name, then reads the value with the same field reader
    // as the file's own values, so type errors, assets and references behave alike. Since it runs
    // after the tree is built, its value replaces the file's.
    void applyOverride(const SceneOverride& ov) {
        if (ov.objectPath == "*") {
            // Every live object that has the component (templates keep their values).
            bool any = false;
            std::vector<SceneObject*> seen;
            for (auto& [path, obj] : m_paths) {
                // With a start position of 0, rfind can match only at the very beginning, which
                // makes this a plain prefix test.
                if (path.rfind(kTemplatePrefix, 0) == 0 || !obj) continue;
                if (std::find(seen.begin(), seen.end(), obj) != seen.end()) continue;
                seen.push_back(obj);
                for (auto& comp : obj->components())
                    if (comp->type().name == ov.component) {
                        SceneOverride one = ov;
                        one.objectPath = path;
                        applyOverride(one);
                        any = true;
                        break;
                    }
            }
            if (!any && !ov.optional) {
                Place saved = m_place;
                m_place = Place{ov.objectPath, ov.component, ov.field, &ov};
                error(ov.value, "no object of the scene has this component");
                m_place = saved;
            }
            return;
        }
        Place saved = m_place;
        m_place = Place{ov.objectPath, ov.component, ov.field, &ov};
        auto it = m_paths.find(ov.objectPath);
        SceneObject* o = it == m_paths.end() ? nullptr : it->second;
        if (!o) {
            if (!ov.optional) error(ov.value, "the scene has no such object");
            m_place = saved;
            return;
        }
        Component* c = nullptr;
        for (auto& comp : o->components())
            if (comp->type().name == ov.component) {
                c = comp.get();
                break;
            }
        if (!c) {
            // The optional flag covers a missing object or component only. An unknown field below
            // is still an error, because there the component exists and the name itself is wrong.
            if (!ov.optional) error(ov.value, "the object has no such component");
            m_place = saved;
            return;
        }
        const FieldInfo* f = c->type().findField(ov.field);
        if (!f) {
            error(ov.value, "unknown field" + didYouMean(ov.field, fieldNames(c->type())));
            m_place = saved;
            return;
        }
        fieldio::readField(*f, static_cast<void*>(c), ov.value, *this);
        m_place = saved;
    }

    // Looks up each queued path in the table and passes the object to the setter stored with it.
    // It has to run once all objects exist, and it reports unknown paths instead of leaving fields
    // silently empty.
    void resolveAll() {
        // Resolution may queue more (a reference inside a resolved value): loop until done.
        for (size_t i = 0; i < m_pending.size(); ++i) {
            // Moved out of the vector first: calling its setter may queue another reference, and
            // growing the vector would invalidate a reference into it.
            Pending p = std::move(m_pending[i]);
            m_place = p.place;
            const std::string& path = p.at->string;
            auto it = m_paths.find(path);
            if (it == m_paths.end()) {
                std::string hint;
                // If "Orb" is not found but "$templates/Orb" is, the prefix was most likely
                // forgotten, so the message shows the full path to write.
                if (path.rfind(kTemplatePrefix, 0) != 0 &&
                    m_paths.count(std::string(kTemplatePrefix) + path))
                    hint = " (it is a template: write \"$templates/" + path + "\")";
                else if (!path.empty() && path[0] == '/')
                    hint = " (paths start at a root object's name, without a leading '/')";
                error(*p.at, "reference to \"" + path + "\": no object has this path" + hint);
                continue;
            }
            p.set(it->second);
        }
        m_pending.clear();
    }

    const SceneSource& m_src;
    int m_index;
    std::unique_ptr<Scene> m_scene;
    // What is being read right now. Code that descends into an object or override sets it and
    // restores it afterwards; error() and resolveObject() take it from here instead of as an
    // argument.
    Place m_place;
    std::vector<Pending> m_pending;
    // Maps full paths to objects, templates included under their prefix. Filled by buildObject and
    // then used for both overrides and references.
    std::unordered_map<std::string, SceneObject*> m_paths;
    int m_errors = 0;
    Error m_first;
};

// ---- asset walk (no objects) -----------------------------------------------------------

void objectAssets(const json::Value& v, std::vector<AssetRequest>& out, int depth) {
    // Roots start at depth 0, so levels 0 to 200 are walked and anything deeper is ignored, which
    // bounds the recursion on this path.
    if (!v.isObject() || depth > 200) return;
    if (const json::Value* comps = v.find("components"); comps && comps->isArray())
        for (auto& c : comps->items) {
            const json::Value* type = c.find("component");
            if (!c.isObject() || !type || !type->isString()) continue;
            const TypeInfo* t = registry::find(type->string);
            // Unknown types and malformed entries are passed over quietly here, because the build
            // goes over the same tree and reports them with their position.
            if (!t) continue;
            for (auto& [key, val] : c.members)
                if (const FieldInfo* f = t->findField(key)) f->ops->assets(val, out);
        }
    if (const json::Value* ch = v.find("children"); ch && ch->isArray())
        for (auto& c : ch->items) objectAssets(c, out, depth + 1);
}

// ---- writing ---------------------------------------------------------------------------

bool isDefault(Vec3 v, float d) { return v.x == d && v.y == d && v.z == d; }

// The comparison is exact on purpose. Angles that come back even slightly different would make a
// scene drift with each save and load, so those rotations are written as a quaternion.
json::Value writeRotation(Quat q) {
    // Euler degrees read best; use them when they give back exactly this rotation.
    Vec3 e = math::toEuler(q);
    Quat back = math::euler(e);
    if (back.x == q.x && back.y == q.y && back.z == q.z && back.w == q.w)
        return fieldio::writeFloats(&e.x, 3);
    json::Value o = json::Value::makeObject();
    o.set("quat", fieldio::writeFloats(&q.x, 4));
    return o;
}

// Mirrors buildObject: a value is left out when it equals what a new object is taken to start
// with, such as layer 0 or scale 1, so that reading the result gives the same object.
json::Value writeObject(const SceneObject& o) {
    json::Value v = json::Value::makeObject();
    v.set("name", json::Value::makeString(o.name()));
    if (o.tag() != "Untagged") v.set("tag", json::Value::makeString(o.tag()));
    if (o.layer() != 0) v.set("layer", json::Value::makeInt(o.layer()));
    if (!o.isActive()) v.set("active", json::Value::makeBool(false));
    const Transform& t = o.transform();
    Vec3 p = t.localPosition(), s = t.localScale();
    Quat r = t.localRotation();
    if (!isDefault(p, 0)) v.set("position", fieldio::writeFloats(&p.x, 3));
    if (!(r.x == 0 && r.y == 0 && r.z == 0 && r.w == 1)) v.set("rotation", writeRotation(r));
    if (!isDefault(s, 1)) v.set("scale", fieldio::writeFloats(&s.x, 3));
    json::Value comps = json::Value::makeArray();
    for (auto& c : o.components()) {
        // The transform was already written as position, rotation and scale on the object, and
        // buildComponent refuses it as an entry of its own.
        if (c.get() == &o.transform() || c->isBeingDestroyed()) continue;
        json::Value e = json::Value::makeObject();
        e.set("component", json::Value::makeString(c->type().name));
        if (!c->enabled()) e.set("enabled", json::Value::makeBool(false));
        json::Value fields = fieldio::writeFields(static_cast<const void*>(c.get()), c->type().fields);
        for (auto& m : fields.members) e.members.push_back(std::move(m));
        comps.add(std::move(e));
    }
    if (!comps.items.empty()) v.set("components", std::move(comps));
    json::Value children = json::Value::makeArray();
    for (Transform* ch : t.children())
        if (!ch->object().isBeingDestroyed()) children.add(writeObject(ch->object()));
    if (!children.items.empty()) v.set("children", std::move(children));
    return v;
}

} // namespace

std::string nearest(std::string_view name, const std::vector<std::string>& candidates) {
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::string best;
    // Holds one more than the largest accepted distance, which grows with the name: 5 letters
    // allow max(2, 1) = 2 edits, 12 letters allow 4. So "Camra" finds "Camera" at distance 1.
    // Because the test below is strict, the first of several equally close candidates wins.
    size_t bestD = std::max<size_t>(2, name.size() / 3) + 1;
    std::vector<size_t> row, prev;
    for (auto& c : candidates) {
        // Levenshtein distance, case-insensitive.
        prev.assign(c.size() + 1, 0);
        for (size_t j = 0; j <= c.size(); ++j) prev[j] = j;
        for (size_t i = 1; i <= name.size(); ++i) {
            row.assign(c.size() + 1, 0);
            row[0] = i;
            for (size_t j = 1; j <= c.size(); ++j)
                row[j] = std::min({prev[j] + 1, row[j - 1] + 1,
                                   prev[j - 1] + (lower(name[i - 1]) == lower(c[j - 1]) ? 0 : 1)});
            prev.swap(row);
        }
        // After the last swap the finished row is in prev, and its final cell is the distance
        // between the two whole words. For an empty name the loop never runs and this cell is the
        // candidate's length.
        if (prev[c.size()] < bestD) {
            bestD = prev[c.size()];
            best = c;
        }
    }
    return best;
}

Result<json::Value> parseJson(std::string_view text, const std::string& where) {
    try {
        return json::parse(text, where);
    } catch (const std::exception& e) {
        // Some malformed literals ("nul", "[nam") make the parser throw; the text is bad
        // JSON either way.
        return makeError(where, std::string("malformed JSON (") + e.what() + ")");
    }
}

Result<std::shared_ptr<SceneSource>> parse(std::string text, std::string where) {
    auto tree = parseJson(text, where);
    if (!tree) return tree.error();
    auto src = std::make_shared<SceneSource>();
    src->path = std::move(where);
    src->text = std::move(text);
    src->root = std::move(tree.value());
    // Without a usable name in the file, the scene is called after it: "scenes/intro.json" gives
    // "intro". The stem is taken from src->path because where has been moved from by then.
    if (const json::Value* n = src->root.find("name"); n && n->isString()) src->name = n->string;
    else src->name = std::filesystem::path(src->path).stem().string();
    return src;
}

Result<std::shared_ptr<SceneSource>> read(const std::string& path) {
    std::error_code dirEc;
    // A folder opens as an empty stream on Linux; say what it is instead.
    if (std::filesystem::is_directory(path, dirEc)) return makeError(path, "is a folder, not a scene file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError(path, "cannot open the scene file");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in.good() && !in.eof()) return makeError(path, "cannot read the scene file");
    return parse(ss.str(), path);
}

// Looks at the file's own JSON only, so an asset path brought in by an override is not listed and
// is loaded during the build instead.
std::vector<AssetRequest> assetRequests(const SceneSource& src) {
    std::vector<AssetRequest> out;
    for (const char* list : {"objects", "templates"})
        if (const json::Value* v = src.root.find(list); v && v->isArray())
            for (auto& o : v->items) objectAssets(o, out, 0);
    // Each (type, path) once, in first-seen order.
    std::vector<AssetRequest> unique;
    std::set<std::pair<std::type_index, std::string>> seen;
    for (auto& r : out)
        if (seen.insert({r.type, r.path}).second) unique.push_back(std::move(r));
    return unique;
}

void preload(SceneSource& src, const std::function<void(size_t, size_t)>& progress) {
    auto reqs = assetRequests(src);
    size_t done = 0;
    for (auto& r : reqs) {
        // Only what build would load: known loader, existing file (build reports the rest).
        if (!r.path.empty() && Assets::hasLoader(r.type)) {
            std::error_code ec;
            if (r.path.find(':') != std::string::npos ||
                std::filesystem::exists(Assets::resolve(r.path), ec))
                if (auto a = Assets::load(r.type, r.path)) src.assets.push_back(std::move(a));
        }
        // Skipped and failed requests count as well, so the progress ends at the total even when
        // files are missing. With no requests the callback is not called at all.
        ++done;
        if (progress) progress(done, reqs.size());
    }
}

// The builder keeps a reference to the source, not a copy, so the source has to stay alive and
// unchanged during the call.
Result<std::unique_ptr<Scene>> build(const SceneSource& src, int index,
                                     std::span<const SceneOverride> overrides) {
    Builder b(src, index);
    return b.run(overrides);
}

Result<std::unique_ptr<Scene>> load(const std::string& path, int index,
                                    std::span<const SceneOverride> overrides) {
    auto src = read(path);
    if (!src) return src.error();
    return build(*src.value(), index, overrides);
}

Result<std::unique_ptr<Scene>> loadText(std::string text, std::string where, int index,
                                        std::span<const SceneOverride> overrides) {
    auto src = parse(std::move(text), std::move(where));
    if (!src) return src.error();
    return build(*src.value(), index, overrides);
}

json::Value write(const Scene& scene) {
    json::Value root = json::Value::makeObject();
    root.set("name", json::Value::makeString(scene.name()));
    json::Value objects = json::Value::makeArray(), templates = json::Value::makeArray();
    for (SceneObject* o : scene.roots()) {
        if (o->isBeingDestroyed()) continue;
        (o->isTemplate() ? templates : objects).add(writeObject(*o));
    }
    // "objects" is written even when empty, while "templates" appears only if there are any.
    root.set("objects", std::move(objects));
    if (!templates.items.empty()) root.set("templates", std::move(templates));
    return root;
}

std::string writeText(const Scene& scene) { return json::write(write(scene), true) + "\n"; }

Result<void> writeFile(const Scene& scene, const std::string& path) {
    std::string text = writeText(scene);
    // Through a temporary file, so a failed write never leaves half a scene behind.
    std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, which on some systems fails while
        // the file is still open.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return makeError(path, "cannot write the scene file");
        out << text;
        if (!out.good()) return makeError(path, "cannot write the scene file");
    }
    std::error_code ec;
    // The temporary file sits beside the target, so the rename normally stays within one file
    // system. If it fails, the old scene file is left as it was and the temporary one is removed.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return makeError(path, "cannot replace the scene file");
    }
    return {};
}

} // namespace scenefile
