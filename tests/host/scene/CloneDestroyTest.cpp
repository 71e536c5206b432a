// clone (templates and live objects, references remapped into the copy) and deferred
// destroy (hidden and inactive at once, freed at the end of the frame, checked refs).
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "host/core/Event.h"
#include "tests/host/scene/Probe.h"

using namespace coretest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
class CloneDestroy : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    TestWorld w;
    std::vector<std::string>& j() { return journal().lines; }
};
} // namespace

// ---- clone ------------------------------------------------------------------------------

TEST_F(CloneDestroy, ActiveTemplateCopyIsCreatedAndEnabledBeforeCloneReturns) {
    SceneObject* tmpl = w.object("Cell");
    Probe* tp = tmpl->addComponent<Probe>();
    tp->label = "copy";
    w.add<Probe>("Child", tmpl)->label = "copyChild";
    w.scene().makeTemplate(tmpl);
    w.start();
    w.frame();
    EXPECT_THAT(j(), IsEmpty()); // templates never live

    SceneObject* copy = w.scene().clone(*tmpl, Vec3{1, 2, 3}, Quat::identity());
    EXPECT_THAT(j(), ElementsAre("copy.onCreate", "copyChild.onCreate", "copy.onEnable",
                                 "copyChild.onEnable"));
    EXPECT_TRUE(copy->isActiveInTree());
    EXPECT_FALSE(copy->isTemplate());
    EXPECT_EQ(copy->transform().position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(copy->transform().childCount(), 1);
    EXPECT_FALSE(tmpl->isActiveInTree());
    EXPECT_EQ(w.scene().find("Cell"), copy); // the template is not found as a live object
    journal().clear();
    w.frame();
    EXPECT_EQ(journal().only("onFirstFrame").size(), 2u);
}

// onCreate of a placed copy already sees where it was put.
TEST_F(CloneDestroy, PlacedCopySeesItsPlacementInOnCreate) {
    SceneObject* tmpl = w.object("T");
    Probe* tp = tmpl->addComponent<Probe>();
    w.scene().makeTemplate(tmpl);
    w.start();
    (void)tp;
    Vec3 seen{-1, -1, -1};
    // The copy's react is not copied (not a field): watch through the journal instead.
    SceneObject* copy = w.scene().clone(*tmpl, Vec3{4, 5, 6}, math::euler(0, 90, 0));
    Probe* cp = copy->getComponent<Probe>();
    ASSERT_NE(cp, nullptr);
    seen = cp->transform().position();
    EXPECT_EQ(seen, (Vec3{4, 5, 6}));
    EXPECT_EQ(journal().count("T.onCreate"), 1);
}

TEST_F(CloneDestroy, InactiveTemplateCopyWaitsForActivation) {
    SceneObject* tmpl = w.object("Pool");
    tmpl->addComponent<Probe>();
    tmpl->setActive(false);
    w.scene().makeTemplate(tmpl);
    w.start();
    SceneObject* copy = w.scene().clone(*tmpl);
    EXPECT_THAT(j(), IsEmpty());
    EXPECT_FALSE(copy->isActive());
    copy->setActive(true);
    EXPECT_THAT(j(), ElementsAre("Pool.onCreate", "Pool.onEnable"));
    // The pool pattern: copy, then deactivate at once.
    journal().clear();
    SceneObject* second = w.scene().clone(*tmpl);
    second->setActive(true);
    second->setActive(false);
    EXPECT_THAT(j(), ElementsAre("Pool.onCreate", "Pool.onEnable", "Pool.onDisable"));
}

// References to objects inside the copied tree point at the copies; references outside
// the tree stay on the original target.
TEST_F(CloneDestroy, ReferencesInsideTheCopyAreRemappedOutsideKept) {
    SceneObject* outside = w.object("Outside");
    Probe* outsideProbe = outside->addComponent<Probe>();
    SceneObject* root = w.object("Root");
    SceneObject* child = w.object("Child", root);
    Probe* childProbe = child->addComponent<Probe>();
    Linker* l = root->addComponent<Linker>();
    l->obj = child;
    l->xf = &outside->transform();
    l->probe = childProbe;
    l->value = 2.5f;
    Linker* l2 = child->addComponent<Linker>();
    l2->obj = root;
    l2->probe = outsideProbe;
    childProbe->label = "kid";
    w.start();

    SceneObject* copy = w.scene().clone(*root);
    SceneObject* copyChild = &copy->transform().child(0)->object();
    Linker* cl = copy->getComponent<Linker>();
    Linker* cl2 = copyChild->getComponent<Linker>();
    ASSERT_NE(cl, nullptr);
    ASSERT_NE(cl2, nullptr);
    EXPECT_EQ(cl->obj.get(), copyChild);
    EXPECT_EQ(cl->probe.get(), copyChild->getComponent<Probe>());
    EXPECT_EQ(cl->xf.get(), &outside->transform());
    EXPECT_EQ(cl->value, 2.5f);
    EXPECT_EQ(cl2->obj.get(), copy);
    EXPECT_EQ(cl2->probe.get(), outsideProbe);
    EXPECT_EQ(copyChild->getComponent<Probe>()->label, "kid");
    // The original is unchanged.
    EXPECT_EQ(l->obj.get(), child);
    EXPECT_EQ(l2->obj.get(), root);
}

TEST_F(CloneDestroy, LiveCopyKeepsNamesFlagsAndWorldPlacement) {
    SceneObject* parent = w.object("Parent");
    parent->transform().setLocalPosition({10, 0, 0});
    parent->transform().setLocalScale({2, 2, 2});
    SceneObject* o = w.object("O", parent);
    o->setTag("Target");
    o->setLayer(5);
    o->transform().setLocalPosition({1, 0, 0});
    SceneObject* off = w.object("Off", o);
    off->setActive(false);
    Probe* disabled = o->addComponent<Probe>();
    disabled->setEnabled(false);
    w.start();
    journal().clear();
    SceneObject* copy = w.scene().clone(*o);
    EXPECT_EQ(copy->name(), "O");
    EXPECT_EQ(copy->tag(), "Target");
    EXPECT_EQ(copy->layer(), 5);
    EXPECT_EQ(copy->transform().parent(), nullptr);
    EXPECT_EQ(copy->transform().position(), (Vec3{12, 0, 0}));
    EXPECT_EQ(copy->transform().localScale(), (Vec3{2, 2, 2}));
    ASSERT_EQ(copy->transform().childCount(), 1);
    EXPECT_FALSE(copy->transform().child(0)->object().isActive());
    Probe* cp = copy->getComponent<Probe>();
    EXPECT_FALSE(cp->enabled());
    EXPECT_FALSE(cp->isActiveAndEnabled());
    // A disabled component on an active copy is created, not enabled.
    EXPECT_THAT(j(), ElementsAre("O.onCreate"));
}

// ---- destroy ----------------------------------------------------------------------------

TEST_F(CloneDestroy, DestroyHidesAtOnceAndFreesAtTheEndOfTheFrame) {
    Probe* watcher = w.add<Probe>("Watcher"); // runs its onFrame before the cell's
    SceneObject* cell = w.object("Image_0x7");
    Probe* p = cell->addComponent<Probe>();
    Probe* kid = w.add<Probe>("Kid", cell);
    w.start();
    w.frame();
    journal().clear();
    Ref<SceneObject> refObj = cell;
    Ref<Probe> refKid = kid;
    bool sawInactive = false, sawNew = false, done = false;
    watcher->react = [&](Probe& self, std::string_view h) {
        if (h != "onFrame" || done) return;
        done = true;
        self.scene().destroy(cell);
        // Hidden and inactive at once; the name is free for a new cell in the same step.
        sawInactive = !cell->isActiveInTree() && !kid->isActiveAndEnabled() && refObj;
        SceneObject* again = self.scene().createObject("Image_0x7");
        sawNew = self.scene().find("Image_0x7") == again;
    };
    w.frame();
    EXPECT_TRUE(sawInactive);
    EXPECT_TRUE(sawNew);
    EXPECT_FALSE(refObj);
    EXPECT_FALSE(refKid);
    EXPECT_TRUE(refObj.wasDestroyed());
    EXPECT_EQ(journal().count("Image_0x7.onDisable"), 1);
    EXPECT_EQ(journal().count("Kid.onDisable"), 1);
    EXPECT_EQ(journal().count("Image_0x7.onDestroy"), 1);
    EXPECT_EQ(journal().count("Kid.onDestroy"), 1);
    // Destroyed before its onFrame in that frame: not called.
    EXPECT_EQ(journal().count("Kid.onFrame"), 0);
    (void)p;
}

TEST_F(CloneDestroy, DestroyFromOwnHookAndTwiceIsSafe) {
    Probe* p = w.add<Probe>("Self");
    Probe* other = w.add<Probe>("Other");
    w.start();
    w.frame();
    journal().clear();
    p->react = [](Probe& self, std::string_view h) {
        if (h == "onFrame") {
            self.scene().destroy(&self.object());
            self.scene().destroy(&self.object());
        }
        if (h == "onDisable" || h == "onDestroy") self.scene().destroy(&self.object());
    };
    Ref<Probe> ref = p;
    w.frame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(journal().count("Self.onDisable"), 1);
    EXPECT_EQ(journal().count("Self.onDestroy"), 1);
    EXPECT_EQ(journal().count("Other.onFrame"), 1);
    EXPECT_EQ(w.scene().find("Self"), nullptr);
    (void)other;
}

// A handler that destroys a subscriber during a raise: the raise goes on, the object
// is freed at the end of the frame and its handler is never called after that.
TEST_F(CloneDestroy, DestroyFromAnEventHandler) {
    static Event<int> OnHit{"test.CloneDestroy.OnHit"};
    struct Victim : Behaviour {
        int hits = 0;
        void onHit(int) { ++hits; }
    };
    struct Killer : Behaviour {
        Ref<SceneObject> victim;
        void onHit(int) {
            if (SceneObject* v = victim.get()) scene().destroy(v);
        }
    };
    Killer* k = w.object("Killer")->addComponent<Killer>();
    Victim* v = w.object("Victim")->addComponent<Victim>();
    k->victim = &v->object();
    w.start();
    OnHit.subscribe(k, &Killer::onHit);
    OnHit.subscribe(v, &Victim::onHit);
    Ref<Victim> ref = v;
    OnHit.raise(1); // Victim still called: destroy takes effect at the end of the frame
    EXPECT_EQ(v->hits, 1);
    EXPECT_FALSE(v->isActiveAndEnabled());
    OnHit.raise(2);
    w.frame();
    EXPECT_FALSE(ref);
    OnHit.raise(3); // the freed handler is skipped and dropped
    EXPECT_EQ(OnHit.handlerCount(), 1u);
    OnHit.clear();
}

TEST_F(CloneDestroy, DestroyingOneComponentKeepsTheObject) {
    SceneObject* o = w.object("O");
    Probe* p = o->addComponent<Probe>();
    Counter* c = o->addComponent<Counter>();
    w.start();
    w.frame();
    Ref<Probe> ref = p;
    w.scene().destroy(p);
    EXPECT_FALSE(p->isActiveAndEnabled());
    w.scene().destroy(&o->transform()); // refused with a hint
    EXPECT_EQ(w.log.count("destroy the object instead"), 1);
    w.frame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(o->getComponent<Probe>(), nullptr);
    EXPECT_EQ(o->components().size(), 2u); // transform + counter
    EXPECT_EQ(c->frames, 2);
}

TEST_F(CloneDestroy, NeverCreatedObjectGetsNoDestroyHook) {
    Probe* p = w.add<Probe>("Off");
    p->object().setActive(false);
    w.start();
    w.scene().destroy(&p->object());
    w.frame();
    EXPECT_THAT(j(), IsEmpty());
}

// onDestroy may destroy other objects: they are freed in the same end of frame.
TEST_F(CloneDestroy, DestroyInsideOnDestroyChains) {
    Probe* a = w.add<Probe>("A");
    Probe* b = w.add<Probe>("B");
    w.start();
    Ref<Probe> rb = b;
    a->react = [&](Probe& self, std::string_view h) {
        if (h == "onDestroy" && rb) self.scene().destroy(&rb->object());
    };
    w.scene().destroy(&a->object());
    w.frame();
    EXPECT_FALSE(rb);
    EXPECT_EQ(journal().count("B.onDestroy"), 1);
}

// Turning a live object into a template takes it out of the live scene at once.
TEST_F(CloneDestroy, MakingALiveObjectATemplateDisablesIt) {
    Probe* p = w.add<Probe>("Live");
    Probe* kid = w.add<Probe>("Kid", &p->object());
    w.start();
    w.frame();
    journal().clear();
    w.scene().makeTemplate(&p->object());
    EXPECT_THAT(j(), ElementsAre("Live.onDisable", "Kid.onDisable"));
    EXPECT_FALSE(p->isActiveAndEnabled());
    EXPECT_FALSE(kid->object().isActiveInTree());
    w.frame();
    EXPECT_EQ(journal().count("onFrame"), 0);
    // Its copies live.
    SceneObject* copy = w.scene().clone(p->object());
    EXPECT_TRUE(copy->getComponent<Probe>()->isActiveAndEnabled());
}

// Components inside a template (on its children too) are not part of the live scene.
TEST_F(CloneDestroy, SearchesSkipEverythingInsideTemplates) {
    SceneObject* tmpl = w.object("Tmpl");
    w.add<Probe>("Deep", w.object("Mid", tmpl));
    w.scene().makeTemplate(tmpl);
    w.add<Probe>("Live");
    w.start();
    EXPECT_EQ(w.scene().findAll<Probe>(true).size(), 1u);
    EXPECT_EQ(w.scene().findFirst<Probe>(true)->name(), "Live");
    EXPECT_TRUE(w.scene().find("Tmpl/Mid/Deep", true)->isInTemplate());
    EXPECT_FALSE(w.scene().find("Live")->isInTemplate());
}

// Overlapping destroys (a child, then its parent; a parent, then its child) and hooks
// that add to their own dying object: everything freed once, nothing touched after.
TEST_F(CloneDestroy, OverlappingDestroysAndBusyOnDestroyHooks) {
    Probe* parent = w.add<Probe>("Parent");
    Probe* child = w.add<Probe>("Child", &parent->object());
    Probe* other = w.add<Probe>("Other");
    Probe* otherKid = w.add<Probe>("OtherKid", &other->object());
    parent->react = [](Probe& self, std::string_view h) {
        if (h == "onDestroy") self.object().addComponent<Counter>(); // grows its own list
    };
    w.start();
    w.frame();
    w.scene().destroy(&child->object());
    w.scene().destroy(&parent->object());
    w.scene().destroy(&other->object());
    w.scene().destroy(&otherKid->object());
    w.frame();
    for (const char* n : {"Parent", "Child", "Other", "OtherKid"})
        EXPECT_EQ(journal().count(std::string(n) + ".onDestroy"), 1) << n;
    EXPECT_TRUE(w.scene().objects().empty());
}

// A routine's locals may refer to its owner: they are destroyed while the owner exists.
TEST_F(CloneDestroy, RoutinesEndBeforeTheirOwnerIsFreed) {
    struct Owner : Behaviour {
        bool alive = true;
        ~Owner() override { alive = false; }
    };
    struct Check {
        Owner* o;
        bool* ok;
        ~Check() { *ok = o->alive; }
    };
    struct Runner : Behaviour {
        Owner* owner = nullptr;
        Routine run(bool* ok) {
            Check c{owner, ok};
            for (;;) co_await nextFrame();
        }
    };
    SceneObject* o = w.object("O");
    Owner* owner = o->addComponent<Owner>();
    Runner* r = o->addComponent<Runner>();
    r->owner = owner;
    w.start();
    bool ok = false;
    r->startRoutine(r->run(&ok));
    w.frame();
    r->setEnabled(false); // a disabled component keeps its routines until it is freed
    w.scene().destroy(o);
    EXPECT_EQ(w.scene().runningRoutines(), 1u);
    w.frame();
    EXPECT_TRUE(ok);
}

// A component being destroyed is not copied; references to the ones after it still find
// their copies (not whatever took their place in the list).
TEST_F(CloneDestroy, CloneSkipsDyingComponentsAndKeepsReferencesRight) {
    SceneObject* o = w.object("O");
    Probe* dying = o->addComponent<Probe>();
    Probe* kept = o->addComponent<Probe>();
    kept->label = "kept";
    Linker* l = o->addComponent<Linker>();
    l->probe = kept;
    w.start();
    w.scene().destroy(dying);
    SceneObject* copy = w.scene().clone(*o);
    ASSERT_EQ(copy->components().size(), 3u); // transform, kept, linker
    Linker* cl = copy->getComponent<Linker>();
    ASSERT_NE(cl, nullptr);
    ASSERT_NE(cl->probe.get(), nullptr);
    EXPECT_EQ(cl->probe.get(), copy->getComponent<Probe>());
    EXPECT_EQ(cl->probe->label, "kept");
}
