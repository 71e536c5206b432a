// The same seed and the same scene give the same run, hook for hook: nothing in the core
// may depend on addresses or hash order (headless traces are compared byte for byte).
#include <gtest/gtest.h>

#include "host/core/Random.h"
#include "tests/host/scene/Probe.h"

using namespace coretest;

namespace {

// Each frame makes random changes: clones, destroys, (de)activations, schedules, routines.
class Churn : public Probe {
public:
    Ref<SceneObject> tmpl;
    void onFrame() override {
        Probe::onFrame();
        int action = Random::range(0, 6);
        auto all = scene().findAll<Probe>(true);
        Probe* pick = all.empty() ? nullptr : all[static_cast<size_t>(Random::range(0, static_cast<int>(all.size())))];
        switch (action) {
        case 0:
            if (tmpl) scene().clone(*tmpl, Random::insideUnitSphere(), Random::rotation())
                          ->getComponent<Probe>()->label = "c" + std::to_string(Time::frameCount());
            break;
        case 1:
            if (pick && pick != this) scene().destroy(&pick->object());
            break;
        case 2:
            if (pick && pick != this) pick->object().setActive(!pick->object().isActive());
            break;
        case 3:
            if (pick) pick->schedule("Ping", Random::range(0.0f, 0.1f));
            break;
        case 4:
            if (pick && pick->isActiveAndEnabled()) pick->startRoutine(twoFrames(pick));
            break;
        default:
            if (pick && pick != this) pick->setEnabled(!pick->enabled());
            break;
        }
    }
    static Routine twoFrames(Probe* p) {
        co_await nextFrame();
        journal().add(p->who() + ".routine");
        co_await nextPhysicsStep();
        journal().add(p->who() + ".routine.end");
    }
};

std::vector<std::string> runOnce(uint64_t seed) {
    journal().clear();
    Random::seed(seed);
    TestWorld w;
    SceneObject* t = w.object("Tmpl");
    t->addComponent<Probe>();
    w.scene().makeTemplate(t);
    for (int i = 0; i < 5; ++i) w.add<Probe>("P" + std::to_string(i));
    Churn* c = w.add<Churn>("Churn");
    c->tmpl = t;
    w.start();
    w.frames(300);
    return journal().lines;
}

} // namespace

TEST(Determinism, SameSeedSameRun) {
    auto a = runOnce(5);
    auto b = runOnce(5);
    ASSERT_GT(a.size(), 1000u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, runOnce(6));
}
