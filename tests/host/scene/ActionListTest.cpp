// Action lists: scene bindings (target, component, method, constant or passed-through
// argument) and code listeners, invoked in binding order.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/host/scene/Probe.h"
#include "tests/host/scene/SceneReadFake.h"

using namespace coretest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {
// Checks what an action list calls, and in what order, by comparing the journal lines that its
// targets and listeners write. The fixture builds a started world with object A and its child B,
// which bindings address as "A" and "A/B". Its read() turns JSON text into bindings on a list,
// resolves their targets in that world and returns the load errors. The journal is shared and also
// receives lifecycle hooks, so tests clear it just before the invoke they measure.
class ActionLists : public ::testing::Test {
protected:
    void SetUp() override {
        registerSceneTestComponents();
        journal().clear();
        a = w.add<Probe>("A");
        b = w.add<Probe>("B", &a->object());
        w.start();
    }
    // Reads `text` as the bindings of `list` and resolves the targets.
    template <class L> std::vector<std::string> read(L& list, std::string_view text) {
        m_json = parseOk(text);
        FakeRead ctx(w.scene());
        fieldOps<L>().read(&list, m_json, ctx);
        // Must come before the errors are returned, so that failures found while resolving targets
        // are included.
        ctx.finish();
        return ctx.errors;
    }
    TestWorld w;
    Probe* a = nullptr;
    Probe* b = nullptr;

private:
    json::Value m_json; // outlives the deferred resolution
};
} // namespace

TEST_F(ActionLists, ConstantArgumentsOfEveryKind) {
    ActionList<> list;
    // The two SetF entries show that a float parameter accepts a fraction as well as a whole
    // number: 2 arrives as SetF(2).
    auto errors = read(list, R"([
        {"target": "A", "component": "Probe", "method": "Ping"},
        {"target": "A/B", "component": "Probe", "method": "Add", "arg": 3},
        {"target": "A", "component": "Probe", "method": "SetF", "arg": 0.25},
        {"target": "A", "component": "Probe", "method": "SetF", "arg": 2},
        {"target": "A/B", "component": "Probe", "method": "Flag", "arg": true},
        {"target": "A", "component": "Probe", "method": "Say", "arg": "hello"}
    ])");
    EXPECT_THAT(errors, IsEmpty());
    journal().clear();
    list.invoke();
    EXPECT_THAT(journal().lines, ElementsAre("A.Ping", "B.Add(3)", "A.SetF(0.25)", "A.SetF(2)",
                                             "B.Flag(true)", "A.Say(hello)"));
    list.invoke();
    // The constant stays in the binding, so the second invoke adds 3 again: 3 + 3 = 6.
    EXPECT_EQ(b->sum, 6);
}

// "dynamic" passes the invoked arguments through; scene bindings run before code
// listeners, each group in the order it was added.
TEST_F(ActionLists, DynamicArgumentsAndListenerOrder) {
    ActionList<float> list;
    // With invoke(1.5f) the first binding receives 1.5, while the second ignores the passed value
    // and keeps its constant 9.
    auto errors = read(list, R"([
        {"target": "A", "component": "Probe", "method": "SetF", "arg": "dynamic"},
        {"target": "A/B", "component": "Probe", "method": "SetF", "arg": 9}
    ])");
    ASSERT_THAT(errors, IsEmpty());
    std::vector<std::string> order;
    list.addListener([&](float v) { journal().add("first(" + Log::num(v) + ")"); });
    // Only the address matters: it identifies the listener for removeListener, and the value is
    // never read.
    int key;
    list.addListener([&](float) { journal().add("second"); }, &key);
    journal().clear();
    list.invoke(1.5f);
    EXPECT_THAT(journal().lines, ElementsAre("A.SetF(1.5)", "B.SetF(9)", "first(1.5)", "second"));
    list.removeListener(&key);
    journal().clear();
    list.invoke(2.0f);
    EXPECT_THAT(journal().lines, ElementsAre("A.SetF(2)", "B.SetF(9)", "first(2)"));
    // Bindings and listeners count together: two bindings plus the one listener added without a
    // key, which the removal left in place.
    EXPECT_EQ(list.size(), 3u);

    // With two argument types, "dynamic" forwards both values in order to a method that takes two
    // parameters.
    ActionList<float, int> two;
    errors = read(two, R"([{"target": "A", "component": "Probe", "method": "Two", "arg": "dynamic"}])");
    ASSERT_THAT(errors, IsEmpty());
    journal().clear();
    two.invoke(0.5f, 7);
    EXPECT_THAT(journal().lines, ElementsAre("A.Two(0.5,7)"));
}

TEST_F(ActionLists, BadBindingsAreLoadErrorsThatNameTheProblem) {
    struct Case {
        const char* json;
        const char* error;
        bool stillBound = false; // the load fails, but the binding itself was usable
    };
    const Case cases[] = {
        {R"({"target": "A"})", "expected a list of bindings"},
        {R"([3])", "expected a binding"},
        {R"([{"target": "A", "method": "Ping"}])", "needs \"target\", \"component\" and \"method\""},
        {R"([{"target": "A", "component": "Linker", "method": "Ping"}])", "\"A\" has no component Linker"},
        {R"([{"target": "A", "component": "Probe", "method": "Nope"}])", "no registered method \"Nope\""},
        {R"([{"target": "A", "component": "Probe", "method": "Add", "arg": true}])",
         "takes a whole number, the binding gives true or false"},
        {R"([{"target": "A", "component": "Probe", "method": "Ping", "arg": 1}])",
         "takes no constant, the binding gives a whole number"},
        {R"([{"target": "A", "component": "Probe", "method": "Flag", "arg": "yes"}])",
         "takes true or false, the binding gives a string"},
        {R"([{"target": "A", "component": "Probe", "method": "Two"}])", "use \"arg\": \"dynamic\""},
        {R"([{"target": "A", "component": "Probe", "method": "Add", "arg": "dynamic"}])",
         "does not take the arguments this list passes"},
        {R"([{"target": "A", "component": "Probe", "method": "Ping", "when": 1}])",
         "unknown binding member \"when\"", true},
        {R"([{"target": "Missing", "component": "Probe", "method": "Ping"}])", "no object \"Missing\""},
        {R"([{"target": "A", "component": "Probe", "method": "Ping", "arg": [1]}])",
         "an argument is a number, a bool, a string or \"dynamic\"", true},
    };
    for (const Case& c : cases) {
        // The float argument type decides the "dynamic" case: Add takes a whole number, so it
        // cannot receive what this list passes.
        ActionList<float> list;
        auto errors = read(list, c.json);
        // Stops the test on an empty result, because front() below needs at least one error.
        ASSERT_FALSE(errors.empty()) << c.json;
        EXPECT_THAT(errors.front(), HasSubstr(c.error)) << c.json;
        journal().clear();
        list.invoke(1.0f); // a list with refused bindings still invokes safely
        // Only Ping is counted. An unknown member or an unusable "arg" is reported but leaves the
        // Ping binding working, so those two cases expect 1 and the others 0.
        EXPECT_EQ(journal().count("Ping"), c.stillBound ? 1 : 0) << c.json;
    }
}

TEST_F(ActionLists, DestroyedTargetIsSkippedAndEmptyListDoesNothing) {
    ActionList<> list;
    ASSERT_THAT(read(list, R"([
        {"target": "A/B", "component": "Probe", "method": "Ping"},
        {"target": "A", "component": "Probe", "method": "Ping"}
    ])"),
                IsEmpty());
    w.scene().destroy(&b->object());
    // Destroy frees the object at the end of the frame, so one frame has to pass before B is
    // really gone. The hooks it journals are cleared before the invoke.
    w.frame();
    journal().clear();
    list.invoke();
    EXPECT_THAT(journal().lines, ElementsAre("A.Ping"));
    ActionList<> empty;
    EXPECT_TRUE(empty.empty());
    empty.invoke();
}

// A listener that adds or removes listeners while the list runs: the change counts from
// the next invoke, and nothing is invalidated mid-run.
TEST_F(ActionLists, ListenersChangingTheListWhileItRuns) {
    ActionList<> list;
    int key1 = 0, key2 = 0;
    // During the first invoke this removes the "two" listener and adds another, yet "two" still
    // runs and "added" does not.
    list.addListener(
        [&] {
            journal().add("one");
            list.removeListener(&key2);
            list.addListener([&] { journal().add("added"); });
        },
        &key1);
    list.addListener([&] { journal().add("two"); }, &key2);
    journal().clear();
    list.invoke();
    EXPECT_THAT(journal().lines, ElementsAre("one", "two"));
    journal().clear();
    // Without this, the first listener would run again and add one more. With key2 already removed
    // by the first run, only "added" is left.
    list.removeListener(&key1);
    list.invoke();
    EXPECT_THAT(journal().lines, ElementsAre("added"));
}

// Bindings inside a cloned tree follow the copy; bindings to outside objects stay.
TEST_F(ActionLists, CloneRemapsBindingsIntoTheCopy) {
    struct Emitter : Behaviour {
        ActionList<> onBeat;
        // Cloning copies described fields, so onBeat has to be listed here for its bindings to
        // reach the copy.
        static void Describe(ComponentType<Emitter>& t) { t.field("onBeat", &Emitter::onBeat); }
    };
    registerComponent<Emitter>("ActionListTest.Emitter");
    Emitter* e = a->object().addComponent<Emitter>();
    ASSERT_THAT(read(e->onBeat, R"([
        {"target": "A/B", "component": "Probe", "method": "Ping"}
    ])"),
                IsEmpty());
    SceneObject* outside = w.object("Out");
    Probe* op = outside->addComponent<Probe>();
    // Starts from the resolved Ping binding so the method carries over, then points it at a Probe
    // outside the tree to be cloned.
    ActionBinding extra = e->onBeat.bindings.front();
    extra.target = op;
    // Out holds its transform first and the Probe second, hence index 1.
    extra.componentIndex = 1;
    e->onBeat.bindings.push_back(extra);

    SceneObject* copy = w.scene().clone(a->object());
    // A copy keeps the original's names, so new labels are needed to tell in the journal whether B
    // or its copy was called.
    copy->getComponent<Probe>()->label = "A2";
    copy->transform().child(0)->object().getComponent<Probe>()->label = "B2";
    journal().clear();
    copy->getComponent<Emitter>()->onBeat.invoke();
    // "B2" shows the inner binding moved to the copied child, and "Out" that the outer one kept
    // its target.
    EXPECT_THAT(journal().lines, ElementsAre("B2.Ping", "Out.Ping"));
}

// A binding or listener that throws is logged; the rest of the list still runs.
TEST_F(ActionLists, ThrowingEntriesDoNotStopTheList) {
    ActionList<> list;
    list.addListener([] { throw std::runtime_error("listener broke"); });
    list.addListener([] { journal().add("after"); });
    journal().clear();
    list.invoke();
    EXPECT_THAT(journal().lines, ElementsAre("after"));
    // The log entry has to carry the exception's own text, and appear once for the single throw.
    EXPECT_EQ(w.log.count("exception in an action list listener: listener broke"), 1);
}
