#include "host/Engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host/ProcessState.h"
#include "host/core/Log.h"
#include "host/time/Time.h"

Engine::Engine() {
    // A second engine would take over the instance pointer and reset the shared clock
    // under the first one's feet: refused in every build, not only where asserts abort.
    if (s_instance != nullptr) {
        const char* text = "only one Engine may exist at a time: destroy the first before creating another";
        Log::error(std::string("Engine: ") + text);
        throw std::logic_error(text);
    }
    s_instance = this;
    processstate::resetAll();
}

Engine::~Engine() {
    // Tear the scene down while the subsystems still exist; scene requests made by its
    // teardown hooks are dropped with the engine.
    m_switching = true;
    if (m_scene) {
        for (auto& s : m_subsystems) s->onSceneEnd(*m_scene);
        m_scene.reset();
    }
    m_pendingScene.reset();
    m_subsystems.clear();
    if (s_instance == this) s_instance = nullptr;
}

void Engine::addSubsystem(std::unique_ptr<Subsystem> s) {
    m_subsystems.push_back(std::move(s));
    std::stable_sort(m_subsystems.begin(), m_subsystems.end(),
                     [](auto& a, auto& b) { return a->order() < b->order(); });
    if (m_scene) m_subsystems.back()->onSceneStart(*m_scene);
}

void Engine::setScene(std::unique_ptr<Scene> s) {
    m_pendingScene = std::move(s);
    // Asked from a hook of a switch in progress: that switch takes it up when it is done.
    if (!m_inFrame && !m_switching) switchScene();
}

void Engine::switchScene() {
    if (m_switching) return;
    m_switching = true;
    // Hooks run during a switch (the old scene's onDisable/onDestroy, the new one's
    // onCreate/onEnable) may ask for yet another scene; switching inside the switch would
    // free a scene whose hooks are still on the stack, so each request waits its turn.
    while (m_pendingScene) {
        std::unique_ptr<Scene> next = std::move(m_pendingScene);
        if (m_scene) {
            for (auto& s : m_subsystems) s->onSceneEnd(*m_scene);
            m_scene.reset(); // disables and destroys every component, drops its work
        }
        // A request made by the teardown is newer than the one being served: it wins, and
        // the scene it replaces never starts.
        if (m_pendingScene) continue;
        m_scene = std::move(next);
        for (auto& s : m_subsystems) s->onSceneStart(*m_scene);
        if (m_onSceneChanged) m_onSceneChanged(*m_scene);
        m_scene->start();
    }
    m_switching = false;
}

void Engine::requestQuit(int exitCode) {
    m_quit = true;
    m_exitCode = exitCode;
}

void Engine::frame(double dt, double wallClockUtc, double exactTime) {
    auto& t = Time::state();
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    m_inFrame = true;
    // Time update: the scene clock is the time at the start of this frame.
    if (!m_firstFrame) {
        t.now = std::isfinite(exactTime) && exactTime >= t.now ? exactTime : t.now + dt;
        t.unscaledNow = t.now; // no time scale: both clocks run together
        t.frameCount++;
    }
    t.frameSerial++;
    t.delta = static_cast<float>(dt);
    t.preciseDelta = dt;
    t.smoothDelta = m_firstFrame ? t.delta : t.smoothDelta + (t.delta - t.smoothDelta) * 0.2f;
    t.wallClockUtc = wallClockUtc;
    m_firstFrame = false;
    for (auto& s : m_subsystems) s->beginFrame();

    Scene* scene = m_scene.get();
    if (scene) scene->runFirstFrames();

    // Physics: fixed steps from an accumulator, capped so a stall cannot spiral.
    m_accumulator += dt;
    int steps = 0;
    const double fixed = t.fixedDelta;
    while (m_accumulator + 1e-9 >= fixed && steps < t.maxSteps) {
        m_accumulator -= fixed;
        ++steps;
        t.inPhysicsStep = true;
        if (scene) scene->runPhysicsStepHooks();
        for (auto& s : m_subsystems) s->physicsStep(static_cast<float>(fixed));
        t.physicsNow += fixed;
        for (auto& s : m_subsystems) s->afterPhysicsStep();
        if (scene) scene->resumePhysicsRoutines();
        t.inPhysicsStep = false;
    }
    if (steps == t.maxSteps && m_accumulator >= fixed) m_accumulator = std::fmod(m_accumulator, fixed);
    if (m_accumulator < 0) m_accumulator = 0;
    t.physicsAlpha = static_cast<float>(fixed > 0 ? m_accumulator / fixed : 0);

    for (auto& s : m_subsystems) s->pollInput();
    if (scene) {
        scene->runFrameHooks();
        scene->runScheduled();
        scene->runAfterFrameHooks();
    }
    for (auto& s : m_subsystems) s->afterFrame();
    for (auto& s : m_subsystems) s->render();
    if (scene) scene->runOverlayHooks();
    for (auto& s : m_subsystems) s->overlay();
    for (auto& s : m_subsystems) s->present();
    if (scene) {
        scene->resumeEndOfFrameRoutines();
        scene->endFrame();
    }
    for (auto& s : m_subsystems) s->endFrame();
    m_inFrame = false;
    switchScene();
}

int Engine::run(FrameClock& clock, int64_t maxFrames, double maxSeconds) {
    int64_t n = 0;
    while (!m_quit) {
        if (maxFrames >= 0 && n >= maxFrames) break;
        // Stop before a frame that would start at or after the limit.
        if (maxSeconds >= 0 && n > 0 && Time::now() + Time::state().delta + 1e-9 >= maxSeconds) break;
        double dt = clock.nextFrame();
        frame(dt, clock.wallClockUtc(), clock.exactTime());
        ++n;
    }
    return m_exitCode;
}
