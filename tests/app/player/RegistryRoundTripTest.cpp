// Every scene-settable field of every registered component survives clone and scene
// write + read. For each component type the table sets every described field to a value
// unlike its default, made from the field's kind (numbers moved, flags flipped, another
// enum name, lists of two made elements, references to an object holding the referenced
// type, real asset files), then compares what the field writes in the original, in a
// clone, and in the scene read back from the written text.
//
// A component added to any registered library is covered with nothing to add here; a
// field kind the table cannot make a value for fails and names the field.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "app/player/AllComponents.h"
#include "host/audio/AudioClip.h"
#include "host/audio/AudioFile.h"
#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/render/Mesh.h"
#include "host/render/Sprite.h"
#include "host/render/Texture.h"
#include "host/scene/SceneFile.h"

namespace {

// The target of the action-list bindings the table makes.
class RoundTripTarget : public Behaviour {
public:
    int pings = 0;
    void Ping() { ++pings; }
    static void Describe(ComponentType<RoundTripTarget>& t) { t.method("Ping", &RoundTripTarget::Ping); }
};

std::string text(const json::Value& v) { return json::write(v); }

// Sets fields from JSON values on a scene under construction; references resolve by
// path once every value is read.
class SetContext final : public ReadContext {
public:
    explicit SetContext(Scene& s) : m_scene(s) {}
    void error(const json::Value&, std::string what) override { errors.push_back(std::move(what)); }
    void resolveObject(const json::Value& path, std::function<void(SceneObject*)> set) override {
        if (path.isNull()) return set(nullptr);
        if (!path.isString()) return errors.push_back("a reference that is not a path");
        m_pending.emplace_back(path.string, std::move(set));
    }
    std::shared_ptr<void> loadAsset(std::type_index type, const std::string& path, const json::Value&) override {
        return Assets::load(type, path);
    }
    void finish() {
        for (auto& [path, set] : m_pending) {
            SceneObject* o = m_scene.find(path);
            if (!o) errors.push_back("no object \"" + path + "\"");
            else set(o);
        }
        m_pending.clear();
    }
    std::vector<std::string> errors;

private:
    Scene& m_scene;
    std::vector<std::pair<std::string, std::function<void(SceneObject*)>>> m_pending;
};

// Makes a value unlike `d` (the default, as written) for a field of kind `ops`.
class ValueMaker {
public:
    std::vector<SceneObject*> targets;            // candidates for references
    std::map<std::type_index, std::string> assets; // a real file per asset type
    std::string actionTarget;                      // object path holding a RoundTripTarget
    std::vector<std::string> problems;

    json::Value make(const FieldOps& ops, const json::Value& d, const std::string& where) {
        const std::string kind = ops.typeName;
        if (kind == "bool") return json::Value::makeBool(!d.boolean);
        if (kind == "int") return json::Value::makeInt(d.integer > 1000 ? d.integer - 3 : d.integer + 3);
        if (kind == "number") return json::Value::makeNumber(d.number + 0.625);
        if (kind == "string") return json::Value::makeString(d.string + "round trip");
        if (kind == "vector") {
            json::Value a = json::Value::makeArray();
            for (size_t i = 0; i < d.items.size(); ++i)
                a.add(json::Value::makeNumber(d.items[i].number + 0.5 + 0.125 * static_cast<double>(i)));
            return a;
        }
        if (kind == "colour") {
            const double mine[2][4] = {{0.25, 0.5, 0.75, 0.5}, {0.5, 0.25, 0.125, 0.75}};
            const bool first = d.items.size() != 4 || d.items[0].number != mine[0][0];
            json::Value a = json::Value::makeArray();
            for (double x : mine[first ? 0 : 1]) a.add(json::Value::makeNumber(x));
            return a;
        }
        if (kind == "enum") {
            const EnumInfo* e = ops.enumInfo();
            for (auto& [name, value] : e->values)
                if (!d.isString() || name != d.string) return json::Value::makeString(name);
            problems.push_back(where + ": an enum with a single value");
            return d;
        }
        if (kind == "record") {
            json::Value o = json::Value::makeObject();
            for (const FieldInfo& f : *ops.recordFields()) {
                const json::Value* sub = d.find(f.name);
                o.set(f.name, make(*f.ops, sub ? *sub : f.ops->writeDefault(), where + "." + f.name));
            }
            return o;
        }
        if (kind == "list") {
            const FieldOps& e = *ops.element();
            json::Value a = json::Value::makeArray();
            json::Value first = make(e, e.writeDefault(), where + "[0]");
            json::Value second = make(e, first, where + "[1]");
            a.add(std::move(first));
            if (std::string(e.typeName) != "reference") a.add(std::move(second));
            return a;
        }
        if (kind == "reference") {
            for (SceneObject* o : targets)
                if (ops.accepts(o)) return json::Value::makeString(o->transform().path());
            problems.push_back(where + ": no object in the fixture holds the referenced type");
            return d;
        }
        if (kind == "asset") {
            auto it = assets.find(ops.valueType());
            if (it != assets.end()) return json::Value::makeString(it->second);
            problems.push_back(where + ": no sample file for its asset type (add one to the table)");
            return d;
        }
        if (kind == "gradient")
            return parsed(R"({"colorKeys": [{"color": [1, 0.5, 0, 1], "time": 0}, {"color": [0, 0.25, 1, 1], "time": 1}],
                              "alphaKeys": [{"alpha": 1, "time": 0}, {"alpha": 0.5, "time": 1}]})");
        if (kind == "curve") return parsed(R"({"keys": [[0, 0.25], [0.5, 1], [1, 0.75]]})");
        if (kind == "material") return parsed(R"({"shader": "Unlit", "color": [0.25, 0.5, 0.75, 1]})");
        if (kind == "action list") {
            json::Value a = json::Value::makeArray();
            json::Value b = json::Value::makeObject();
            b.set("target", json::Value::makeString(actionTarget));
            b.set("component", json::Value::makeString("RoundTripTarget"));
            b.set("method", json::Value::makeString("Ping"));
            a.add(std::move(b));
            return a;
        }
        problems.push_back(where + ": no value maker for fields of kind \"" + kind + "\"");
        return d;
    }

private:
    static json::Value parsed(const char* t) {
        auto v = json::parse(t, "fixture");
        EXPECT_TRUE(v.ok());
        return v.ok() ? v.value() : json::Value{};
    }
};

std::string tempDir() {
    auto d = std::filesystem::temp_directory_path() / ("bs_roundtrip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
}

// A one-triangle glTF mesh (positions only, base64 in the file).
void writeTriangle(const std::string& path) {
    std::ofstream(path) << R"({"asset": {"version": "2.0"},
      "buffers": [{"byteLength": 36,
        "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]}],
      "meshes": [{"name": "tri", "primitives": [{"attributes": {"POSITION": 0}}]}]})";
}

Component* componentOfType(SceneObject* o, const TypeInfo& t) {
    if (!o) return nullptr;
    for (auto& c : o->components())
        if (&c->type() == &t) return c.get();
    return nullptr;
}

} // namespace

TEST(RegistryRoundTrip, EveryDescribedFieldOfEveryComponentSurvivesCloneWriteAndRead) {
    registerAllComponents();
    registerComponent<RoundTripTarget>("RoundTripTarget");
    LogCapture log;

    const std::string dir = tempDir();
    Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content", dir});
    PcmBuffer pcm;
    pcm.channels = 1;
    pcm.sampleRate = 48000;
    pcm.samples.assign(4800, 0.1f);
    ASSERT_TRUE(writeAudioFile(dir + "/tone.wav", pcm));
    writeTriangle(dir + "/tri.gltf");
    std::ofstream(dir + "/notes.txt") << "notes";

    ValueMaker maker;
    maker.assets = {{typeid(AudioClip), dir + "/tone.wav"},
                    {typeid(Texture), "textures/glow.png"},
                    {typeid(Sprite), "textures/ring.png"},
                    {typeid(Mesh), dir + "/tri.gltf"},
                    {typeid(TextAsset), dir + "/notes.txt"}};

    // Targets: one object per registered type (for references of any type), built first.
    Scene scene("RoundTrip", 1);
    SceneObject* targets = scene.createObject("Targets");
    maker.targets.push_back(targets);
    std::vector<const TypeInfo*> types;
    for (const TypeInfo* t : registry::all())
        if (t->create && t->cpp != typeid(Transform)) types.push_back(t);
    ASSERT_GT(types.size(), 40u) << "the libraries' components are registered";
    for (const TypeInfo* t : types) {
        SceneObject* o = scene.createObject("Target " + t->name, &targets->transform());
        ASSERT_NE(o->addComponent(t->name), nullptr) << t->name;
        maker.targets.push_back(o);
    }
    maker.actionTarget = "Targets/Target RoundTripTarget";

    // Subjects: one object per type, every field set to a made value.
    struct Expect {
        const TypeInfo* type;
        std::string object;
        std::vector<std::pair<const FieldInfo*, std::string>> fields; // field, written value
    };
    std::vector<Expect> expects;
    std::deque<json::Value> values; // read contexts keep pointers into them
    SetContext ctx(scene);
    SceneObject* subjects = scene.createObject("Subjects");
    std::vector<std::string> unchanged;
    for (const TypeInfo* t : types) {
        SceneObject* o = scene.createObject(t->name, &subjects->transform());
        Component* c = o->addComponent(t->name);
        ASSERT_NE(c, nullptr) << t->name;
        Expect e{t, "Subjects/" + t->name, {}};
        for (const FieldInfo& f : t->fields) {
            void* at = f.address(c);
            const json::Value d = f.ops->write(at);
            values.push_back(maker.make(*f.ops, d, t->name + "." + f.name));
            const size_t before = ctx.errors.size();
            f.ops->read(at, values.back(), ctx);
            for (size_t i = before; i < ctx.errors.size(); ++i)
                ctx.errors[i] = t->name + "." + f.name + ": " + ctx.errors[i] + " (value " + text(values.back()) + ")";
            e.fields.push_back({&f, text(d)});
        }
        expects.push_back(std::move(e));
    }
    ctx.finish();
    for (auto& p : maker.problems) ADD_FAILURE() << p;
    for (auto& err : ctx.errors) ADD_FAILURE() << err;

    // What each field writes now; it must differ from its default, or the table proved nothing.
    for (Expect& e : expects) {
        Component* c = componentOfType(scene.find(e.object), *e.type);
        for (auto& [f, written] : e.fields) {
            std::string now = text(f->ops->write(f->address(c)));
            if (now == written) unchanged.push_back(e.type->name + "." + f->name + " = " + now);
            written = now;
        }
    }
    for (auto& u : unchanged) ADD_FAILURE() << "the made value did not take: " << u;

    // Clone: the copy's fields write what the original's do (references point outside
    // the cloned tree, so they stay as they are).
    SceneObject* copies = scene.clone(*subjects);
    ASSERT_NE(copies, nullptr);
    copies->setName("Copies");
    // Scene text: written, read back, compared (the copies ride along and are compared too).
    const std::string written = scenefile::writeText(scene);
    auto loaded = scenefile::loadText(written, "roundtrip.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();

    int compared = 0;
    for (const Expect& e : expects) {
        const std::string copyPath = "Copies/" + e.type->name;
        Component* copy = componentOfType(scene.find(copyPath), *e.type);
        Component* reread = componentOfType(loaded.value()->find(e.object), *e.type);
        Component* rereadCopy = componentOfType(loaded.value()->find(copyPath), *e.type);
        ASSERT_NE(copy, nullptr) << copyPath;
        ASSERT_NE(reread, nullptr) << e.object << " after write and read";
        ASSERT_NE(rereadCopy, nullptr) << copyPath << " after write and read";
        for (auto& [f, want] : e.fields) {
            const std::string name = e.type->name + "." + f->name;
            EXPECT_EQ(text(f->ops->write(f->address(copy))), want) << name << " in a clone";
            EXPECT_EQ(text(f->ops->write(f->address(reread))), want) << name << " after write and read";
            EXPECT_EQ(text(f->ops->write(f->address(rereadCopy))), want) << name << " of the clone, written and read";
            ++compared;
        }
    }
    EXPECT_GT(compared, 200);
    std::filesystem::remove_all(dir);
}
