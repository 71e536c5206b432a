// Scene files: every field kind written and read back, references across the
// hierarchy and into templates, overrides, and the one-line errors of broken files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <ostream>

#include <filesystem>
#include <fstream>

#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/scene/SceneFile.h"
#include "tests/host/scene_loader/LoaderComponents.h"

namespace {

using namespace loadertest;

// Loads the text under the file name "test.json" as scene index 3, so only overrides meant for 3
// or for every scene (-1) take effect. A refused text is recorded as a test failure with the
// loader's message and comes back as null, which is why the callers assert on the pointer before
// they go into the scene.
std::unique_ptr<Scene> loadOk(const std::string& text, std::span<const SceneOverride> ov = {}) {
    auto r = scenefile::loadText(text, "test.json", 3, ov);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r.value()) : nullptr;
}

// Returns the loader's message for a text that should be refused. A text that loads after all
// gives "(loaded)", which matches no expected message, so the comparison in the test fails instead
// of passing by accident.
std::string loadError(const std::string& text) {
    auto r = scenefile::loadText(text, "test.json");
    return r.ok() ? std::string("(loaded)") : r.error().message();
}

// Shared set-up for the scene file tests: the test components are registered by name, one real
// asset file lies on the search path, and the log is captured so that a test can count error
// lines.
class SceneFileTest : public ::testing::Test {
protected:
    // Runs before each test. Registration comes first because the loader looks components up by
    // name, and a text that names AllKinds or Target is refused as an unknown component without
    // it.
    void SetUp() override {
        registerLoaderTestComponents();
        // A folder of this process's own: the tests of this suite run as processes side
        // by side, and one rewriting a shared notes.txt emptied it under another's read.
        dir = std::filesystem::temp_directory_path() / ("bs_scene_loader_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test can load it.
        std::ofstream(dir / "notes.txt") << "some notes";
        Assets::setSearchPaths({dir.string()});
    }
    // The search path belongs to the Assets class, not to this fixture, so it is cleared before
    // the folder goes; a later test in the same process would otherwise search a folder that no
    // longer exists.
    void TearDown() override {
        Assets::setSearchPaths({});
        // With an error code passed in, remove_all reports a failed deletion there instead of
        // throwing, so leftovers in the temp folder cannot fail a test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    LogCapture log;
};

// ---- every field kind ----------------------------------------------------------------

TEST_F(SceneFileTest, EveryFieldKindSurvivesWriteThenRead) {
    Scene s("Kinds", 3);
    SceneObject* rig = s.createObject("Rig");
    // Being a child of Rig, this object has the path "Rig/Camera", which is how the test finds it
    // again after reading.
    SceneObject* cam = s.createObject("Camera", &rig->transform());
    auto* target = cam->addComponent<Target>();
    SceneObject* holder = s.createObject("Holder");
    auto* k = holder->addComponent<AllKinds>();
    k->flag = true;
    k->count = -42;
    // The value is 2 to the power 53, plus 1. A reader that went through a double would give
    // 9007199254740992, one less, and the check below would fail.
    k->big = 9007199254740993LL; // not representable as a double
    // Above 127, so the value also shows that the field is not squeezed through a signed byte.
    k->small = 250;
    // The checks on gain and precise use exact equality, so the writer must put out enough digits
    // for the same float and the same double to be read back.
    k->gain = 0.1f;
    k->precise = 1.0 / 3.0;
    k->label = "quote \" backslash \\ newline \n tab \t unicode \xc3\xa9";
    k->mood = Mood::Wild;
    k->v2 = {1.5f, -2.25f};
    // A very small number, one close to the largest float, and a negative zero. The check on z
    // compares with 0.0f, which holds for either sign of zero.
    k->v3 = {1e-7f, 3.4e38f, -0.0f};
    k->v4 = {1, 2, 3, 4};
    k->q = math::normalize(Quat{0.1f, 0.2f, 0.3f, 0.9f});
    k->tint = {0.25f, 0.5f, 0.75f, 0.125f};
    k->band = {20, 250, "bass"};
    k->ints = {3, 1, 2};
    k->bands = {{0, 1, "a"}, {2, 3, "b"}};
    // The empty string in the middle must keep its place; a reader or writer that skipped empty
    // entries would shift "z" down to index 1.
    k->names = {"x", "", "z"};
    k->other = rig;
    k->where = &cam->transform();
    k->target = target;
    // The null entry is there on purpose: it must come back as a null reference in slot 2, so that
    // the list keeps its size of 3.
    k->many = {rig, cam, nullptr};
    k->notes = Assets::load<TextAsset>("notes.txt");
    ASSERT_TRUE(k->notes);
    // A dynamic binding passes on the value the event is invoked with: onValue.invoke(2.5f) below
    // ends up as Set(2.5f) on the target.
    auto& b = k->onValue.bindings.emplace_back();
    b.target = target;
    b.componentName = "Target";
    b.methodName = "Set";
    b.dynamic = true;
    b.method = target->type().findMethod("Set");
    // This binding holds its argument itself, since onGo carries none. One invoke calls Add(5),
    // which takes sum from 0 to 5.
    auto& b2 = k->onGo.bindings.emplace_back();
    b2.target = target;
    b2.componentName = "Target";
    b2.methodName = "Add";
    b2.arg.kind = ArgKind::Int;
    b2.arg.i = 5;

    // From here on the first scene serves only as the expected values. References in the scene
    // read back must point at its own objects, so they are compared with what back->find returns
    // and not with the pointers set above.
    std::string text = scenefile::writeText(s);
    auto back = loadOk(text);
    ASSERT_TRUE(back);
    auto* r = back->find("Holder")->getComponent<AllKinds>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->flag, true);
    EXPECT_EQ(r->count, -42);
    EXPECT_EQ(r->big, 9007199254740993LL);
    EXPECT_EQ(r->small, 250);
    EXPECT_EQ(r->gain, 0.1f);
    EXPECT_EQ(r->precise, 1.0 / 3.0);
    EXPECT_EQ(r->label, k->label);
    EXPECT_EQ(r->mood, Mood::Wild);
    EXPECT_EQ(r->v2, k->v2);
    EXPECT_EQ(r->v3.x, k->v3.x);
    EXPECT_EQ(r->v3.y, k->v3.y);
    EXPECT_EQ(r->v3.z, 0.0f);
    EXPECT_EQ(r->v4, k->v4);
    EXPECT_EQ(r->q.x, k->q.x);
    EXPECT_EQ(r->q.w, k->q.w);
    EXPECT_EQ(r->tint.r, 0.25f);
    EXPECT_EQ(r->tint.a, 0.125f);
    EXPECT_EQ(r->band.high, 250);
    EXPECT_EQ(r->band.label, "bass");
    EXPECT_EQ(r->ints, (std::vector<int>{3, 1, 2}));
    ASSERT_EQ(r->bands.size(), 2u);
    EXPECT_EQ(r->bands[1].label, "b");
    EXPECT_EQ(r->names, (std::vector<std::string>{"x", "", "z"}));
    EXPECT_EQ(r->other.get(), back->find("Rig"));
    EXPECT_EQ(r->where.get(), &back->find("Rig/Camera")->transform());
    EXPECT_EQ(r->target.get(), back->find("Rig/Camera")->getComponent<Target>());
    ASSERT_EQ(r->many.size(), 3u);
    EXPECT_EQ(r->many[1].get(), back->find("Rig/Camera"));
    EXPECT_EQ(r->many[2].get(), nullptr);
    ASSERT_TRUE(r->notes);
    EXPECT_EQ(r->notes->text, "some notes");
    EXPECT_EQ(r->notes.get(), k->notes.get()) << "the asset cache shares one instance";

    // Bindings call through after the round trip.
    back->start();
    // The calls must reach the Target inside the scene that was read. Its last and sum start at 0,
    // so the values checked below can only come from these two invokes.
    r->onValue.invoke(2.5f);
    r->onGo.invoke();
    auto* t = back->find("Rig/Camera")->getComponent<Target>();
    EXPECT_EQ(t->last, 2.5f);
    EXPECT_EQ(t->sum, 5);

    // Writing what was read gives the same text: nothing is lost or reordered.
    EXPECT_EQ(scenefile::writeText(*back), text);
    // The fixture's capture covers the write, both loads and the calls, so an error that was only
    // logged and did not stop the load still fails the test.
    EXPECT_EQ(log.count(LogLevel::Error), 0) << log.joined();
}

// Covers the looser forms a hand-written file may use: an old field name, an enum as a number or a
// name, a color as hex or as a list, and a whole number written with a decimal point.
TEST_F(SceneFileTest, ValuesReadInEveryAcceptedSpelling) {
    auto s = loadOk(R"({"name": "S", "objects": [
        {"name": "A", "components": [{"component": "AllKinds",
            "volume": 2,
            "mood": 1,
            "tint": "#ff000080",
            "count": 3.0,
            "v3": [1, 2, 3]}]},
        {"name": "B", "components": [{"component": "AllKinds", "mood": "Lively", "tint": [0, 1, 0]}]}]})");
    ASSERT_TRUE(s);
    auto* a = s->find("A")->getComponent<AllKinds>();
    EXPECT_EQ(a->gain, 2) << "an alias reads into the renamed field";
    // Numbers count from 0 in the order of the enum, so 1 is Lively.
    EXPECT_EQ(a->mood, Mood::Lively) << "enums read by number";
    EXPECT_FLOAT_EQ(a->tint.r, 1);
    // The last two hex digits are alpha: 80 in hex is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(a->tint.a, 128 / 255.0, 1e-6);
    EXPECT_EQ(a->count, 3);
    auto* b = s->find("B")->getComponent<AllKinds>();
    EXPECT_EQ(b->mood, Mood::Lively);
    EXPECT_EQ(b->tint.a, 1) << "three channels leave alpha at 1";
}

// ---- objects ---------------------------------------------------------------------------

TEST_F(SceneFileTest, ObjectFormReadsAndWritesBack) {
    std::string text = R"({"name": "Placed", "objects": [
      {"name": "Rig", "tag": "Player", "layer": 5, "active": false,
       "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "children": [
         {"name": "Eye", "position": [0, 1.6, 0], "rotation": {"quat": [0, 0, 0, 1]}, "scale": 0.5,
          "components": [{"component": "Target", "enabled": false}]}]}]})";
    auto s = loadOk(text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name(), "Placed");
    // The text holds no index; the 3 is the one loadOk hands to the loader.
    EXPECT_EQ(s->index(), 3);
    SceneObject* rig = s->find("Rig");
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->tag(), "Player");
    EXPECT_EQ(rig->layer(), 5);
    EXPECT_FALSE(rig->isActive());
    EXPECT_EQ(rig->transform().localPosition(), (Vec3{1, 2, 3}));
    EXPECT_NEAR(rig->transform().forward().x, 1, 1e-6) << "90 degrees about Y turns +Z to +X";
    SceneObject* eye = s->find("Rig/Eye");
    ASSERT_TRUE(eye);
    // A scale given as a single number applies to all three axes.
    EXPECT_EQ(eye->transform().localScale(), (Vec3{0.5f, 0.5f, 0.5f}));
    // Worked out: the parent sits at y = 2 and doubles its children's offsets, so 2 + 1.6 * 2 =
    // 5.2. The parent's turn about Y leaves heights alone.
    EXPECT_NEAR(eye->transform().position().y, 2 + 1.6 * 2, 1e-5) << "children are placed in the parent's frame";
    // Enabled is a flag of the component, separate from the inactive state of the Rig above it,
    // and is read from the component's own entry.
    EXPECT_FALSE(eye->getComponent<Target>()->enabled());

    auto again = loadOk(scenefile::writeText(*s));
    ASSERT_TRUE(again);
    SceneObject* rig2 = again->find("Rig");
    EXPECT_EQ(rig2->tag(), "Player");
    EXPECT_EQ(rig2->layer(), 5);
    EXPECT_FALSE(rig2->isActive());
    Quat q1 = rig->transform().localRotation(), q2 = rig2->transform().localRotation();
    // A quaternion and its negative describe the same turn, so the absolute value of the dot
    // product is compared with 1 instead of the four parts one by one.
    EXPECT_NEAR(std::fabs(q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w), 1, 1e-6);
    EXPECT_FALSE(again->find("Rig/Eye")->getComponent<Target>()->enabled());
}

TEST_F(SceneFileTest, RotationsThatEulerCannotCarryExactlyAreWrittenAsQuaternions) {
    Scene s("R");
    SceneObject* o = s.createObject("O");
    Quat q = math::normalize(Quat{0.123456f, -0.654321f, 0.2f, 0.7f});
    o->transform().setLocalRotation(q);
    auto back = loadOk(scenefile::writeText(s));
    ASSERT_TRUE(back);
    Quat r = back->find("O")->transform().localRotation();
    // Exact equality on purpose: a detour through Euler degrees and back may move the last digits,
    // and a tolerance here would hide that.
    EXPECT_EQ(r.x, q.x);
    EXPECT_EQ(r.y, q.y);
    EXPECT_EQ(r.z, q.z);
    EXPECT_EQ(r.w, q.w);
}

// A file written once reads back and writes the same bytes: the first write is already
// the fixed point. Rotations are the case that was not (reading normalised the written
// quaternion again, moving its last digit): a sweep of unnormalised quaternions in the
// file, and of rotations set from code.
TEST_F(SceneFileTest, WriteReadWriteIsByteStableFromTheFirstWrite) {
    std::string file = "{\"objects\": [";
    Scene made("Made");
    for (int i = 0; i < 400; ++i) {
        // None of these has unit length, as a rule: for i = 0 the parts are -7, 0, -0.9 and 0.05.
        // The fourth part runs from 0.05 to about 2.01 and never reaches 0, so no quaternion is
        // all zeros and each can be normalised.
        const float a = 0.37f * float(i) - 7.0f, b = std::sin(float(i)) * 3.0f, c = float(i % 17) * 0.11f - 0.9f;
        const float d = 0.05f + float(i % 29) * 0.07f;
        if (i) file += ",";
        file += "{\"name\": \"O" + std::to_string(i) + "\", \"rotation\": {\"quat\": [" + Log::num(a) + "," + Log::num(b) + "," +
                Log::num(c) + "," + Log::num(d) + "]}}";
        // The same four numbers take the second way in, set from code without passing through a
        // file first.
        made.createObject("P" + std::to_string(i))->transform().setLocalRotation(Quat{a, b, c, d});
    }
    file += "]}";
    // Both ways in are tested alike: the text written from the scene that was read, and the text
    // written from the scene made in code. Each is then read once more and must be written
    // unchanged.
    for (const std::string& first : {scenefile::writeText(*loadOk(file)), scenefile::writeText(made)}) {
        auto back = loadOk(first);
        ASSERT_TRUE(back);
        EXPECT_EQ(scenefile::writeText(*back), first);
    }
}

// ---- references ------------------------------------------------------------------------

TEST_F(SceneFileTest, ReferencesResolveAcrossTheHierarchyAndIntoTemplates) {
    // Spawner stands first and refers to World and to a template that both come later in the text,
    // so its references can only be resolved once all objects have been built. The null in "many"
    // is a valid entry, not a missing object.
    auto s = loadOk(R"({"objects": [
      {"name": "Spawner", "components": [{"component": "AllKinds",
          "other": "$templates/Orb", "where": "World/Deep/Deeper", "target": "World/Deep",
          "many": ["World", "Spawner", null]}]},
      {"name": "World", "children": [
          {"name": "Deep", "components": [{"component": "Target"}],
           "children": [{"name": "Deeper"}]}]}],
     "templates": [
      {"name": "Orb", "components": [{"component": "AllKinds", "other": "$templates/Orb/Glow",
                                      "target": "World/Deep"}],
       "children": [{"name": "Glow"}]}]})");
    ASSERT_TRUE(s);
    auto* sp = s->find("Spawner")->getComponent<AllKinds>();
    SceneObject* orb = sp->other.get();
    ASSERT_TRUE(orb);
    EXPECT_TRUE(orb->isTemplate());
    EXPECT_EQ(s->find("Orb"), nullptr) << "templates stay out of the live scene";
    // The path names an object, but the field is a reference to a Transform, so the loader has to
    // pick the component of the field's type on that object. The target field below does the same
    // with Target.
    EXPECT_EQ(sp->where.get(), &s->find("World/Deep/Deeper")->transform());
    EXPECT_EQ(sp->target.get(), s->find("World/Deep")->getComponent<Target>());
    EXPECT_EQ(sp->many[0].get(), s->find("World"));
    EXPECT_EQ(sp->many[1].get(), s->find("Spawner"));

    // A clone of the template points at its own copy of Glow, and still at the live target.
    s->start();
    SceneObject* copy = s->clone(*orb);
    auto* ck = copy->getComponent<AllKinds>();
    ASSERT_TRUE(ck->other);
    // Glow is the template's only child, so child(0) of the clone is the clone's Glow. References
    // to objects inside the cloned tree move to the copy, while references to objects outside it
    // stay as they were.
    EXPECT_EQ(ck->other.get(), &copy->transform().child(0)->object());
    EXPECT_EQ(ck->target.get(), s->find("World/Deep")->getComponent<Target>());

    // Written back, the template reference keeps its prefix.
    std::string text = scenefile::writeText(*s);
    // The closing quote is part of the search text. Without it, this check would also be met by
    // the longer path "$templates/Orb/Glow".
    EXPECT_NE(text.find("\"$templates/Orb\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"$templates/Orb/Glow\""), std::string::npos) << text;
}

TEST_F(SceneFileTest, OverridesApplyBeforeOnCreate) {
    // The values are object path, component, field, new value, scene index and an optional flag.
    // An index of -1 applies to every scene, so this one takes effect in scene 3, while the one
    // for scene 7 is passed over. The last one names an object that does not exist and raises no
    // error, because its flag is true.
    SceneOverride ov{"Player", "AllKinds", "label", json::Value::makeString("from the command line"), -1, false};
    SceneOverride other{"Player", "AllKinds", "count", json::Value::makeInt(99), 7, false}; // another scene
    SceneOverride ref{"Player", "AllKinds", "other", json::Value::makeString("Elsewhere"), 3, false};
    SceneOverride optional{"Missing", "AllKinds", "count", json::Value::makeInt(1), -1, true};
    std::vector<SceneOverride> ovs{ov, other, ref, optional};
    auto s = loadOk(R"({"objects": [{"name": "Player", "components": [{"component": "AllKinds", "label": "file"}]},
                                      {"name": "Elsewhere"}]})", ovs);
    ASSERT_TRUE(s);
    auto* k = s->find("Player")->getComponent<AllKinds>();
    s->start();
    // AllKinds copies its label in onCreate, so this copy shows what the hook saw. Had the
    // override come after the hook, it would still say "file".
    EXPECT_EQ(k->labelAtCreate, "from the command line");
    EXPECT_EQ(k->count, 0) << "an override for another scene index is ignored";
    EXPECT_EQ(k->other.get(), s->find("Elsewhere")) << "override values may be references";

    // Here the object, component and field exist but the value has the wrong type, and the load
    // must fail.
    std::vector<SceneOverride> bad{{"Player", "AllKinds", "count", json::Value::makeString("x"), -1, false}};
    auto r = scenefile::loadText(R"({"objects": [{"name": "Player", "components": [{"component": "AllKinds"}]}]})",
                                 "test.json", 0, bad);
    ASSERT_FALSE(r.ok());
    // The value did not come from the file, so the message has no line and column; "override:" and
    // the names of object, component and field tell the reader where to look.
    EXPECT_EQ(r.error().message(),
              "test.json: override: object \"Player\", component AllKinds, field \"count\": expected a whole number, found a string");
}

// ---- broken files --------------------------------------------------------------------

struct BrokenCase {
    const char* what;
    const char* text;
    // The place is file, line and column, both counted from 1. For {"objects": [{"tag": "x"}]} the
    // column is 14, where the nameless object opens. For a bad member it is the start of the
    // value, not of the name: in {"objets": []} that is column 12, the bracket.
    const char* message; // the whole line
};
// GoogleTest calls this to print the parameter, so a failing case shows its short label instead of
// the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

// Built on the scene file fixture because many of the texts name Target or AllKinds, which must be
// registered for the intended error to be reached.
class BrokenFiles : public SceneFileTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFiles, AreRefusedWithOneLineNamingThePlace) {
    const BrokenCase& c = GetParam();
    // The counter is static and other tests in the same process also create AllKinds, so it starts
    // from 0 for each case.
    CreatedCounter::created = 0;
    // The whole line is compared, so a change to the wording, the position or the "did you mean"
    // hint in the loader has to be made in this table too.
    EXPECT_EQ(loadError(c.text), c.message) << c.what;
    EXPECT_EQ(CreatedCounter::created, 0) << "no hook of a refused scene runs";
}

// Most cases hold a single mistake. The last holds three, a layer of -1, a number as tag and a
// number as active flag: the first is spelled out and the other two appear only as "(and 2 more
// errors)". An unclosed text is reported one column past its last character, which is 27 for 26
// characters.
INSTANTIATE_TEST_SUITE_P(Table, BrokenFiles, ::testing::Values(
    BrokenCase{"syntax: missing comma",
        "{\"objects\": [\n  {\"name\": \"A\"}\n  {\"name\": \"B\"}]}",
        "test.json:3:3: syntax error (a value, comma or bracket is missing or misplaced)"},
    BrokenCase{"syntax: unclosed",
        "{\"objects\": [{\"name\": \"A\"}",
        "test.json:1:27: syntax error (a value, comma or bracket is missing or misplaced)"},
    BrokenCase{"empty file", "", "test.json:1:1: the text is empty"},
    BrokenCase{"not an object", "[1, 2]",
        "test.json:1:1: a scene file is a JSON object {\"name\", \"objects\", \"templates\"}, found an array"},
    BrokenCase{"unknown scene member",
        "{\"objets\": []}",
        "test.json:1:12: unknown scene member \"objets\" (a scene has \"name\", \"objects\" and \"templates\") (did you mean \"objects\"?)"},
    BrokenCase{"object without a name",
        "{\"objects\": [{\"tag\": \"x\"}]}",
        "test.json:1:14: every object needs a \"name\" string"},
    BrokenCase{"slash in a name",
        "{\"objects\": [{\"name\": \"a/b\"}]}",
        "test.json:1:23: object \"a/b\": an object name must be non-empty and must not contain '/' (object paths use '/' between names)"},
    BrokenCase{"unknown object member",
        "{\"objects\": [{\"name\": \"A\", \"postion\": [0, 0, 0]}]}",
        "test.json:1:39: object \"A\": unknown object member \"postion\" (did you mean \"position\"?); components go in \"components\""},
    BrokenCase{"unknown component",
        "{\"objects\": [{\"name\": \"A\",\n \"components\": [{\"component\": \"Targte\"}]}]}",
        "test.json:2:31: object \"A\": unknown component \"Targte\" (did you mean \"Target\"?)"},
    BrokenCase{"Transform as a component",
        "{\"objects\": [{\"name\": \"A\", \"components\": [{\"component\": \"Transform\"}]}]}",
        "test.json:1:57: object \"A\", component Transform: the Transform is part of every object: set \"position\", \"rotation\" and \"scale\" on the object instead"},
    BrokenCase{"unknown field",
        "{\"objects\": [{\"name\": \"Rig\", \"children\": [{\"name\": \"Cam\",\n"
        "  \"components\": [{\"component\": \"AllKinds\", \"gian\": 1}]}]}]}",
        "test.json:2:52: object \"Rig/Cam\", component AllKinds: unknown field \"gian\" (did you mean \"gain\"?)"},
    BrokenCase{"wrong type",
        "{\"objects\": [{\"name\": \"A\", \"components\": [\n"
        "  {\"component\": \"AllKinds\",\n"
        "   \"gain\": \"loud\"}]}]}",
        "test.json:3:12: object \"A\", component AllKinds, field \"gain\": expected a number, found a string"},
    BrokenCase{"wrong vector size",
        "{\"objects\": [{\"name\": \"A\", \"position\": [1, 2]}]}",
        "test.json:1:40: object \"A\": expected a vector of 3 numbers, found 2"},
    BrokenCase{"bad rotation",
        "{\"objects\": [{\"name\": \"A\", \"rotation\": {\"euler\": [0, 0, 0]}}]}",
        "test.json:1:40: object \"A\": a rotation is [x, y, z] Euler degrees or {\"quat\": [x, y, z, w]}"},
    BrokenCase{"layer out of range",
        "{\"objects\": [{\"name\": \"A\", \"layer\": 32}]}",
        "test.json:1:37: object \"A\": a layer is a number from 0 to 31"},
    BrokenCase{"unknown enum name",
        "{\"objects\": [{\"name\": \"A\", \"components\": [{\"component\": \"AllKinds\", \"mood\": \"Angry\"}]}]}",
        "test.json:1:77: object \"A\", component AllKinds, field \"mood\": unknown value \"Angry\" (one of: Calm, Lively, Wild)"},
    BrokenCase{"dangling reference",
        "{\"objects\": [{\"name\": \"A\", \"components\": [{\"component\": \"AllKinds\", \"other\": \"Rig/Nothing\"}]}]}",
        "test.json:1:78: object \"A\", component AllKinds, field \"other\": reference to \"Rig/Nothing\": no object has this path"},
    BrokenCase{"template without its prefix",
        "{\"objects\": [{\"name\": \"A\", \"components\": [{\"component\": \"AllKinds\", \"other\": \"Orb\"}]}],"
        " \"templates\": [{\"name\": \"Orb\"}]}",
        "test.json:1:78: object \"A\", component AllKinds, field \"other\": reference to \"Orb\": no object has this path (it is a template: write \"$templates/Orb\")"},
    BrokenCase{"reference to an object without the component",
        "{\"objects\": [{\"name\": \"A\", \"components\": [{\"component\": \"AllKinds\", \"target\": \"A\"}]}]}",
        "test.json:1:79: object \"A\", component AllKinds, field \"target\": the object has no component of the referenced type"},
    BrokenCase{"binding to an unknown method",
        "{\"objects\": [{\"name\": \"A\", \"components\": [{\"component\": \"Target\"}, {\"component\": \"AllKinds\",\n"
        "  \"onGo\": [{\"target\": \"A\", \"component\": \"Target\", \"method\": \"Fire\"}]}]}]}",
        "test.json:2:12: object \"A\", component AllKinds, field \"onGo\": Target has no registered method \"Fire\""},
    BrokenCase{"several errors: the first is named, the rest counted",
        "{\"objects\": [{\"name\": \"A\", \"layer\": -1, \"tag\": 3, \"active\": 1}]}",
        "test.json:1:37: object \"A\": a layer is a number from 0 to 31 (and 2 more errors)"}));

TEST_F(SceneFileTest, MalformedLiteralsAreRefusedNotFatal) {
    // Texts on which the JSON parser throws rather than returning an error.
    for (const char* text : {"[nam0", "{\"objects\": [nul]}", "nul", "[tru]"}) {
        std::string e = loadError(text);
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the message begins with the file name.
        EXPECT_EQ(e.rfind("test.json", 0), 0u) << text << " -> " << e;
        EXPECT_NE(e, "(loaded)") << text;
    }
}

// A missing asset is milder than a dangling object reference: the scene still loads, the field
// stays null and the problem goes to the log, with the same kind of place and names as a load
// error.
TEST_F(SceneFileTest, MissingAssetFileIsOneErrorLineAndTheFieldStaysEmpty) {
    auto s = loadOk(R"({"objects": [{"name": "A", "components": [{"component": "AllKinds", "notes": "nope.txt"}]}]})");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->find("A")->getComponent<AllKinds>()->notes);
    ASSERT_EQ(log.count(LogLevel::Error), 1) << log.joined();
    EXPECT_TRUE(log.contains("test.json:1:78: object \"A\", component AllKinds, field \"notes\": asset \"nope.txt\" not found"))
        << log.joined();
}

// Works on the parsed source alone, so no scene is made. The requests must also be collected from
// child objects and from templates.
TEST_F(SceneFileTest, AssetRequestsAreFoundWithoutBuilding) {
    auto src = scenefile::parse(R"({"objects": [{"name": "A", "components": [{"component": "AllKinds", "notes": "notes.txt"}],
        "children": [{"name": "B", "components": [{"component": "AllKinds", "notes": "notes.txt"}]}]}],
        "templates": [{"name": "T", "components": [{"component": "AllKinds", "notes": "other.txt"}]}]})",
                                "x.json");
    ASSERT_TRUE(src.ok());
    // Three fields ask for assets, but two of them name notes.txt, which leaves two requests in
    // the order of their first appearance.
    auto reqs = scenefile::assetRequests(*src.value());
    ASSERT_EQ(reqs.size(), 2u) << "each asset once";
    EXPECT_EQ(reqs[0].path, "notes.txt");
    EXPECT_EQ(reqs[0].type, std::type_index(typeid(TextAsset)));
    EXPECT_EQ(reqs[1].path, "other.txt");
    // The fixture's folder holds notes.txt but no other.txt, so one of the two requests can be met
    // and one asset is kept in the source.
    scenefile::preload(*src.value());
    EXPECT_EQ(src.value()->assets.size(), 1u) << "the missing file is left for build to report";
}

// Needs no fixture, as the function works on the list of names it is given. Two swapped letters
// ("Camrea") or a difference in case alone still count as close; a word like none of them gives an
// empty string, meaning no suggestion.
TEST(SceneFileNearest, SuggestsOnlyCloseNames) {
    std::vector<std::string> names{"AudioSource", "Camera", "Light"};
    EXPECT_EQ(scenefile::nearest("Camrea", names), "Camera");
    EXPECT_EQ(scenefile::nearest("audiosource", names), "AudioSource");
    EXPECT_EQ(scenefile::nearest("Zebra", names), "");
}

} // namespace
