// The engine: the current scene, the subsystems (audio, physics, rendering, input, UI
// ...) and the frame loop that runs them in a fixed order:
//
//   time update -> first-frame hooks -> physics steps (per step: onPhysicsStep, the
//   physics world, volume/contact callbacks, routines waiting for the step) -> input poll
//   -> onFrame -> scheduled operations and routines waiting a frame or seconds ->
//   onAfterFrame -> subsystems' afterFrame (audio taps) -> render -> onOverlay ->
//   overlay drawing -> present -> routines waiting for the end of frame -> frees and
//   scene switch.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "host/scene/Scene.h"

// A host service that takes part in the frame. Every hook is optional.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual const char* name() const = 0;
    virtual void onSceneStart(Scene& scene) {} // the scene just became current (before start)
    virtual void onSceneEnd(Scene& scene) {}   // the scene is about to be torn down
    virtual void beginFrame() {}               // after the time update
    virtual void physicsStep(float dt) {}      // after onPhysicsStep hooks, once per step
    virtual void afterPhysicsStep() {}         // deliver contact/volume callbacks
    virtual void pollInput() {}
    virtual void afterFrame() {}               // after onAfterFrame (audio taps refreshed)
    virtual void render() {}
    virtual void overlay() {}                  // after onOverlay hooks
    virtual void present() {}                  // frame finished drawing (swap, capture)
    virtual void endFrame() {}
    // Lower runs first within each phase.
    virtual int order() const { return 0; }
};

// Where frame times come from: the headless virtual clock or a real paced clock.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Waits as needed (pacing) and returns the step of the coming frame in seconds.
    virtual double nextFrame() = 0;
    // Wall clock, UTC seconds since the epoch, for the coming frame.
    virtual double wallClockUtc() const = 0;
    virtual bool isVirtual() const = 0;
    // Exact scene time of the coming frame for clocks that know it (the virtual clock:
    // frame k starts at k / fps, free of the rounding a running sum collects); NaN
    // lets the engine add up the steps.
    virtual double exactTime() const { return std::nan(""); }
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine running now (one at a time); nullptr when none exists.
    static Engine* instance() { return s_instance; }

    void addSubsystem(std::unique_ptr<Subsystem> s);
    template <class T> T* subsystem() const {
        for (auto& s : m_subsystems)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Subsystem>>& subsystems() const { return m_subsystems; }

    Scene* scene() const { return m_scene.get(); }
    // Replaces the current scene at the end of the current frame (at once when no frame
    // is running). The old scene's components are disabled and destroyed, and their
    // scheduled work and routines dropped, before the new one starts.
    void setScene(std::unique_ptr<Scene> s);
    bool sceneSwitchPending() const { return m_pendingScene != nullptr; }
    // Called after each scene switch (the trace writes a "scene" line here).
    void setSceneChangedCallback(std::function<void(Scene&)> cb) { m_onSceneChanged = std::move(cb); }

    // One frame of `dt` seconds; `exactTime`, when given, is the scene clock of this frame.
    void frame(double dt, double wallClockUtc, double exactTime = std::nan(""));
    // Frames until quit or the limits; returns the exit code.
    int run(FrameClock& clock, int64_t maxFrames = -1, double maxSeconds = -1);

    void requestQuit(int exitCode = 0);
    bool quitRequested() const { return m_quit; }
    int exitCode() const { return m_exitCode; }
    bool inFrame() const { return m_inFrame; }
    bool headless() const { return m_headless; }
    void setHeadless(bool h) { m_headless = h; }

private:
    void switchScene();
    static inline Engine* s_instance = nullptr;
    std::vector<std::unique_ptr<Subsystem>> m_subsystems;
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<Scene> m_pendingScene;
    std::function<void(Scene&)> m_onSceneChanged;
    double m_accumulator = 0;
    bool m_quit = false;
    int m_exitCode = 0;
    bool m_inFrame = false;
    bool m_headless = true;
    bool m_firstFrame = true;
    bool m_switching = false; // inside switchScene (or the destructor's teardown)
};
