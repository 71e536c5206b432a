// The experience scenes as a headless player runs them, for the benchmarks of whole
// frames: the subsystems a headless run installs (scene manager, physics, UI, audio on
// the virtual sink, scripted input), the scene opened through the scene list with its
// song looping, warmed up for two seconds; and copies of the scene's visual objects.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/player/AllComponents.h"
#include "flow/randomsongs.h"
#include "host/Engine.h"
#include "host/audio/AudioSetup.h"
#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/core/Random.h"
#include "host/input/InputConfig.h"
#include "host/physics/Physics.h"
#include "host/platform/scripted/ScriptedInput.h"
#include "host/platform/scripted/VirtualClock.h"
#include "host/scene/SceneManager.h"
#include "host/ui/UiSubsystem.h"

namespace headlessrun {

// What makes a root object part of the scene's show rather than its machinery.
inline bool isVisual(const char* type) {
    static const char* const kinds[] = {"MeshRenderer", "SpriteRenderer", "LineRenderer", "ParticleEmitter",
                                        "TrailRenderer", "ArcWaveform", "PadWaveform", "CurveWaveform",
                                        "LineWaveform", "PanelWaveform", "SphereWaveform"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return std::strcmp(k, type) == 0; });
}
// Objects that must stay one per scene: the camera, the song and its analysis, the
// input hub, the game's bookkeeping.
inline bool isSingleton(const char* type) {
    static const char* const kinds[] = {"Camera", "AudioSource", "AudioSampler", "randomsongs", "TactoHelper",
                                        "targetframerate", "AudioEventListener", "ObjectPooler", "BeatBasedGame"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return std::strcmp(k, type) == 0; });
}

inline void kinds(const SceneObject& o, bool& visual, bool& singleton) {
    for (const auto& c : o.components()) {
        visual = visual || isVisual(c->typeName());
        singleton = singleton || isSingleton(c->typeName());
    }
    for (const Transform* t : o.transform().children()) kinds(t->object(), visual, singleton);
}

// Copies every visual root object until it is there `times` times; copies are moved
// aside so they do not all draw into the same pixels. The count of objects after.
inline size_t multiplyVisuals(Scene& s, int times) {
    std::vector<SceneObject*> visuals;
    for (SceneObject* root : s.roots()) {
        bool visual = false, singleton = false;
        kinds(*root, visual, singleton);
        if (visual && !singleton) visuals.push_back(root);
    }
    for (int k = 1; k < times; ++k)
        for (SceneObject* v : visuals) {
            Vec3 offset{static_cast<float>((k % 4) - 2) * 6.0f, 0, static_cast<float>(k / 4) * 6.0f};
            s.clone(*v, v->transform().position() + offset, v->transform().rotation());
        }
    return s.objects().size();
}

struct HeadlessRun {
    LogCapture quiet;
    Engine engine;
    VirtualClock clock{60.0};
    SceneManager* scenes = nullptr;

    // `extra` adds more subsystems before the scene opens (a renderer, say).
    bool open(int index, std::string& error, const std::function<bool(Engine&, std::string&)>& extra = {}) {
        registerAllComponents();
        std::string content = BS_CONTENT_DIR;
        Assets::setSearchPaths({content, BS_GENERATED_DIR});
        engine.setHeadless(true);
        engine.addSubsystem(std::make_unique<SceneManager>(engine));
        installPhysics(engine);
        installUi(engine);
        AudioSetup audio;
        audio.headless = true;
        if (auto a = installAudio(engine, audio); !a) {
            error = a.error().message();
            return false;
        }
        if (auto r = loadInputConfig(content + "/input/axes.json"); !r) {
            error = r.error().message();
            return false;
        }
        engine.addSubsystem(std::make_unique<ScriptedInput>());
        if (extra && !extra(engine, error)) return false;
        scenes = engine.subsystem<SceneManager>();
        if (auto r = scenes->loadList(content + "/scenes/list.json"); !r) {
            error = r.error().message();
            return false;
        }
        Random::seed(1);
        if (auto r = scenes->openScene(index); !r) {
            error = r.error().message();
            return false;
        }
        frames(1);
        // The song loops, so the scene is not left when it ends during a measurement.
        if (Scene* s = engine.scene())
            if (auto* songs = s->findFirst<randomsongs>(true))
                if (auto* source = songs->object().getComponent<AudioSource>()) source->loop = true;
        frames(119); // two seconds: the song playing, cells built, particles up to speed
        if (!engine.scene() || engine.scene()->index() != index) {
            error = "scene " + std::to_string(index) + " did not open";
            return false;
        }
        return true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(clock.nextFrame(), clock.wallClockUtc());
    }
};

} // namespace headlessrun
