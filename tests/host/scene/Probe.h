// Test components for the scene tests: Probe writes every hook it receives into the
// shared journal ("<label>.<hook>") and can run a reaction per hook; Linker holds
// references for clone remapping; Thrower throws from the hooks it is told to.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "tests/host/TestWorld.h"

namespace coretest {

Journal& journal();

// Makes Probe, Linker and Thrower known by name (scene text, addComponent("Probe")).
void registerSceneTestComponents();

class Probe : public Behaviour {
public:
    std::string label; // defaults to the object's name
    int pings = 0;
    int sum = 0;
    float lastFloat = 0;
    bool lastBool = false;
    std::string lastString;
    // Runs after each hook is journaled.
    std::function<void(Probe&, std::string_view hook)> react;

    std::string who() const { return label.empty() ? name() : label; }
    void note(std::string_view hook) {
        journal().add(who() + "." + std::string(hook));
        if (react) react(*this, hook);
    }

    void onCreate() override { note("onCreate"); }
    void onEnable() override { note("onEnable"); }
    void onFirstFrame() override { note("onFirstFrame"); }
    void onPhysicsStep() override { note("onPhysicsStep"); }
    void onFrame() override { note("onFrame"); }
    void onAfterFrame() override { note("onAfterFrame"); }
    void onOverlay() override { note("onOverlay"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }

    // Registered methods (schedule by name, action lists).
    void Ping() {
        ++pings;
        note("Ping");
    }
    void Add(int n) {
        sum += n;
        note("Add(" + std::to_string(n) + ")");
    }
    void SetF(float f) {
        lastFloat = f;
        note("SetF(" + Log::num(f) + ")");
    }
    void Flag(bool b) {
        lastBool = b;
        note(std::string("Flag(") + (b ? "true" : "false") + ")");
    }
    void Say(std::string s) {
        note("Say(" + s + ")");
        lastString = std::move(s);
    }
    void Two(float a, int b) { note("Two(" + Log::num(a) + "," + std::to_string(b) + ")"); }

    static void Describe(ComponentType<Probe>& t) {
        t.field("label", &Probe::label)
            .method("Ping", &Probe::Ping)
            .method("Add", &Probe::Add)
            .method("SetF", &Probe::SetF)
            .method("Flag", &Probe::Flag)
            .method("Say", &Probe::Say)
            .method("Two", &Probe::Two);
    }
};

// A component with only onFrame: journals nothing, counts frames.
class Counter : public Behaviour {
public:
    int frames = 0;
    int steps = 0;
    void onFrame() override { ++frames; }
    void onPhysicsStep() override { ++steps; }
};

class Linker : public Behaviour {
public:
    Ref<SceneObject> obj;
    Ref<Transform> xf;
    Ref<Probe> probe;
    float value = 0;
    static void Describe(ComponentType<Linker>& t) {
        t.field("obj", &Linker::obj)
            .field("xf", &Linker::xf)
            .field("probe", &Linker::probe)
            .field("value", &Linker::value);
    }
};

class Thrower : public Behaviour {
public:
    std::set<std::string, std::less<>> throwIn; // hook names
    void maybe(std::string_view hook) {
        journal().add(name() + "." + std::string(hook));
        if (throwIn.count(hook)) throw std::runtime_error("boom in " + std::string(hook));
    }
    void onCreate() override { maybe("onCreate"); }
    void onEnable() override { maybe("onEnable"); }
    void onFirstFrame() override { maybe("onFirstFrame"); }
    void onPhysicsStep() override { maybe("onPhysicsStep"); }
    void onFrame() override { maybe("onFrame"); }
    void onDisable() override { maybe("onDisable"); }
    void onDestroy() override { maybe("onDestroy"); }
};

} // namespace coretest
