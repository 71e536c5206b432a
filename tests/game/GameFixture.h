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

class GameTest : public coretest::PhysicsWorldTest {
protected:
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
};
