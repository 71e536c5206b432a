// A small world for engine-core tests: an engine driven by the headless virtual clock
// and a scene built in a few lines.
//
//   TestWorld w;                       // 60 frames per second, log captured
//   auto* p = w.add<Probe>("Player");  // an object with one component
//   w.start();                         // the scene goes live (onCreate..., onEnable...)
//   w.frames(3);
//
// Objects made before start() get their hooks when the scene starts; after start()
// the same calls work on the live scene. Hooks can write into a shared `Journal` so a
// test compares the order of what happened with one expected list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/platform/scripted/VirtualClock.h"
#include "host/scene/Scene.h"
#include "host/time/Time.h"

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
    double step() const { return clock.step(); }

    LogCapture log;
    VirtualClock clock;
    Engine engine;

private:
    std::unique_ptr<Scene> m_building;
};

} // namespace coretest
