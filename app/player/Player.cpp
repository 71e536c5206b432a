#include "app/player/Player.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "host/core/Asset.h"
#include "host/core/Event.h"
#include "host/core/Log.h"
#include "host/core/Random.h"
#include "host/input/InputConfig.h"
#include "host/platform/headless/ScriptedInput.h"
#include "host/platform/headless/VirtualClock.h"
#include "host/scene/SceneFile.h"
#include "host/scene/SceneManager.h"
#include "host/time/Time.h"
#if BS_HAVE_AUDIO
#include "host/audio/AudioSetup.h"
#endif
#if BS_HAVE_PHYSICS
#include "host/physics/Physics.h"
#endif
#if BS_HAVE_UI
#include "host/ui/UiSubsystem.h"
#endif

#ifndef BS_CONTENT_DIR
#define BS_CONTENT_DIR "content"
#endif
#ifndef BS_GENERATED_DIR
#define BS_GENERATED_DIR "content/generated"
#endif

void Player::addFlags(CLI::App& app, PlayerOptions& o) {
    app.add_flag("--headless", o.headless, "no window: virtual clock, audio sink and input script");
    auto* scene = app.add_option("--scene", o.scene, "start scene, by index in the scene list")
                      ->check(CLI::NonNegativeNumber);
    app.add_option("--scene-file", o.sceneFile, "start with a scene file that is not in the list")
        ->excludes(scene);
    app.add_option("--content", o.contentDir, "another content folder");
    app.add_option("--seed", o.seed, "seed of every random draw (default: from the clock, logged)");
    app.add_option("--frames", o.frames, "stop after N frames")->check(CLI::NonNegativeNumber);
    app.add_option("--seconds", o.seconds, "stop after S seconds of scene time")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fps", o.fps, "headless frame rate")->check(CLI::Range(1.0, 1000.0));
    app.add_option("--input", o.inputFile, "scripted key and controller timeline (JSON)");
    app.add_option("--trace", o.traceFile, "write a JSONL trace of the run");
    app.add_option("--trace-events", o.traceEvents,
                   "add a trace line per raise of these static events (comma-separated names)")
        ->delimiter(',');
    app.add_flag("--list-scenes", o.listScenes, "print the scene list and exit");
}

Player::Player(PlayerOptions o) : m_opt(std::move(o)) {
    if (m_opt.contentDir.empty()) m_opt.contentDir = BS_CONTENT_DIR;
    if (m_opt.generatedDir.empty()) m_opt.generatedDir = BS_GENERATED_DIR;
}

Player::~Player() {
    m_engine.reset(); // the scene's teardown may still log into the trace
    m_trace.close();
}

std::string Player::findFile(const std::string& path) const {
    // As given (relative to the working folder) first, then as a content path.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    return Assets::resolve(path);
}

bool Player::installSubsystems() {
    Engine& e = *m_engine;
    e.addSubsystem(std::make_unique<SceneManager>(e));
#if BS_HAVE_AUDIO
    // Headless runs get the frame-locked virtual sink. (--audio-out belongs here.)
    if (auto a = installAudio(e, {.headless = e.headless()}); !a) {
        Log::error("audio: " + a.error().message());
        return false;
    }
#endif
#if BS_HAVE_PHYSICS
    installPhysics(e);
#endif
#if BS_HAVE_UI
    installUi(e);
#endif
#if BS_HAVE_RENDER
    // Rendering: headless runs render only with --frames-out (added with that flag).
#endif
    return true;
}

int Player::run() {
    Assets::setSearchPaths({m_opt.contentDir, m_opt.generatedDir});
    std::error_code ec;
    if (!std::filesystem::is_directory(m_opt.contentDir, ec)) {
        std::fprintf(stderr, "beatscape: --content %s: not a folder\n", m_opt.contentDir.c_str());
        return 1;
    }

    // Headless unless a window backend is built in and a display is there; this build
    // has none yet, so every run is headless (virtual clock, scripted input).
    bool headless = true;

    if (!m_opt.traceFile.empty()) {
        if (auto r = m_trace.open(m_opt.traceFile); !r) {
            std::fprintf(stderr, "beatscape: %s\n", r.error().message().c_str());
            return 1;
        }
    }
    for (auto& name : m_opt.traceEvents) {
        if (name.empty()) continue;
        // By full name ("AudioEventListener.OnBeatRecognized") or by its own name alone
        // ("OnBeatRecognized": every event of that name).
        auto matches = EventBase::findAll(name);
        for (EventBase* ev : matches) ev->setTraced(true);
        size_t found = matches.size();
        std::vector<std::string> names;
        if (!found)
            for (EventBase* ev : EventBase::all()) names.emplace_back(ev->name());
        if (!found) {
            std::string near = scenefile::nearest(name, names);
            Log::error("--trace-events: no static event is named \"" + name + "\"" +
                       (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
            return 2;
        }
    }

    m_engine = std::make_unique<Engine>();
    Engine& engine = *m_engine;
    engine.setHeadless(headless);
    if (!installSubsystems()) return 1;
    auto* scenes = engine.subsystem<SceneManager>();
    std::string listFile = (std::filesystem::path(m_opt.contentDir) / "scenes" / "list.json").string();
    if (auto r = scenes->loadList(listFile); !r) {
        Log::error("scene list: " + r.error().message());
        return 1;
    }
    if (m_opt.listScenes) {
        for (auto& s : scenes->list())
            std::printf("%d\t%s\t%s\n", s.index, s.name.c_str(), s.file.c_str());
        return 0;
    }

    uint64_t seed = m_opt.seed ? *m_opt.seed
                               : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    Random::seed(seed);
    Log::info("seed " + std::to_string(seed));

    // Named axes of the input configuration (content/input/axes.json), when there is one.
    std::string axes = (std::filesystem::path(m_opt.contentDir) / "input" / "axes.json").string();
    if (std::filesystem::exists(axes, ec)) {
        if (auto r = loadInputConfig(axes); !r) {
            Log::error("input configuration: " + r.error().message());
            return 1;
        }
    }

    if (headless) {
        InputScript script;
        if (!m_opt.inputFile.empty()) {
            auto s = InputScript::load(findFile(m_opt.inputFile), m_opt.fps);
            if (!s) {
                Log::error("--input: " + s.error().message());
                return 1;
            }
            script = std::move(s.value());
        }
        engine.addSubsystem(std::make_unique<ScriptedInput>(std::move(script)));
    }

    engine.setSceneChangedCallback([this](Scene& s) {
        m_trace.scene(s);
    });
    Result<void> started = m_opt.sceneFile.empty() ? scenes->openScene(m_opt.scene)
                                                   : scenes->openSceneFile(findFile(m_opt.sceneFile), -1);
    if (!started) {
        Log::error(started.error().message());
        return 1;
    }

    if (!m_opt.headless)
        std::fprintf(stderr, "beatscape: no window backend in this build; running headless\n");
    VirtualClock clock(m_opt.fps);
    int code = engine.run(clock, m_opt.frames, m_opt.seconds);
    Log::info("ran " + std::to_string(Time::frameCount() + 1) + " frames");
    return code;
}
