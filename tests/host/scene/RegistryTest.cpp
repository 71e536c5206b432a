// The component registry: fields by name and alias, enum names, nested records, lists
// and references read from JSON with clear type errors, written back the same way.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/host/scene/Probe.h"
#include "tests/host/scene/SceneReadFake.h"

using namespace coretest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {
enum class Band { SubBase, Bass, Mid, High };
}
// Names follow the enumerator order, so index and name agree: 2 and "Mid" both read as Band::Mid.
BS_ENUM_NAMES(Band, "SubBase", "Bass", "Mid", "High")

namespace {
// The defaults are non-zero, so a record read from `{}` can be told from one that was zeroed: its
// count stays 2.
struct Settings {
    float gain = 1;
    int count = 2;
    static void Describe(RecordType<Settings>& t) {
        // `n` is an alias of `count` inside this record only; the `n` of Fields is a separate
        // field.
        t.field("gain", &Settings::gain).field("count", &Settings::count, {"n"});
    }
};

// Has fields of many kinds, so one JSON object can exercise the scalar, vector, colour, enum,
// record, list and reference readers together.
class Fields : public Behaviour {
public:
    bool on = false;
    int n = 0;
    uint8_t byte = 0;
    float sensitivity = 1;
    double precise = 0;
    std::string text;
    Vec3 v;
    Quat q;
    Color c;
    Band band = Band::Bass;
    Settings settings;
    std::vector<float> list;
    std::vector<Settings> records;
    Ref<SceneObject> target;
    Ref<Probe> probe;
    static void Describe(ComponentType<Fields>& t) {
        t.field("on", &Fields::on)
            .field("n", &Fields::n)
            .field("byte", &Fields::byte)
            .field("sensitivity", &Fields::sensitivity, {"sens", "oldSensitivity"})
            .field("precise", &Fields::precise)
            .field("text", &Fields::text)
            .field("v", &Fields::v)
            .field("q", &Fields::q)
            .field("c", &Fields::c)
            .field("band", &Fields::band)
            .field("settings", &Fields::settings)
            .field("list", &Fields::list)
            .field("records", &Fields::records)
            .field("target", &Fields::target)
            .field("probe", &Fields::probe);
    }
};

// Inherits the base's registration.
class MoreFields : public Fields {
public:
    int extra = 0;
    static void Describe(ComponentType<MoreFields>& t) {
        // inherit brings in the fields Fields describes, so only the new member is listed here.
        t.inherit<Fields>().field("extra", &MoreFields::extra);
    }
};
} // namespace


namespace {
// Builds a fresh world for each test with two objects: Target carries a Probe, Holder carries the
// Fields under test and no Probe. The wrong-type table relies on that difference when it points a
// Probe reference at Holder.
class Registry : public ::testing::Test {
protected:
    Registry() {
        registerSceneTestComponents();
        registerComponent<Fields>("Fields");
        registerComponent<MoreFields>("MoreFields");
        target = w.object("Target");
        target->addComponent<Probe>();
        f = w.object("Holder")->addComponent<Fields>();
    }
    // Parses the text, reads it into `f` and returns the errors. They are taken only after
    // finish(), so whatever that step reports is included. `f` is not reset between calls: fields
    // that the text leaves out keep the values of earlier reads.
    std::vector<std::string> read(std::string_view text) {
        json = parseOk(text);
        FakeRead ctx(w.scene());
        fieldio::readFields(f, f->type().fields, json, ctx);
        ctx.finish();
        return ctx.errors;
    }
    // Declared first, so the world exists before the constructor body creates objects in it; the
    // two pointers below refer to things in this world and are never deleted here.
    TestWorld w;
    SceneObject* target = nullptr;
    Fields* f = nullptr;
    json::Value json;
};
} // namespace

TEST_F(Registry, TypesAreFoundByNameWithFieldsAndMethods) {
    const TypeInfo* t = registry::find("Fields");
    ASSERT_NE(t, nullptr);
    // Compares addresses: the lookup by name and the component itself must share one TypeInfo.
    EXPECT_EQ(t, &f->type());
    EXPECT_STREQ(f->typeName(), "Fields");
    EXPECT_NE(t->findField("sens"), nullptr);
    // An alias leads to the very same field entry, not to a copy.
    EXPECT_EQ(t->findField("sens"), t->findField("sensitivity"));
    EXPECT_EQ(t->findField("nope"), nullptr);
    const TypeInfo* p = registry::find("Probe");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->findMethod("Add"), nullptr);
    // The argument kinds match the signature of Probe::Add(int); the registration passes only the
    // method pointer.
    EXPECT_EQ(p->findMethod("Add")->kinds, std::vector<ArgKind>{ArgKind::Int});
    EXPECT_EQ(registry::find("NoSuchComponent"), nullptr);
    // Added by name, the way the scene loader does.
    Component* c = w.object("X")->addComponent("Probe");
    // Adding by name yields the base type, so the cast proves that a real Probe was made.
    EXPECT_NE(dynamic_cast<Probe*>(c), nullptr);
    EXPECT_EQ(w.object("Y")->addComponent("NoSuchComponent"), nullptr);
    // Inherited registration.
    const TypeInfo* m = registry::find("MoreFields");
    ASSERT_NE(m, nullptr);
    // `band` comes from Fields and `extra` from MoreFields itself; both are found through the
    // derived type.
    EXPECT_NE(m->findField("band"), nullptr);
    EXPECT_NE(m->findField("extra"), nullptr);
}

// Two keys are aliases on purpose: `oldSensitivity` fills `sensitivity`, and the `n` within
// `settings` fills `count`.
TEST_F(Registry, ReadsEveryFieldKind) {
    auto errors = read(R"({
        "on": true, "n": 7, "oldSensitivity": 2.5, "precise": 0.1, "text": "hi",
        "v": [1, 2, 3], "q": [0, 0, 0, 1], "c": "#ff8000", "band": "Mid",
        "settings": {"gain": 0.5, "n": 4}, "list": [1, 2.5], "records": [{"gain": 3}, {}],
        "target": "Target", "probe": "Target"
    })");
    EXPECT_THAT(errors, IsEmpty());
    EXPECT_TRUE(f->on);
    EXPECT_EQ(f->n, 7);
    EXPECT_EQ(f->sensitivity, 2.5f);
    // Compared as a double: a detour through float would give about 0.100000001 and fail.
    EXPECT_EQ(f->precise, 0.1);
    EXPECT_EQ(f->text, "hi");
    EXPECT_EQ(f->v, (Vec3{1, 2, 3}));
    // Hex pairs are divided by 255: ff gives 1, 80 is 128 and gives 128/255, 00 gives 0. With no
    // fourth pair, alpha is 1.
    EXPECT_EQ(f->c, (Color{1, 128.0f / 255, 0, 1}));
    EXPECT_EQ(f->band, Band::Mid);
    EXPECT_EQ(f->settings.gain, 0.5f);
    EXPECT_EQ(f->settings.count, 4);
    EXPECT_EQ(f->list, (std::vector<float>{1, 2.5f}));
    ASSERT_EQ(f->records.size(), 2u);
    EXPECT_EQ(f->records[0].gain, 3.0f);
    // The second record is `{}`, so its count keeps the default of 2.
    EXPECT_EQ(f->records[1].count, 2);
    EXPECT_EQ(f->target.get(), target);
    // The JSON names an object, but the reference resolves to the Probe component on it.
    EXPECT_EQ(f->probe.get(), target->getComponent<Probe>());
}

// Each wrong value is one error that says what was expected and what was found; the
// other fields of the same object still load, and a bad value leaves the field as it was.
TEST_F(Registry, WrongTypesAreReportedWithWhatWasFound) {
    // `error` is matched as a substring, so an entry may give just the telling part of the
    // message.
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"on": 1})", "expected true or false, found a number"},
        {R"({"n": "7"})", "expected a whole number, found a string"},
        {R"({"n": 3.5})", "expected a whole number, found 3.5"},
        {R"({"sensitivity": "loud"})", "expected a number, found a string"},
        {R"({"text": 5})", "expected a string, found a number"},
        {R"({"v": [1, 2]})", "expected a vector of 3 numbers, found 2"},
        {R"({"v": {"x": 1}})", "expected a vector of 3 numbers, found an object"},
        {R"({"v": [1, "2", 3]})", "expected a number, found a string"},
        {R"({"c": "#12345"})", "expected a colour \"#rrggbb\" or \"#rrggbbaa\""},
        {R"({"c": "#gg0000"})", "expected a colour"},
        {R"({"c": true})", "expected a colour [r, g, b(, a)]"},
        {R"({"band": "Treble"})", "unknown value \"Treble\" (one of: SubBase, Bass, Mid, High)"},
        {R"({"band": 9})", "value 9 is out of range"},
        {R"({"band": -1})", "value -1 is out of range"},
        // Past 32 bits: 2^32 + 1 must not wrap round to the value 1.
        {R"({"band": 4294967297})", "value 4294967297 is out of range"},
        {R"({"band": -4294967295})", "value -4294967295 is out of range"},
        {R"({"band": 1.5})", "expected a name or a whole number, found 1.5"},
        {R"({"band": true})", "expected a name or a number, found a boolean"},
        {R"({"settings": 3})", "expected an object, found a number"},
        {R"({"settings": {"volume": 1}})", "unknown field \"volume\""},
        {R"({"list": 1})", "expected a list, found a number"},
        {R"({"target": 5})", "expected an object path string, found a number"},
        {R"({"target": "Nowhere"})", "no object \"Nowhere\""},
        {R"({"probe": "Holder"})", "the object has no component of the referenced type"},
        {R"({"bogus": 1})", "unknown field \"bogus\""},
        {R"({"byte": 300})", "value 300 is out of range (0 to 255)"},
        {R"({"byte": -1})", "value -1 is out of range (0 to 255)"},
        {R"({"n": 5000000000})", "value 5000000000 is out of range (-2147483648 to 2147483647)"},
        {R"({"sensitivity": 1e39})", "value is too large for this field"},
        {R"({"v": [0, -1e39, 0]})", "value is too large for this field"},
    };
    for (const Case& c : cases) {
        // Marker values are set again before each case, since all cases share `f`. For `[1, "2",
        // 3]` the first number is valid, yet `v` must stay 9, 9, 9: a vector is stored whole or
        // not at all.
        f->n = 42;
        f->v = {9, 9, 9};
        auto errors = read(c.json);
        // Must be an ASSERT: with no errors, errors[0] below would read past the end.
        ASSERT_EQ(errors.size(), 1u) << c.json;
        EXPECT_THAT(errors[0], HasSubstr(c.error)) << c.json;
        EXPECT_EQ(f->n, 42) << c.json;
        EXPECT_EQ(f->v, (Vec3{9, 9, 9})) << c.json;
    }
    // The error points at the offending value, not at the object.
    auto errors = read(R"({"n": 1, "text": 5})");
    ASSERT_EQ(errors.size(), 1u);
    // 17 is the zero-based offset of the `5` in the text; the opening brace is at 0 and the key
    // `"text"` starts at 9.
    EXPECT_THAT(errors[0], HasSubstr("@17"));
    EXPECT_EQ(f->n, 1);
    // Whole numbers written as 3.0 and nulls for references are fine.
    EXPECT_THAT(read(R"({"n": 3.0, "target": null, "band": 2})"), IsEmpty());
    EXPECT_EQ(f->n, 3);
    EXPECT_EQ(f->target.get(), nullptr);
    // A plain number selects the enumerator by index, counting from 0: SubBase, Bass, Mid.
    EXPECT_EQ(f->band, Band::Mid);
}

// Written values read back to the same fields; floats in their shortest form.
TEST_F(Registry, WriteReadRoundTrip) {
    f->on = true;
    f->n = -3;
    f->sensitivity = 0.1f;
    // Quotes and a newline must be escaped on writing and restored on reading.
    f->text = "a \"quoted\"\nline";
    f->v = {0.1f, -2, 1e-7f};
    f->band = Band::High;
    f->settings.gain = 0.3f;
    f->list = {0.7f};
    f->target = target;
    json::Value out = fieldio::writeFields(f, f->type().fields);
    std::string text = json::write(out);
    // The comma in the pattern pins the end of the number, so a longer form such as 0.10000000149
    // would not match.
    EXPECT_THAT(text, HasSubstr("\"sensitivity\":0.1,"));
    EXPECT_THAT(text, HasSubstr("\"band\":\"High\""));
    EXPECT_THAT(text, HasSubstr("\"target\":\"Target\""));

    // Reads into a new component that still has its defaults, so the matches below can only come
    // from the text. The read() helper is not used because it fills `f`.
    Fields* g = w.object("Copy")->addComponent<Fields>();
    json = parseOk(text);
    FakeRead ctx(w.scene());
    fieldio::readFields(g, g->type().fields, json, ctx);
    ctx.finish();
    EXPECT_THAT(ctx.errors, IsEmpty());
    EXPECT_EQ(g->on, true);
    EXPECT_EQ(g->n, -3);
    EXPECT_EQ(g->sensitivity, 0.1f);
    EXPECT_EQ(g->text, f->text);
    EXPECT_EQ(g->v, f->v);
    EXPECT_EQ(g->band, Band::High);
    EXPECT_EQ(g->settings.gain, 0.3f);
    EXPECT_EQ(g->list, f->list);
    // The reference was written as a path, and looking it up in the same scene must give the same
    // object.
    EXPECT_EQ(g->target.get(), target);
}

// A reference into a template is written with the template prefix, so it does not read
// back as a live object of the same name.
TEST_F(Registry, ReferencesToTemplatesAreMarked) {
    SceneObject* t = w.object("Pool");
    SceneObject* item = w.object("Item", t);
    // Only the root is passed; the child below it must count as part of the template too.
    w.scene().makeTemplate(t);
    f->target = item;
    // Calls the writer for this one field type directly, with the address of the member, so no
    // other field is involved.
    json::Value v = fieldOps<Ref<SceneObject>>().write(&f->target);
    // The path after the prefix runs from the template root down to the object: Pool, then Item.
    EXPECT_EQ(v.string, "$templates/Pool/Item");
}
