// Scene load (parse + build) of a generated 5,000-object scene, and clones of a
// 50-object template. The generated scene is shaped like the experience scenes: a few
// hundred roots with nested children, two or three components each, references by path.
#include <benchmark/benchmark.h>

#include <string>

#include "host/Components.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/scene/SceneFile.h"

namespace {

class Pulse : public Behaviour {
public:
    float sensitivity = 1;
    Vec3 axis{0, 1, 0};
    Color tint{1, 1, 1, 1};
    std::vector<float> weights;
    Ref<Transform> target;
    std::string label;
    static void Describe(ComponentType<Pulse>& t) {
        t.field("sensitivity", &Pulse::sensitivity)
            .field("axis", &Pulse::axis)
            .field("tint", &Pulse::tint)
            .field("weights", &Pulse::weights)
            .field("target", &Pulse::target)
            .field("label", &Pulse::label);
    }
};
// Pulse, and the host's components (the generated scene holds ScreenFaders).
void registerBenchComponents() {
    registerHostComponents();
    registerComponent<Pulse>("Pulse");
}

std::string object(int id, int depth, int fanout, int& budget, const std::string& rootName) {
    std::string name = "Obj" + std::to_string(id);
    std::string s = "{\"name\": \"" + name + "\", \"position\": [" + std::to_string(id % 7) + ", 1.5, -2]," +
                    " \"rotation\": [0, " + std::to_string(id % 360) + ", 0], \"scale\": [1, 1, 1]," +
                    " \"components\": [{\"component\": \"Pulse\", \"sensitivity\": 0.75, \"axis\": [0, 1, 0]," +
                    " \"tint\": [0.2, 0.4, 0.8, 1], \"weights\": [0.1, 0.2, 0.3, 0.4], \"label\": \"pulse " + name + "\"," +
                    " \"target\": \"" + rootName + "\"}, {\"component\": \"ScreenFader\", \"enabled\": false, \"fadeTime\": 0.5}]";
    --budget;
    if (depth > 0 && budget > 0) {
        s += ", \"children\": [";
        for (int i = 0; i < fanout && budget > 0; ++i) {
            if (i) s += ", ";
            s += object(id * 10 + i + 1, depth - 1, fanout, budget, rootName);
        }
        s += "]";
    }
    return s + "}";
}

std::string generatedScene(int count) {
    std::string s = "{\"name\": \"Generated\", \"objects\": [";
    int budget = count, id = 0;
    bool first = true;
    while (budget > 0) {
        if (!first) s += ",\n";
        first = false;
        std::string root = "Obj" + std::to_string(++id * 1000);
        s += object(id * 1000, 2, 4, budget, root); // 1 + 4 + 16 = 21 objects per root
    }
    return s + "]}";
}

std::string templateScene(int count, bool light) {
    // One template of `count` objects (a root with a chain of children) and nothing live.
    int budget = count;
    std::string t = object(1, count, 1, budget, "$templates/Obj1");
    if (light) {
        // Only the Transform and one small component per object.
        std::string heavy = ", {\"component\": \"ScreenFader\", \"enabled\": false, \"fadeTime\": 0.5}";
        for (size_t at; (at = t.find(heavy)) != std::string::npos;) t.erase(at, heavy.size());
        std::string pulse = "{\"component\": \"Pulse\"";
        for (size_t at = 0; (at = t.find(pulse, at)) != std::string::npos; at += pulse.size()) {
            size_t end = t.find('}', at);
            t.replace(at, end - at + 1, "{\"component\": \"ScreenFader\", \"fadeTime\": 0.5}");
        }
    }
    return "{\"objects\": [], \"templates\": [" + t + "]}";
}

void BM_SceneParse5000(benchmark::State& state) {
    registerBenchComponents();
    std::string text = generatedScene(5000);
    for (auto _ : state) {
        auto src = scenefile::parse(text, "generated.json");
        benchmark::DoNotOptimize(src.ok());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SceneParse5000)->Unit(benchmark::kMillisecond);

void BM_SceneLoad5000(benchmark::State& state) {
    Log::setStderrEnabled(false);
    registerBenchComponents();
    std::string text = generatedScene(5000);
    size_t objects = 0;
    for (auto _ : state) {
        auto scene = scenefile::loadText(text, "generated.json");
        if (!scene.ok()) {
            state.SkipWithError(scene.error().message().c_str());
            break;
        }
        objects = scene.value()->objects().size();
        state.PauseTiming();
        scene.value().reset(); // teardown is not part of the load
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_SceneLoad5000)->Unit(benchmark::kMillisecond);

// Arg 0: three components per object (Transform, a 6-field component with a list and a
// reference, a 3-field one); arg 1: the Transform and one 3-field component.
void BM_CloneTemplate50(benchmark::State& state) {
    registerBenchComponents();
    std::string text = templateScene(50, state.range(0) == 1);
    auto fresh = [&]() -> std::unique_ptr<Scene> {
        auto loaded = scenefile::loadText(text, "template.json");
        if (!loaded.ok()) return nullptr;
        loaded.value()->start();
        return std::move(loaded.value());
    };
    std::unique_ptr<Scene> scene = fresh();
    if (!scene) {
        state.SkipWithError("the template scene does not load");
        return;
    }
    const SceneObject* tpl = scene->find("Obj1", true);
    int n = 0;
    for (auto _ : state) {
        SceneObject* copy = scene->clone(*tpl);
        benchmark::DoNotOptimize(copy);
        if (++n % 1000 == 0) {
            // A fresh scene now and then, outside the timing, so memory stays bounded.
            state.PauseTiming();
            scene = fresh();
            tpl = scene->find("Obj1", true);
            state.ResumeTiming();
        }
    }
    state.counters["objects"] = static_cast<double>(tpl->transform().childCount() ? 50 : 0);
}
BENCHMARK(BM_CloneTemplate50)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

class Rare : public Behaviour {};

// findAll of a rare type (3 components) among 10,000 of another: the lookup reads the
// rare type's own list, so its cost should not grow with the rest of the scene.
static void BM_FindAllRareAmong10000(benchmark::State& state) {
    Log::setStderrEnabled(false);
    Scene s("FindAll");
    for (int i = 0; i < 10000; ++i) s.createObject("P" + std::to_string(i))->addComponent<Pulse>();
    for (int i = 0; i < 3; ++i) s.createObject("H" + std::to_string(i))->addComponent<Rare>();
    s.start();
    size_t found = 0;
    for (auto _ : state) {
        auto v = s.findAll<Rare>();
        found = v.size();
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindAllRareAmong10000)->Unit(benchmark::kNanosecond);

// The same answer by a cast over every component of the scene (the lookup's cost before
// it kept lists by type), as the reference for the figure above.
static void BM_FindAllRareAmong10000_CastSweep(benchmark::State& state) {
    Log::setStderrEnabled(false);
    Scene s("FindAll");
    for (int i = 0; i < 10000; ++i) s.createObject("P" + std::to_string(i))->addComponent<Pulse>();
    for (int i = 0; i < 3; ++i) s.createObject("H" + std::to_string(i))->addComponent<Rare>();
    s.start();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<Rare*> v;
        for (SceneObject* o : s.objects())
            for (auto& c : o->components())
                if (auto* r = dynamic_cast<Rare*>(c.get()); r && r->isActiveAndEnabled()) v.push_back(r);
        found = v.size();
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindAllRareAmong10000_CastSweep)->Unit(benchmark::kMicrosecond);
