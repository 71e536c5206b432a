// The numbered scene list and scene switching.
//
//   SceneManager::loadScene(0);                       // switch at the end of this frame
//   auto op = SceneManager::loadSceneInBackground(2); // parse + assets on a worker
//   op->setActivationAllowed(false);                  // progress holds at exactly 0.9f
//   ...  if (op->progress() == 0.9f) op->setActivationAllowed(true);
//
// A switch always goes through Engine::setScene, so the old scene is disabled and
// destroyed (its scheduled work and routines dropped) before the new one starts, and
// the two are never alive together. A scene that fails to load is one error line and
// the current scene keeps running.
//
// Headless runs are exact: a background load advances on a fixed schedule of frames
// (kScheduleFrames), the worker doing each step while the main thread waits for it, so
// the progress a component reads in frame N, and every line the load logs, is the same
// on every run. Interactive runs publish the worker's real progress once per frame.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/core/Result.h"
#include "host/scene/SceneFile.h"

struct SceneListEntry {
    int index = 0;
    std::string name;
    std::string file; // content path ("scenes/chooser.json")
};

class SceneManager;

// A background load, shared between the manager and whoever asked for it.
class SceneLoadOperation {
public:
    ~SceneLoadOperation();
    // In [0, 1]; exactly 0.9f while built and held back; 1 once switched. The value is
    // published at the start of each frame and stays the same for the whole frame.
    float progress() const { return m_progress; }
    // True after the switch, or once the load has failed.
    bool isDone() const { return m_done; }
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }
    void setActivationAllowed(bool allowed) { m_allowed = allowed; }
    bool activationAllowed() const { return m_allowed; }
    int index() const { return m_index; }

private:
    friend class SceneManager;
    struct Job;
    std::shared_ptr<Job> m_job;
    int m_index = -1;
    float m_progress = 0;
    bool m_done = false;
    bool m_allowed = true;
    int m_frames = 0; // frames published since the request (headless schedule)
    std::string m_error;
    std::unique_ptr<Scene> m_built;
    Scene* m_switchingTo = nullptr;
};

class SceneManager final : public Subsystem {
public:
    // Headless: frames from the request to 0.9 (parse, assets, build).
    static constexpr int kScheduleFrames = 3;

    explicit SceneManager(Engine& engine);
    ~SceneManager() override;
    static SceneManager* instance() { return s_instance; }

    // The scene list: {"scenes": [{"name": ..., "file": "scenes/x.json"}, ...]}, the
    // position in the list being the index.
    Result<void> loadList(const std::string& listFile);
    void setList(std::vector<SceneListEntry> list) { m_list = std::move(list); }
    const std::vector<SceneListEntry>& list() const { return m_list; }
    const SceneListEntry* entry(int index) const;

    // Overrides applied to every scene this manager builds (see SceneOverride).
    void addOverride(SceneOverride o) { m_overrides.push_back(std::move(o)); }
    void clearOverrides() { m_overrides.clear(); }
    const std::vector<SceneOverride>& overrides() const { return m_overrides; }

    // Headless schedule on or off (on by default when the engine is headless).
    void setDeterministic(bool on) { m_deterministic = on; }
    bool deterministic() const { return m_deterministic; }

    // Builds and switches to a scene now (at the end of the frame if one is running);
    // the error is returned, not logged: the player decides (a bad start scene exits).
    Result<void> openScene(int index);
    Result<void> openSceneFile(const std::string& path, int index = -1);
    // The file of scene `index`, resolved against the asset search paths.
    std::string resolvedFile(int index) const;

    // ---- for components ----
    static bool hasScene(int index);
    // Switches at the end of the frame. A missing index or a bad file: one error line,
    // false, and the current scene keeps running.
    static bool loadScene(int index);
    // nullptr (and one error line) for an index that is not in the list.
    static std::shared_ptr<SceneLoadOperation> loadSceneInBackground(int index);
    // Index of the current scene (-1 for a scene file outside the list).
    static int activeSceneIndex();
    static size_t sceneCount();

    // ---- Subsystem ----
    const char* name() const override { return "SceneManager"; }
    void beginFrame() override;
    void endFrame() override;
    void onSceneStart(Scene& scene) override;
    int order() const override { return -1000; }

private:
    Result<std::unique_ptr<Scene>> buildFile(const std::string& file, int index);
    std::shared_ptr<SceneLoadOperation> startBackground(int index);
    void advance(SceneLoadOperation& op);
    void fail(SceneLoadOperation& op, const std::string& message);

    static inline SceneManager* s_instance = nullptr;
    Engine& m_engine;
    std::vector<SceneListEntry> m_list;
    std::vector<SceneOverride> m_overrides;
    std::vector<std::shared_ptr<SceneLoadOperation>> m_ops;
    bool m_deterministic;
};
