// Components the loader tests build scenes from: one with a field of every kind, a
// target with methods for bindings, and a probe that records its lifecycle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/Asset.h"
#include "host/core/Event.h"
#include "host/scene/Scene.h"

namespace loadertest {

enum class Mood { Calm, Lively, Wild };

struct Band {
    float low = 0;
    float high = 1;
    std::string label;
    static void Describe(RecordType<Band>& t) {
        t.field("low", &Band::low).field("high", &Band::high).field("label", &Band::label);
    }
};

struct CreatedCounter {
    static inline int created = 0;
};

class Target : public Behaviour {
public:
    int hits = 0;
    int sum = 0;
    float last = 0;
    void Hit() { ++hits; }
    void Set(float v) { last = v; }
    void Add(int n) { sum += n; }
    static void Describe(ComponentType<Target>& t);
};

class AllKinds : public Behaviour {
public:
    bool flag = false;
    int count = 0;
    int64_t big = 0;
    uint8_t small = 0;
    float gain = 1;
    double precise = 0;
    std::string label;
    Mood mood = Mood::Calm;
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    Quat q;
    Color tint{1, 1, 1, 1};
    Band band;
    std::vector<int> ints;
    std::vector<Band> bands;
    std::vector<std::string> names;
    Ref<SceneObject> other;
    Ref<Transform> where;
    Ref<Target> target;
    std::vector<Ref<SceneObject>> many;
    std::shared_ptr<TextAsset> notes;
    ActionList<> onGo;
    ActionList<float> onValue;

    std::string labelAtCreate;
    void onCreate() override {
        labelAtCreate = label;
        ++CreatedCounter::created;
    }
    static void Describe(ComponentType<AllKinds>& t);
};

// A static event for the trace and teardown tests.
inline Event<int, float> OnProbePing{"OnProbePing"};

// Records its lifecycle; subscribes to OnProbePing and schedules "Tick" while enabled.
class Probe : public Behaviour {
public:
    std::string tag;
    float tickDelay = 0.5f;
    static inline std::vector<std::string> journal;
    static inline int pings = 0, ticks = 0, liveCount = 0;
    void onCreate() override { journal.push_back(tag + ".onCreate"); }
    void onEnable() override {
        journal.push_back(tag + ".onEnable");
        ++liveCount;
        OnProbePing.subscribe(this, &Probe::onPing);
        schedule("Tick", tickDelay);
        startRoutine(loop());
    }
    void onDisable() override {
        journal.push_back(tag + ".onDisable");
        --liveCount;
    }
    void onDestroy() override { journal.push_back(tag + ".onDestroy"); }
    void onPing(int, float) { ++pings; }
    void Tick() { ++ticks; }
    Routine loop();
    static inline int routineSteps = 0;
    static void Describe(ComponentType<Probe>& t);
    static void reset() {
        journal.clear();
        pings = ticks = liveCount = routineSteps = 0;
    }
};

// Makes Target, AllKinds and Probe known by name to the scene loader.
void registerLoaderTestComponents();

} // namespace loadertest

BS_ENUM_NAMES(loadertest::Mood, "Calm", "Lively", "Wild")
