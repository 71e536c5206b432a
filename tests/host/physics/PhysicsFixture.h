// A scene on the test world with physics, stepped in whole fixed steps (0.02 s frames).
// The engine starts from the default layer matrix and gravity, whatever ran before.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/host/TestWorld.h"
#include "host/physics/BoxCollider.h"
#include "host/physics/CapsuleCollider.h"
#include "host/physics/MeshCollider.h"
#include "host/physics/Physics.h"
#include "host/physics/RigidBody.h"
#include "host/physics/SphereCollider.h"
#include "host/time/Time.h"

// Writes every physics callback it gets as "<kind> <other object>".
class Recorder : public Behaviour {
public:
    // Borrowed, not owned; while it is null, put drops its entry. Recorders may share one log, and
    // then its order shows which object was told first.
    std::vector<std::string>* log = nullptr;
    std::string tag;
    // Tag g, kind begin and other object Ball give "g:begin Ball". Tests compare whole entries, so
    // a change to the colon or the spacing breaks their expectations.
    void put(const char* k, const std::string& other) {
        if (log) log->push_back(tag + ":" + k + " " + other);
    }
    void onVolumeEnter(Collider& o) override { put("enter", o.object().name()); }
    void onVolumeStay(Collider& o) override { put("stay", o.object().name()); }
    void onVolumeExit(Collider& o) override { put("exit", o.object().name()); }
    void onContactBegin(const Collision& c) override {
        last = c;
        put("begin", c.object->name());
    }
    void onContactStay(const Collision& c) override {
        last = c;
        put("cstay", c.object->name());
    }
    void onContactEnd(const Collision& c) override { put("end", c.object->name()); }
    // Set by begin and stay but not by end, so after a separation it still holds the last touching
    // contact.
    Collision last;
};

// Builders shared by the tests. ground adds no RigidBody, so its slab is static; box and ball add
// one, dynamic unless kinematic is asked for.
class PhysicsTest : public coretest::PhysicsWorldTest {
protected:
    // Runs frames of one fixed step each.
    void steps(int n, double frame = 0.02) { frames(n, frame); }
    // top is the height of the upper face: the slab is 1 thick, so its centre sits 0.5 lower.
    SceneObject* ground(float top = 0) {
        SceneObject* g = scene->createObject("Ground", Vec3{0, top - 0.5f, 0}, Quat{});
        g->addComponent<BoxCollider>()->size = {20, 1, 20};
        return g;
    }
    SceneObject* box(const std::string& name, Vec3 at, bool kinematic = false) {
        SceneObject* o = scene->createObject(name, at, Quat{});
        o->addComponent<BoxCollider>();
        auto* b = o->addComponent<RigidBody>();
        b->isKinematic = kinematic;
        return o;
    }
    SceneObject* ball(const std::string& name, Vec3 at, float radius, bool kinematic) {
        SceneObject* o = scene->createObject(name, at, Quat{});
        o->addComponent<SphereCollider>()->radius = radius;
        auto* b = o->addComponent<RigidBody>();
        b->isKinematic = kinematic;
        return o;
    }
    // Keeps the address of log, so the vector has to outlive the callbacks that write to it.
    Recorder* record(SceneObject* o, std::vector<std::string>& log, std::string tag) {
        auto* r = o->addComponent<Recorder>();
        r->log = &log;
        r->tag = std::move(tag);
        return r;
    }
    // Counts exact matches; each comparison adds 0 or 1.
    static int count(const std::vector<std::string>& log, const std::string& s) {
        int n = 0;
        for (auto& l : log) n += l == s;
        return n;
    }
};
