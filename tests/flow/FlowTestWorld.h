// A small world for flow tests: an engine at 60 frames per second with audio on the
// virtual sink, a scene built in a few lines, a stand-in scene loader that records what was asked of it and whose
// background load the test steps by hand, and the headset buttons set directly.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "flow/SceneSwitch.h"
#include "host/Engine.h"
#include "host/audio/AudioSubsystem.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/time/Time.h"

namespace flowtest {

struct FakeLoad : BackgroundSceneLoad {
    int index = -1;
    float p = 0.0f;
    bool done = false;
    bool fail = false;
    bool allowed = true;
    int allowCalls = 0;
    float progress() const override { return p; }
    bool isDone() const override { return done; }
    bool failed() const override { return fail; }
    void setActivationAllowed(bool a) override {
        allowed = a;
        ++allowCalls;
    }
};

struct FakeScenes : SceneSwitch {
    int count = 6;
    struct Request {
        int index;
        double at; // scene clock of the frame that asked
    };
    std::vector<Request> loads;
    std::vector<std::shared_ptr<FakeLoad>> background;
    bool hasScene(int index) const override { return index >= 0 && index < count; }
    void loadScene(int index) override { loads.push_back({index, Time::now()}); }
    std::shared_ptr<BackgroundSceneLoad> loadSceneInBackground(int index) override {
        auto l = std::make_shared<FakeLoad>();
        l->index = index;
        background.push_back(l);
        return l;
    }
};

// Stands in for the input backend: each poll makes the held keys this frame's state.
struct KeyPoll : Subsystem {
    std::array<bool, static_cast<size_t>(Key::Count)> keys{};
    const char* name() const override { return "test keys"; }
    void pollInput() override {
        Input::beginPoll();
        for (size_t i = 1; i < keys.size(); ++i) Input::setKey(static_cast<Key>(i), keys[i]);
    }
};

class World {
public:
    static constexpr double kStep = 1.0 / 60.0;

    World() : m_building(std::make_unique<Scene>("Test", 1)) {
        SceneSwitch::setCurrent(&scenes);
        // The engine has reset the headset and input records; a controller is there.
        Headset::state().present = true;
        Headset::state().activeController = HeadsetController::RTrackedRemote;
        auto poll = std::make_unique<KeyPoll>();
        m_input = poll.get();
        engine.addSubsystem(std::move(poll));
        // Audio on the virtual sink: songs play and end with the frame clock.
        engine.addSubsystem(std::make_unique<AudioSubsystem>());
    }
    ~World() { SceneSwitch::setCurrent(nullptr); }

    // Objects made before start() get their hooks when the scene starts.
    SceneObject* object(const std::string& name) { return buildScene().createObject(name); }
    Scene& buildScene() { return m_building ? *m_building : *engine.scene(); }
    void start() { engine.setScene(std::move(m_building)); }
    // Starts a scene made elsewhere (a scene file) instead of the one built here.
    void start(std::unique_ptr<Scene> s) {
        m_building.reset();
        engine.setScene(std::move(s));
    }
    Scene& scene() { return *engine.scene(); }

    void frame() { engine.frame(kStep, 0.0); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until the scene clock reaches `t` seconds (the frame starting at t included).
    void runUntil(double t) {
        while (Time::now() + kStep <= t + 1e-9) frame();
    }

    void holdButton(uint32_t mask, bool held) {
        auto& b = Headset::state().buttons;
        b = held ? (b | mask) : (b & ~mask);
    }
    // Keys as the input poll of the coming frames will see them.
    void holdKey(Key k, bool held) { m_input->keys[static_cast<size_t>(k)] = held; }

    LogCapture log;
    FakeScenes scenes;
    Engine engine;

private:
    std::unique_ptr<Scene> m_building;
    KeyPoll* m_input = nullptr;
};

} // namespace flowtest
