// The pool: loading one copy per physics step behind its bar, groups and folders,
// growth, reuse, bad groups, and the pooler's static instance.
#include "game/DisableOnTime.h"
#include "host/ui/Image.h"
#include "tests/game/GameFixture.h"

namespace {
// Reads the bar at the start of every physics step (before the loader resumes).
class BarProbe : public Behaviour {
public:
    Ref<UiImage> bar;
    std::vector<float> seen;
    void onPhysicsStep() override { seen.push_back(bar->fillAmount); }
};
} // namespace

TEST_F(GameTest, PoolLoadsOneCopyPerStepFillsTheBarAndRegistersGroupsAsItMovesOn) {
    SceneObject* ball = plainTemplate("BallT");
    SceneObject* orb = plainTemplate("OrbT");
    SceneObject* canvas = scene->createObject("Loading");
    auto* bar = canvas->addComponent<UiImage>();
    canvas->setActive(false);
    ObjectPooler* p = pooler({group("Ball", ball, 3), group("Orb", orb, 2)}, {1, 2, 3});
    p->LoadingCanvas = canvas;
    p->loadBar = bar;
    int completes = 0;
    p->OnLoadComplete.addListener([&] { ++completes; });
    auto* probe = scene->createObject("Probe")->addComponent<BarProbe>();
    probe->bar = bar;

    frames(1); // copies 1 (first frame) and 2 (after the step)
    EXPECT_TRUE(canvas->isActive());
    EXPECT_FALSE(p->hasGroup("Ball"));
    EXPECT_EQ(p->GetObject("Ball"), nullptr); // not registered yet
    frames(2); // copies 3 and 4: the first "Orb" copy registers "Ball"
    EXPECT_EQ(p->groupSize("Ball"), 3u);
    EXPECT_FALSE(p->hasGroup("Orb"));
    frames(1); // copy 5
    EXPECT_FALSE(p->loaded());
    frames(1); // the step after the fifth copy ends the load
    EXPECT_TRUE(p->loaded());
    EXPECT_EQ(p->groupSize("Orb"), 2u);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(canvas->isActive());
    std::vector<float> want{0, 0.25f, 0.5f, 0.75f, 1};
    ASSERT_GE(probe->seen.size(), 5u);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(probe->seen[i], want[i]) << i;
    frames(3);
    EXPECT_EQ(completes, 1);

    Transform& pt = p->transform();
    ASSERT_EQ(pt.childCount(), 2);
    EXPECT_EQ(pt.child(0)->object().name(), "Ball");
    EXPECT_EQ(pt.child(1)->object().name(), "Orb");
    EXPECT_EQ(pt.child(0)->childCount(), 3);
    for (Transform* c : pt.child(0)->children()) {
        EXPECT_FALSE(c->object().isActive());
        EXPECT_EQ(c->position(), (Vec3{1, 2, 3})); // made at the pooler
    }
}

TEST_F(GameTest, PoolWithOneCopyShowsAFullBar) {
    auto* bar = scene->createObject("Bar")->addComponent<UiImage>();
    bar->fillAmount = 0.3f;
    ObjectPooler* p = pooler({group("Only", plainTemplate("T"), 1)});
    p->loadBar = bar;
    frames(1);
    EXPECT_FLOAT_EQ(bar->fillAmount, 1.0f);
    loadPool(p);
    EXPECT_EQ(p->groupSize("Only"), 1u);
}

TEST_F(GameTest, EmptyPoolFinishesOnTheFirstFrame) {
    ObjectPooler* p = pooler({});
    int completes = 0;
    p->OnLoadComplete.addListener([&] { ++completes; });
    frames(1);
    EXPECT_TRUE(p->loaded());
    EXPECT_EQ(completes, 1);
}

TEST_F(GameTest, RepeatedGroupNameFillsOneGroupUnderOneFolder) {
    SceneObject* a = plainTemplate("A");
    SceneObject* b = plainTemplate("B");
    // Adjacent entries, and the same name again after another group.
    ObjectPooler* p = pooler({group("Fx", a, 1), group("Fx", b, 1), group("Other", a, 1), group("Fx", a, 2)});
    loadPool(p);
    EXPECT_EQ(p->groupSize("Fx"), 4u);
    EXPECT_EQ(p->groupSize("Other"), 1u);
    EXPECT_EQ(p->transform().childCount(), 2);
    EXPECT_EQ(p->transform().child(0)->childCount(), 4);
}

TEST_F(GameTest, GetObjectReusesFreeCopiesAndGrowsOnlyWhenAllowed) {
    ObjectPooler* p = pooler({group("Ball", plainTemplate("BallT"), 3, true), group("Fixed", plainTemplate("F"), 1, false)});
    loadPool(p);
    // Not activated: the same copy comes back.
    SceneObject* first = p->GetObject("Ball");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p->GetObject("Ball"), first);
    std::vector<SceneObject*> taken;
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = p->GetObject("Ball");
        ASSERT_NE(o, nullptr);
        o->setActive(true);
        taken.push_back(o);
    }
    SceneObject* grown = p->GetObject("Ball");
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(grown->isActive());
    EXPECT_EQ(grown->transform().parent(), nullptr); // at the top of the scene
    EXPECT_EQ(p->groupSize("Ball"), 4u);
    // A returned copy (deactivated by its user) is handed out again before growing.
    taken[1]->setActive(false);
    EXPECT_EQ(p->GetObject("Ball"), taken[1]);

    SceneObject* f = p->GetObject("Fixed");
    ASSERT_NE(f, nullptr);
    f->setActive(true);
    EXPECT_EQ(p->GetObject("Fixed"), nullptr);
    EXPECT_EQ(p->groupSize("Fixed"), 1u);
}

TEST_F(GameTest, CopyUnderAnInactiveFolderCountsAsFree) {
    ObjectPooler* p = pooler({group("Ball", plainTemplate("BallT"), 1, false)});
    loadPool(p);
    SceneObject* o = p->GetObject("Ball");
    o->setActive(true);
    EXPECT_EQ(p->GetObject("Ball"), nullptr);
    p->transform().child(0)->object().setActive(false);
    EXPECT_EQ(p->GetObject("Ball"), o);
}

TEST_F(GameTest, BadGroupsAreOneErrorEachAndRegisterNothing) {
    // A group of size 0 (or less, or without a template) registers nothing, with or
    // without canGrow: GetObject answers none, however often it is asked, and makes no
    // copy; the load error is the only line.
    for (bool canGrow : {true, false}) {
        LogCapture cap;
        const size_t objectsBefore = scene->objects().size();
        ObjectPooler* p = pooler({group("Zero", plainTemplate("Z"), 0, canGrow), group("Minus", plainTemplate("M"), -2, canGrow),
                                  group("NoTemplate", nullptr, 3, canGrow), group("", plainTemplate("E"), 2),
                                  group("Good", plainTemplate("G"), 1)});
        loadPool(p);
        EXPECT_EQ(cap.count(LogLevel::Error), 3) << canGrow;
        EXPECT_TRUE(cap.contains("group \"Zero\" has pool size 0")) << canGrow;
        EXPECT_TRUE(cap.contains("group \"Minus\" has pool size -2")) << canGrow;
        EXPECT_TRUE(cap.contains("\"NoTemplate\" has no template")) << canGrow;
        EXPECT_FALSE(p->hasGroup("")); // an entry without a name is skipped
        for (const char* name : {"Zero", "Minus", "NoTemplate"}) {
            EXPECT_FALSE(p->hasGroup(name)) << name << ", canGrow " << canGrow;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(p->GetObject(name), nullptr) << name << ", canGrow " << canGrow;
        }
        EXPECT_EQ(cap.count(LogLevel::Error), 3) << canGrow;
        // The pooler, four templates, one folder and one copy: nothing else was made.
        EXPECT_EQ(scene->objects().size() - objectsBefore, 7u) << canGrow;
        EXPECT_EQ(p->transform().childCount(), 1) << canGrow; // the "Good" folder only
        EXPECT_EQ(p->groupSize("Good"), 1u);
        p->object().destroy();
        frames(1);
    }
}

TEST_F(GameTest, AnEmptyEntryBesideAGoodOneOfTheSameNameAddsNothing) {
    // The group is the good entry's: its copies, and its template when it grows.
    SceneObject* nothing = plainTemplate("Nothing");
    SceneObject* ball = plainTemplate("BallT");
    ObjectPooler* p = pooler({group("Ball", nothing, 0, true), group("Ball", ball, 1, true)});
    loadPool(p);
    EXPECT_EQ(p->groupSize("Ball"), 1u);
    SceneObject* first = p->GetObject("Ball");
    ASSERT_NE(first, nullptr);
    first->setActive(true);
    SceneObject* grown = p->GetObject("Ball");
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->name().rfind("BallT", 0), 0u) << grown->name();
    EXPECT_EQ(p->groupSize("Ball"), 2u);
}

TEST_F(GameTest, UnknownGroupGivesNoneWithOneErrorLine) {
    ObjectPooler* p = pooler({group("Ball", plainTemplate("BallT"), 1)});
    loadPool(p);
    LogCapture cap;
    EXPECT_EQ(p->GetObject("Bal"), nullptr);
    EXPECT_EQ(p->GetObject("Bal"), nullptr);
    EXPECT_EQ(cap.count(LogLevel::Error), 1);
}

TEST_F(GameTest, DestroyedCopiesArePassedOver) {
    ObjectPooler* p = pooler({group("Ball", plainTemplate("BallT"), 2, false)});
    loadPool(p);
    SceneObject* a = p->GetObject("Ball");
    scene->destroy(a);
    frames(1); // freed at the end of the frame
    SceneObject* b = p->GetObject("Ball");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    b->setActive(true);
    EXPECT_EQ(p->GetObject("Ball"), nullptr);
}

TEST_F(GameTest, InstanceIsTheNewestPoolerAndClearsWhenItGoes) {
    ObjectPooler* p1 = pooler({});
    EXPECT_EQ(ObjectPooler::instance.get(), p1);
    ObjectPooler* p2 = pooler({});
    EXPECT_EQ(ObjectPooler::instance.get(), p2);
    scene->destroy(&p2->object());
    frames(1);
    EXPECT_EQ(ObjectPooler::instance.get(), nullptr);
    (void)p1;
    engine->setScene(std::make_unique<Scene>("next"));
    EXPECT_EQ(ObjectPooler::instance.get(), nullptr);
}

TEST_F(GameTest, DisableOnTimeCountsPhysicsStepsStrictlyPastItsTime) {
    Time::setFixedDelta(0.5f);
    SceneObject* o = scene->createObject("Fx");
    o->addComponent<DisableOnTime>()->disableTime = 2;
    for (int step = 1; step <= 4; ++step) {
        frames(1, 0.5);
        EXPECT_TRUE(o->isActive()) << step;
    }
    frames(1, 0.5);
    EXPECT_FALSE(o->isActive()); // 2.5 > 2 on the fifth step
    o->setActive(true);          // the count starts again
    frames(4, 0.5);
    EXPECT_TRUE(o->isActive());
    frames(1, 0.5);
    EXPECT_FALSE(o->isActive());

    SceneObject* z = scene->createObject("Zero");
    z->addComponent<DisableOnTime>();
    frames(1, 0.5);
    EXPECT_FALSE(z->isActive());
    Time::setFixedDelta(0.02f);
}
