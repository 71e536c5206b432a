// The test world with physics and a started scene, stepped in 0.02 s frames (one
// physics step each), plus templates and a pooler built in a line or two.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ObjectPooler.h"
#include "tests/host/TestWorld.h"
#include "host/physics/Physics.h"
#include "host/time/Time.h"

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<coretest::TestWorld>(50.0);
        world->withPhysics().start();
        engine = &world->engine;
        scene = &world->scene();
    }
    void TearDown() override {
        engine = nullptr;
        world.reset();
    }
    void frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) engine->frame(dt, 0);
    }
    // A template (never live) with the given setup applied.
    template <class F> SceneObject* makeTemplate(const std::string& name, F setup) {
        SceneObject* t = scene->createObject(name);
        setup(t);
        scene->makeTemplate(t);
        return t;
    }
    SceneObject* plainTemplate(const std::string& name) {
        return makeTemplate(name, [](SceneObject*) {});
    }
    ObjectPooler* pooler(std::vector<ObjectToPool> groups, Vec3 at = {}) {
        SceneObject* o = scene->createObject("Pool", at, Quat{});
        auto* p = o->addComponent<ObjectPooler>();
        p->ObjectsToPool = std::move(groups);
        return p;
    }
    static ObjectToPool group(std::string name, SceneObject* prefab, int size, bool canGrow = true) {
        ObjectToPool g;
        g.name = std::move(name);
        g.prefab = prefab;
        g.poolSize = size;
        g.canGrow = canGrow;
        return g;
    }
    // Frames until the pool has loaded (at most `limit`).
    void loadPool(ObjectPooler* p, int limit = 200) {
        for (int i = 0; i < limit && !p->loaded(); ++i) frames(1);
        ASSERT_TRUE(p->loaded());
    }

    std::unique_ptr<coretest::TestWorld> world;
    Engine* engine = nullptr;
    Scene* scene = nullptr;
};
