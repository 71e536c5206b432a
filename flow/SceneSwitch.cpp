/*
 * Adapts the static SceneManager to the SceneSwitch interface by plain forwarding. current()
 * returns the switch installed through setCurrent, or else one ManagedScenes created on first use.
 * A background load is wrapped in a ManagedLoad, which shares ownership of the underlying
 * operation and so keeps it alive for the caller.
 */
#include "flow/SceneSwitch.h"

#include "host/scene/SceneManager.h"

namespace {

class ManagedLoad final : public BackgroundSceneLoad {
public:
    explicit ManagedLoad(std::shared_ptr<SceneLoadOperation> op) : m_op(std::move(op)) {}
    float progress() const override { return m_op->progress(); }
    bool isDone() const override { return m_op->isDone(); }
    bool failed() const override { return m_op->failed(); }
    void setActivationAllowed(bool allowed) override { m_op->setActivationAllowed(allowed); }

private:
    std::shared_ptr<SceneLoadOperation> m_op;
};

class ManagedScenes final : public SceneSwitch {
public:
    bool hasScene(int index) const override { return SceneManager::hasScene(index); }
    void loadScene(int index) override { SceneManager::loadScene(index); }
    std::shared_ptr<BackgroundSceneLoad> loadSceneInBackground(int index) override {
        auto op = SceneManager::loadSceneInBackground(index);
        // ManagedLoad dereferences its operation without a check, so a load that did not start is
        // returned as null instead of being wrapped.
        if (!op) return nullptr;
        return std::make_shared<ManagedLoad>(std::move(op));
    }
};

SceneSwitch* g_override = nullptr;

} // namespace

SceneSwitch& SceneSwitch::current() {
    static ManagedScenes managed;
    return g_override ? *g_override : managed;
}

void SceneSwitch::setCurrent(SceneSwitch* s) { g_override = s; }
