// Lifecycle order: scene load, frames, activation of parents, enabled flags, and faults
// in hooks (caught, logged with object and component, the others go on).
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <stdexcept>

#include "host/core/Event.h"
#include "tests/host/scene/Probe.h"

using namespace coretest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        registerSceneTestComponents();
        journal().clear();
    }
    TestWorld w;
    std::vector<std::string>& j() { return journal().lines; }
};
} // namespace

TEST_F(Lifecycle, OneComponentFromLoadToDestroy) {
    Probe* p = w.add<Probe>("A");
    w.start();
    EXPECT_THAT(j(), ElementsAre("A.onCreate", "A.onEnable"));
    journal().clear();
    w.frame(); // 1/60 s: no physics step yet (0.02 s step)
    EXPECT_THAT(j(), ElementsAre("A.onFirstFrame", "A.onFrame", "A.onAfterFrame", "A.onOverlay"));
    journal().clear();
    w.frame();
    EXPECT_THAT(j(), ElementsAre("A.onPhysicsStep", "A.onFrame", "A.onAfterFrame", "A.onOverlay"));
    journal().clear();
    p->object().setActive(false);
    EXPECT_THAT(j(), ElementsAre("A.onDisable"));
    w.frame();
    EXPECT_THAT(j(), ElementsAre("A.onDisable")); // nothing while inactive
    Ref<Probe> ref = p;
    w.scene().destroy(&p->object());
    EXPECT_TRUE(ref); // freed at the end of the frame, not at once
    w.frame();
    EXPECT_THAT(j(), ElementsAre("A.onDisable", "A.onDestroy"));
    EXPECT_FALSE(ref);
}

// Every onCreate of the scene runs before any onEnable, in creation order, parents and
// children alike; onFirstFrame of all before the first onFrame of any.
TEST_F(Lifecycle, SceneLoadRunsEveryCreateThenEveryEnable) {
    Probe* a = w.add<Probe>("A");
    w.add<Probe>("B", &a->object());
    w.add<Probe>("C");
    w.start();
    EXPECT_THAT(j(), ElementsAre("A.onCreate", "B.onCreate", "C.onCreate", "A.onEnable", "B.onEnable",
                                 "C.onEnable"));
    journal().clear();
    w.frame();
    EXPECT_THAT(journal().only("onF"), ElementsAre("A.onFirstFrame", "B.onFirstFrame", "C.onFirstFrame",
                                                   "A.onFrame", "B.onFrame", "C.onFrame"));
}

// The hub pattern: a component that clears static state in onCreate must run before any
// other component subscribes in onEnable, whatever the creation order.
TEST_F(Lifecycle, CreateOfALaterObjectPrecedesEnableOfAnEarlierOne) {
    std::vector<std::string> seen;
    Probe* subscriber = w.add<Probe>("Subscriber");
    Probe* hub = w.add<Probe>("Hub");
    bool hubCreated = false;
    hub->react = [&](Probe&, std::string_view h) {
        if (h == "onCreate") hubCreated = true;
    };
    subscriber->react = [&](Probe&, std::string_view h) {
        if (h == "onEnable") {
            EXPECT_TRUE(hubCreated);
        }
    };
    w.start();
    EXPECT_TRUE(hubCreated);
}

// A disabled component on an active object is created with the scene but not enabled.
TEST_F(Lifecycle, DisabledComponentIsCreatedAtLoadAndEnabledLater) {
    Probe* p = w.add<Probe>("A");
    p->setEnabled(false);
    w.start();
    EXPECT_THAT(j(), ElementsAre("A.onCreate"));
    w.frame();
    EXPECT_THAT(j(), ElementsAre("A.onCreate"));
    p->setEnabled(true);
    EXPECT_THAT(j(), ElementsAre("A.onCreate", "A.onEnable"));
    journal().clear();
    w.frame(); // the second frame: one physics step
    EXPECT_THAT(j(), ElementsAre("A.onFirstFrame", "A.onPhysicsStep", "A.onFrame", "A.onAfterFrame",
                                 "A.onOverlay"));
    journal().clear();
    p->setEnabled(false);
    p->setEnabled(false); // no second disable
    w.frame();
    p->setEnabled(true);
    w.frame();
    EXPECT_THAT(j(), ElementsAre("A.onDisable", "A.onEnable", "A.onPhysicsStep", "A.onFrame",
                                 "A.onAfterFrame", "A.onOverlay")); // no second onFirstFrame
}

TEST_F(Lifecycle, ComponentsOnInactiveObjectsAreCreatedAtFirstActivation) {
    SceneObject* parent = w.object("P");
    w.add<Probe>("P1", parent);
    Probe* child = w.add<Probe>("C", parent);
    w.add<Probe>("Off", &child->object())->object().setActive(false);
    w.add<Probe>("GC", &child->object());
    parent->setActive(false);
    w.start();
    w.frame();
    EXPECT_THAT(j(), IsEmpty());
    EXPECT_FALSE(child->object().isActiveInTree());
    EXPECT_TRUE(child->object().isActive());

    parent->setActive(true);
    // Created and enabled at once, creates first; the object switched off itself stays off.
    EXPECT_THAT(j(), ElementsAre("P1.onCreate", "C.onCreate", "GC.onCreate", "P1.onEnable",
                                 "C.onEnable", "GC.onEnable"));
    journal().clear();
    parent->setActive(false);
    EXPECT_THAT(j(), ElementsAre("P1.onDisable", "C.onDisable", "GC.onDisable"));
    journal().clear();
    parent->setActive(true); // second activation: enable only
    EXPECT_THAT(j(), ElementsAre("P1.onEnable", "C.onEnable", "GC.onEnable"));
    journal().clear();
    parent->setActive(true); // already active: nothing
    EXPECT_THAT(j(), IsEmpty());
}

// An enable hook that switches other objects on and off: those run their hooks inside
// it, and the activation it is part of still reaches every component after it.
TEST_F(Lifecycle, ActivationFromInsideAnEnableHook) {
    SceneObject* a = w.object("A");
    Probe* first = w.add<Probe>("A1", a);
    w.add<Probe>("A2", a);
    w.add<Probe>("AC", w.object("Child", a));
    // More components than the outer activation has, so lists shared between the two
    // would grow under the outer one's feet.
    SceneObject* b = w.object("B");
    for (int i = 0; i < 20; ++i) w.add<Probe>("B" + std::to_string(i), b);
    SceneObject* c = w.object("C");
    w.add<Probe>("C1", c);
    a->setActive(false);
    b->setActive(false);
    w.start();
    first->react = [&](Probe&, std::string_view hook) {
        if (hook != "onEnable") return;
        b->setActive(true);
        c->setActive(false);
    };
    journal().clear();
    a->setActive(true);
    std::vector<std::string> expected = {"A1.onCreate", "A2.onCreate", "AC.onCreate", "A1.onEnable"};
    for (int i = 0; i < 20; ++i) expected.push_back("B" + std::to_string(i) + ".onCreate");
    for (int i = 0; i < 20; ++i) expected.push_back("B" + std::to_string(i) + ".onEnable");
    expected.insert(expected.end(), {"C1.onDisable", "A2.onEnable", "AC.onEnable"});
    EXPECT_EQ(j(), expected);
}

// Moving an object under an inactive parent disables it; out again enables it.
TEST_F(Lifecycle, ReparentingChangesActivation) {
    SceneObject* off = w.object("Off");
    off->setActive(false);
    Probe* p = w.add<Probe>("A");
    w.start();
    journal().clear();
    p->transform().setParent(&off->transform());
    EXPECT_THAT(j(), ElementsAre("A.onDisable"));
    p->transform().setParent(nullptr);
    EXPECT_THAT(j(), ElementsAre("A.onDisable", "A.onEnable"));
}

TEST_F(Lifecycle, AddingToALiveObjectCreatesAndEnablesBeforeReturning) {
    SceneObject* o = w.object("A");
    w.start();
    w.frame();
    Probe* p = o->addComponent<Probe>();
    EXPECT_THAT(j(), ElementsAre("A.onCreate", "A.onEnable"));
    EXPECT_TRUE(p->isActiveAndEnabled());
    // A new object made during a frame: its first frame is the next one.
    journal().clear();
    Probe* q = nullptr;
    p->react = [&](Probe& self, std::string_view h) {
        if (h == "onFrame" && !q) q = self.scene().createObject("B")->addComponent<Probe>();
    };
    w.frame();
    EXPECT_THAT(journal().only("B."), ElementsAre("B.onCreate", "B.onEnable"));
    journal().clear();
    w.frame();
    EXPECT_EQ(journal().only("B.").front(), "B.onFirstFrame");
}

// A hook that throws is caught and logged with the object and the component; the other
// components still run and the thrower gets its next hooks.
TEST_F(Lifecycle, ThrowingHookIsLoggedAndTheFrameGoesOn) {
    SceneObject* root = w.object("Root");
    Thrower* t = w.object("Bad", root)->addComponent<Thrower>();
    t->throwIn = {"onCreate", "onFrame", "onPhysicsStep"};
    Probe* after = w.add<Probe>("After");
    w.start();
    EXPECT_THAT(journal().only("After"), ElementsAre("After.onCreate", "After.onEnable"));
    EXPECT_TRUE(t->isActiveAndEnabled()); // a failed create does not block enable
    w.frames(3);
    EXPECT_EQ(journal().count("After.onFrame"), 3);
    EXPECT_EQ(journal().count("Bad.onFrame"), 3);
    EXPECT_EQ(journal().count("Bad.onPhysicsStep"), 2);
    EXPECT_EQ(w.log.count("exception in Thrower.onFrame on \"Root/Bad\": boom in onFrame"), 3);
    EXPECT_EQ(w.log.count("Thrower.onCreate"), 1);
    EXPECT_EQ(w.log.count("Thrower.onPhysicsStep"), 2);
    EXPECT_TRUE(after->isActiveAndEnabled());
}

TEST_F(Lifecycle, ThrowingDisableStillLeavesTheComponentDisabled) {
    Thrower* t = w.add<Thrower>("Bad");
    t->throwIn = {"onDisable", "onDestroy"};
    w.start();
    w.frame();
    t->object().setActive(false);
    EXPECT_FALSE(t->isActiveAndEnabled());
    w.frame();
    EXPECT_EQ(journal().count("Bad.onFrame"), 1);
    w.scene().destroy(&t->object());
    w.frame();
    EXPECT_EQ(w.log.count("Thrower.onDestroy"), 1);
}

// Replacing the scene disables and destroys every component of the old one.
TEST_F(Lifecycle, ReplacingTheSceneTearsTheOldOneDown) {
    w.add<Probe>("Old");
    Probe* off = w.add<Probe>("OldOff");
    off->object().setActive(false); // never created: no onDestroy
    w.start();
    w.frame();
    journal().clear();
    Scene& next = w.replaceScene();
    next.createObject("New")->addComponent<Probe>();
    EXPECT_THAT(j(), ElementsAre("Old.onDisable", "Old.onDestroy", "New.onCreate", "New.onEnable"));
    EXPECT_EQ(w.engine.scene(), &next);
}

TEST_F(Lifecycle, SceneSwitchRequestedInsideAFrameHappensAtItsEnd) {
    Probe* p = w.add<Probe>("Old");
    w.add<Probe>("Later");
    w.start();
    w.frame();
    journal().clear();
    p->react = [&](Probe&, std::string_view h) {
        if (h == "onFrame") w.replaceScene();
    };
    w.frame();
    // The old scene finishes the frame it asked in.
    EXPECT_THAT(journal().only("Later"), ElementsAre("Later.onPhysicsStep", "Later.onFrame",
                                                     "Later.onAfterFrame", "Later.onOverlay",
                                                     "Later.onDisable", "Later.onDestroy"));
    EXPECT_EQ(w.engine.scene()->name(), "Next");
}

TEST_F(Lifecycle, FindAllSeesInactiveOnlyWhenAsked) {
    w.add<Probe>("A");
    w.add<Probe>("B")->object().setActive(false);
    SceneObject* tmpl = w.object("T");
    tmpl->addComponent<Probe>();
    w.scene().makeTemplate(tmpl);
    w.start();
    EXPECT_EQ(w.scene().findAll<Probe>().size(), 1u);
    EXPECT_EQ(w.scene().findAll<Probe>(true).size(), 2u); // templates never count
    EXPECT_EQ(w.scene().findFirst<Probe>(true)->name(), "A");
    EXPECT_EQ(journal().count("T."), 0);
}

// The per-type lists behind findAll follow components as they come and go: a base type
// lists every derived one, in creation order, and a destroyed component leaves every
// list it was in, even when the next one made takes its freed address.
TEST_F(Lifecycle, FindAllListsFollowCreationDestroyAndClone) {
    auto names = [](auto v) {
        std::vector<std::string> out;
        for (auto* c : v) out.push_back(c->name());
        return out;
    };
    w.add<Probe>("P1");
    w.add<Counter>("C1");
    Probe* p2 = w.add<Probe>("P2");
    w.start();
    // Asked before anything changes: the lists are built from the scene as it is.
    EXPECT_THAT(names(w.scene().findAll<Probe>()), ElementsAre("P1", "P2"));
    EXPECT_THAT(names(w.scene().findAll<Behaviour>()), ElementsAre("P1", "C1", "P2"));
    EXPECT_EQ(w.scene().findFirst<Counter>()->name(), "C1");

    w.object("C2")->addComponent<Counter>();
    EXPECT_THAT(names(w.scene().findAll<Counter>()), ElementsAre("C1", "C2"));
    EXPECT_THAT(names(w.scene().findAll<Behaviour>()), ElementsAre("P1", "C1", "P2", "C2"));

    w.scene().destroy(&p2->object());
    // Being destroyed: out of the results at once, out of the lists at the end of frame.
    EXPECT_THAT(names(w.scene().findAll<Probe>(true)), ElementsAre("P1"));
    w.frame();
    EXPECT_THAT(names(w.scene().findAll<Probe>(true)), ElementsAre("P1"));
    // Freed memory is often handed to the next object of the same size.
    w.object("P3")->addComponent<Probe>();
    EXPECT_THAT(names(w.scene().findAll<Probe>()), ElementsAre("P1", "P3"));
    EXPECT_THAT(names(w.scene().findAll<Behaviour>()), ElementsAre("P1", "C1", "C2", "P3"));

    Probe* p1 = w.scene().findFirst<Probe>();
    w.scene().destroy(p1); // the component alone
    w.frame();
    w.scene().clone(*w.scene().find("C1"));
    EXPECT_THAT(names(w.scene().findAll<Probe>()), ElementsAre("P3"));
    EXPECT_THAT(names(w.scene().findAll<Counter>()), ElementsAre("C1", "C2", "C1"));
    EXPECT_EQ(w.scene().findAll<Behaviour>().size(), 4u);
}

// A scene change asked for from inside a scene change (a teardown hook, or a hook of the
// scene that is starting) is queued, not run inside the one in progress.
TEST_F(Lifecycle, SceneChangeRequestedDuringTeardownOrStart) {
    Probe* old = w.add<Probe>("Old");
    w.start();
    w.frame();
    Scene* fromTeardown = nullptr;
    old->react = [&](Probe&, std::string_view h) {
        if (h != "onDestroy") return;
        auto s = std::make_unique<Scene>("FromTeardown", 3);
        fromTeardown = s.get();
        s->createObject("T")->addComponent<Probe>();
        w.engine.setScene(std::move(s));
    };
    w.replaceScene("Replaced");
    // The newer request wins; the scene it replaced never started.
    ASSERT_EQ(w.engine.scene(), fromTeardown);
    EXPECT_EQ(journal().count("T.onEnable"), 1);

    journal().clear();
    auto s = std::make_unique<Scene>("Bouncer", 4);
    Probe* bouncer = s->createObject("Bouncer")->addComponent<Probe>();
    bouncer->react = [&](Probe&, std::string_view h) {
        if (h == "onEnable") w.replaceScene("AfterBounce");
    };
    w.engine.setScene(std::move(s));
    EXPECT_EQ(w.engine.scene()->name(), "AfterBounce");
    EXPECT_THAT(journal().only("Bouncer"), ElementsAre("Bouncer.onCreate", "Bouncer.onEnable",
                                                       "Bouncer.onDisable", "Bouncer.onDestroy"));
    w.frame();
}

// A dying scene does not bring new components to life: what its teardown hooks create
// gets no hooks and is freed with it.
TEST_F(Lifecycle, ObjectsCreatedDuringTeardownStayUnborn) {
    Probe* old = w.add<Probe>("Old");
    old->react = [](Probe& self, std::string_view h) {
        if (h == "onDisable" || h == "onDestroy")
            self.scene().createObject("Late")->addComponent<Probe>();
    };
    w.start();
    w.frame();
    journal().clear();
    w.replaceScene();
    EXPECT_EQ(journal().count("Late."), 0);
}

// Activation runs the hooks synchronously also from inside an event raise.
TEST_F(Lifecycle, ActivationInsideAnEventRaiseRunsHooksAtOnce) {
    static Event<> OnToggle{"test.Lifecycle.OnToggle"};
    Probe* target = w.add<Probe>("Target");
    target->object().setActive(false);
    struct Toggler : Behaviour {
        Ref<SceneObject> target;
        void onToggle() {
            target->setActive(!target->isActive());
            journal().add(std::string("after toggle: ") + (target->isActiveInTree() ? "on" : "off"));
        }
    };
    Toggler* t = w.object("Toggler")->addComponent<Toggler>();
    t->target = &target->object();
    w.start();
    OnToggle.subscribe(t, &Toggler::onToggle);
    OnToggle.raise();
    OnToggle.raise();
    EXPECT_THAT(j(), ElementsAre("Target.onCreate", "Target.onEnable", "after toggle: on",
                                 "Target.onDisable", "after toggle: off"));
    OnToggle.clear();
}

// Static instance fields are checked refs: they read as none once the instance is freed.
namespace {
struct Singleton : Behaviour {
    static inline Ref<Singleton> instance;
    void onCreate() override { instance = this; }
};
} // namespace

TEST_F(Lifecycle, StaticInstanceRefClearsWhenTheInstanceIsFreed) {
    Singleton* s = w.object("S")->addComponent<Singleton>();
    w.start();
    EXPECT_EQ(Singleton::instance.get(), s);
    w.scene().destroy(&s->object());
    w.frame();
    EXPECT_FALSE(Singleton::instance);
    EXPECT_TRUE(Singleton::instance.wasDestroyed());
    // A new object in the freed slot does not bring the old ref back.
    Probe* fresh = w.add<Probe>("Fresh");
    EXPECT_FALSE(Singleton::instance);
    EXPECT_NE(fresh, nullptr);
}

// Freed components leave the frame walk; new ones made while others are freed (even at
// a reused address) join it in creation order.
TEST_F(Lifecycle, FrameWalkAfterFreesKeepsOrder) {
    std::vector<Probe*> ps;
    for (int i = 0; i < 6; ++i) ps.push_back(w.add<Probe>("P" + std::to_string(i)));
    ps[1]->react = [](Probe& self, std::string_view h) {
        if (h == "onDestroy") self.scene().createObject("Born")->addComponent<Probe>();
    };
    w.start();
    w.frame();
    w.scene().destroy(&ps[1]->object());
    w.scene().destroy(&ps[4]->object());
    w.frame();
    journal().clear();
    w.frame();
    EXPECT_THAT(journal().only("onFrame"), ElementsAre("P0.onFrame", "P2.onFrame", "P3.onFrame",
                                                       "P5.onFrame", "Born.onFrame"));
}

namespace {
// A subsystem that journals its phases.
struct PhaseLog : Subsystem {
    const char* name() const override { return "phases"; }
    void beginFrame() override { journal().add("sys.beginFrame"); }
    void physicsStep(float dt) override { journal().add("sys.physicsStep"); }
    void afterPhysicsStep() override { journal().add("sys.afterPhysicsStep"); }
    void pollInput() override { journal().add("sys.pollInput"); }
    void afterFrame() override { journal().add("sys.afterFrame"); }
    void render() override { journal().add("sys.render"); }
    void overlay() override { journal().add("sys.overlay"); }
    void present() override { journal().add("sys.present"); }
    void endFrame() override { journal().add("sys.endFrame"); }
};

class Sequencer : public Probe {
public:
    static void Describe(ComponentType<Sequencer>& t) { t.inherit<Probe>(); }
    Routine wait(RoutineWait kind, const char* tag) {
        for (;;) {
            if (kind == RoutineWait::PhysicsStep) co_await nextPhysicsStep();
            else if (kind == RoutineWait::EndOfFrame) co_await endOfFrame();
            else co_await nextFrame();
            journal().add(tag);
        }
    }
};
} // namespace

// The whole frame in the documented order, hooks and subsystems interleaved.
TEST_F(Lifecycle, OneFrameRunsEveryPhaseInOrder) {
    registerComponent<Sequencer>("Sequencer"); // for schedule("Ping")
    w.engine.addSubsystem(std::make_unique<PhaseLog>());
    Sequencer* s = w.object("S")->addComponent<Sequencer>();
    w.start();
    w.frame(); // first frame out of the way
    s->startRoutine(s->wait(RoutineWait::PhysicsStep, "routine.physics"));
    s->startRoutine(s->wait(RoutineWait::NextFrame, "routine.frame"));
    s->startRoutine(s->wait(RoutineWait::EndOfFrame, "routine.endOfFrame"));
    s->react = [](Probe& self, std::string_view h) {
        if (h == "onFrame") self.schedule("Ping", 0);
        if (h == "Ping") self.scene().destroy(self.scene().createObject("Doomed"));
    };
    journal().clear();
    w.engine.frame(0.02, 0); // exactly one physics step
    EXPECT_THAT(j(), ElementsAre("sys.beginFrame", "S.onPhysicsStep", "sys.physicsStep",
                                 "sys.afterPhysicsStep", "routine.physics", "sys.pollInput", "S.onFrame",
                                 "S.Ping", "routine.frame", "S.onAfterFrame", "sys.afterFrame",
                                 "sys.render", "S.onOverlay", "sys.overlay", "sys.present",
                                 "routine.endOfFrame", "sys.endFrame"));
    EXPECT_EQ(w.scene().find("Doomed"), nullptr); // freed at the end of the frame
}

// One engine at a time, in every build type: a second one while the first lives is
// refused with an error and leaves the first in charge; once it is gone a new one works.
TEST_F(Lifecycle, ASecondEngineWhileOneLivesIsRefused) {
    w.start();
    w.frames(3);
    ASSERT_EQ(Time::frameCount(), 2u);
    w.log.clear();
    EXPECT_THROW({ Engine second; }, std::logic_error);
    EXPECT_EQ(Engine::instance(), &w.engine);
    EXPECT_TRUE(w.log.contains("only one Engine may exist at a time"));
    // The shared clock was left alone and the first engine goes on with its scene.
    EXPECT_EQ(Time::frameCount(), 2u);
    w.frame();
    EXPECT_EQ(Time::frameCount(), 3u);
}

TEST(EngineInstance, ANewEngineAfterTheFirstIsGoneIsTheInstance) {
    {
        Engine first;
        EXPECT_EQ(Engine::instance(), &first);
    }
    EXPECT_EQ(Engine::instance(), nullptr);
    Engine next;
    EXPECT_EQ(Engine::instance(), &next);
}
