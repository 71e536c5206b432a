// A stand-in for the scene loader's ReadContext: collects error texts, resolves object
// paths against a scene once the test says every object exists, loads no assets.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/Json.h"
#include "host/scene/Scene.h"

namespace coretest {

class FakeRead final : public ReadContext {
public:
    explicit FakeRead(Scene& s) : m_scene(s) {}
    std::vector<std::string> errors;

    void error(const json::Value& at, std::string what) override {
        errors.push_back(what + " @" + std::to_string(at.offset));
    }
    void resolveObject(const json::Value& path, std::function<void(SceneObject*)> set) override {
        if (path.isNull()) {
            set(nullptr);
            return;
        }
        m_pending.emplace_back(path.string, std::move(set));
    }
    std::shared_ptr<void> loadAsset(std::type_index, const std::string&, const json::Value&) override {
        return nullptr;
    }
    // Resolves every path asked for so far (the loader does this after building objects).
    void finish() {
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (auto& [p, set] : pending) {
            if (SceneObject* o = m_scene.find(p)) set(o);
            else errors.push_back("no object \"" + p + "\"");
        }
    }
    std::string joined() const {
        std::string s;
        for (auto& e : errors) s += e + "\n";
        return s;
    }

private:
    Scene& m_scene;
    std::vector<std::pair<std::string, std::function<void(SceneObject*)>>> m_pending;
};

// Parses a JSON text that the test knows to be valid.
inline json::Value parseOk(std::string_view text) {
    auto r = json::parse(text, "test");
    if (!r) return json::Value::makeNull();
    return std::move(r).value();
}

} // namespace coretest
