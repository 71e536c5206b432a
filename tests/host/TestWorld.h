// The test world every fixture builds on: an engine driven by the headless virtual
// clock and a scene built in a few lines, with the services a test needs added by name.
//
//   TestWorld w;                       // 60 frames per second, log captured
//   w.withPhysics().withHub();         // physics world; headset declared + input hub
//   auto* p = w.add<Probe>("Player");  // an object with one component
//   w.start();                         // the scene goes live (onCreate..., onEnable...)
//   w.aim({0, 1, 0}, {0, 90, 0});      // the controller's position and Euler angles
//   w.frames(3);
//
// The engine resets every piece of process-wide state when it is built (the headset
// and input records, every static event's handlers, the libraries' shared flags), so a
// world never sees what an earlier test left behind, and nothing needs undoing after.
// The builders only add: withPhysics() the physics subsystem, withAudio() the headless
// audio subsystem (virtual sink), withHeadset() a headset backend's declaration and its
// input poll, withHub() that and an input hub object ("Hub") in the scene being built. Each builder is used at most once,
// before start(); a builder a test does not call costs it nothing, not even a link
// dependency.
//
// Objects made before start() get their hooks when the scene starts; after start()
// the same calls work on the live scene. Hooks can write into a shared `Journal` so a
// test compares the order of what happened with one expected list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/audio/AudioSetup.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/physics/Physics.h"
#include "host/platform/scripted/VirtualClock.h"
#include "host/scene/Scene.h"
#include "host/time/Time.h"
#include "input/TactoHelper.h"

namespace coretest {

// Ordered record of hook calls: "Player.onCreate", "Player.onFrame", ...
struct Journal {
    std::vector<std::string> lines;
    void add(std::string s) { lines.push_back(std::move(s)); }
    void clear() { lines.clear(); }
    // The lines that contain `needle`, in order.
    std::vector<std::string> only(const std::string& needle) const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.find(needle) != std::string::npos) out.push_back(l);
        return out;
    }
    int count(const std::string& needle) const { return static_cast<int>(only(needle).size()); }
};

class TestWorld {
public:
    explicit TestWorld(double fps = 60.0)
        : clock(fps), m_building(std::make_unique<Scene>("Test", 1)) {}

    TestWorld& withPhysics() {
        installPhysics(engine);
        return *this;
    }
    TestWorld& withAudio() {
        AudioSetup setup;
        setup.headless = true;
        auto a = installAudio(engine, setup);
        EXPECT_TRUE(a) << (a ? "" : a.error().message());
        return *this;
    }
    // A headset controller, as a backend declares it: present, active, held at
    // `position` and looking ahead. Every frame starts with an input poll, so the
    // controller helpers below act on the next frame like a device would.
    TestWorld& withHeadset(uint32_t activeController = HeadsetController::RTrackedRemote,
                           Vec3 position = {0, 0, 0.01f}) {
        Headset::setSupportedDevices({kHeadsetDeviceName});
        HeadsetState& h = Headset::state();
        h.present = true;
        h.activeController = activeController;
        h.orientation = Quat::identity();
        h.position = position;
        // The hub reads these every frame; the project's input configuration defines them.
        for (const char* axis : {TactoConstants::P1_LEFTSTICK_HORIZONTAL, TactoConstants::P1_LEFTSTICK_VERTICAL,
                                 TactoConstants::P1_RIGHTSTICK_HORIZONTAL, TactoConstants::P1_RIGHTSTICK_VERTICAL,
                                 TactoConstants::P1_DPAD_HORIZONTAL, TactoConstants::P1_DPAD_VERTICAL,
                                 TactoConstants::P1_LEFTTRIGGER, TactoConstants::P1_RIGHTTRIGGER})
            if (!Input::hasAxis(axis)) Input::defineAxis({.name = axis});
        engine.addSubsystem(std::make_unique<PollInput>());
        return *this;
    }
    // The headset and the scene's input hub (an object "Hub" in the scene being built).
    TestWorld& withHub(uint32_t activeController = HeadsetController::RTrackedRemote,
                       Vec3 position = {0, 0, 0.01f}) {
        withHeadset(activeController, position);
        m_hub = add<TactoHelper>("Hub");
        return *this;
    }
    TactoHelper* hub() const { return m_hub; }

    // The controller, as the headset runtime reports it.
    HeadsetState& controller() { return Headset::state(); }
    void aim(Vec3 position, Vec3 eulerDegrees) {
        controller().position = position;
        controller().orientation = math::euler(eulerDegrees);
    }
    void hold(uint32_t headsetButtons) { controller().buttons = headsetButtons; }
    void touch(bool touching, Vec2 at = {}) {
        controller().touching = touching;
        controller().touchPosition = at;
    }

    // The scene being built before start(), the engine's scene after.
    Scene& scene() { return m_building ? *m_building : *engine.scene(); }
    SceneObject* object(const std::string& name, SceneObject* parent = nullptr) {
        return scene().createObject(name, parent ? &parent->transform() : nullptr);
    }
    template <class T> T* add(const std::string& name, SceneObject* parent = nullptr) {
        return object(name, parent)->addComponent<T>();
    }
    void start() {
        if (m_building) engine.setScene(std::move(m_building));
    }
    // Starts a scene made elsewhere (a scene file) instead of the one built here.
    void start(std::unique_ptr<Scene> s) {
        m_building.reset();
        engine.setScene(std::move(s));
    }
    // Replaces the live scene with a new empty one (at the end of the frame if inside one).
    Scene& replaceScene(const std::string& name = "Next") {
        auto s = std::make_unique<Scene>(name, 2);
        Scene& ref = *s;
        engine.setScene(std::move(s));
        return ref;
    }

    // One frame on the virtual clock.
    void frame() {
        double dt = clock.nextFrame();
        engine.frame(dt, clock.wallClockUtc());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // One frame of a chosen length (off the virtual clock's grid).
    void frame(double dt) { engine.frame(dt, clock.wallClockUtc()); }
    double step() const { return clock.step(); }

    LogCapture log;
    VirtualClock clock;
    Engine engine;

private:
    // The input poll of a backend that writes the headset record directly.
    struct PollInput final : Subsystem {
        const char* name() const override { return "TestInput"; }
        void pollInput() override { Input::beginPoll(); }
    };
    std::unique_ptr<Scene> m_building;
    TactoHelper* m_hub = nullptr;
};

// A gtest fixture on a started world with physics at 50 frames per second, so that
// each 0.02 s frame is one physics step.
class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<TestWorld>(50.0);
        world->withPhysics().start();
        engine = &world->engine;
        scene = &world->scene();
    }
    void TearDown() override {
        engine = nullptr;
        scene = nullptr;
        world.reset();
    }
    // Runs `n` frames of `dt` seconds each.
    void frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) engine->frame(dt, 0);
    }

    std::unique_ptr<TestWorld> world;
    Engine* engine = nullptr;
    Scene* scene = nullptr;
};

} // namespace coretest
