// The scene's object pool: copies of templates made while the scene starts, one per
// physics step behind an optional loading screen, handed out by group name.
//
// A pooled object is in use while active and free while inactive; whoever is done with
// one deactivates it. Groups are runs of equal names in ObjectsToPool; each has a
// folder object named after it under the pooler. A group becomes visible to GetObject
// when loading moves on to the next group, or ends.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/Log.h"
#include "host/scene/Scene.h"

#include "host/ui/Image.h"

struct ObjectToPool {
    std::string name;
    Ref<SceneObject> prefab; // "template" in scene files
    bool instantiatePool = true; // kept for scene files; the pool does not read it
    int poolSize = 0; // copies made up front, at most kMaxPoolSize
    bool canGrow = true;
    // One copy is made per physics step: 10000 take 200 s. A scene value above it is a
    // load error (one number must not queue billions of copies).
    static constexpr int kMaxPoolSize = 10000;
    static void Describe(RecordType<ObjectToPool>& t) {
        t.field("name", &ObjectToPool::name)
            .field("template", &ObjectToPool::prefab)
            .field("instantiatePool", &ObjectToPool::instantiatePool)
            .field("poolSize", &ObjectToPool::poolSize)
            .atMost(kMaxPoolSize)
            .field("canGrow", &ObjectToPool::canGrow);
    }
};

class ObjectPooler : public Behaviour {
public:
    // The pooler most recently created; none once it is destroyed. Callers treat a
    // missing pool as a pool that gives none.
    static inline Ref<ObjectPooler> instance;

    Ref<SceneObject> LoadingCanvas;
    Ref<UiImage> loadBar;
    std::vector<ObjectToPool> ObjectsToPool;
    bool hideInHeirarchy = false; // an editor listing flag: no effect here
    ActionList<> OnLoadComplete;

    // A free copy of the group (inactive, wherever it was left), a new one if every copy
    // is in use and the group may grow, else none.
    SceneObject* GetObject(const std::string& name);

    // Read-outs for callers and tests.
    bool loaded() const { return m_loaded; }
    bool hasGroup(const std::string& name) const { return objectPools.count(name) != 0; }
    size_t groupSize(const std::string& name) const;

    void onCreate() override;
    void onFirstFrame() override;
    void onDestroy() override;

    static void Describe(ComponentType<ObjectPooler>& t) {
        t.field("LoadingCanvas", &ObjectPooler::LoadingCanvas)
            .field("loadBar", &ObjectPooler::loadBar)
            .field("ObjectsToPool", &ObjectPooler::ObjectsToPool)
            .field("hideInHeirarchy", &ObjectPooler::hideInHeirarchy)
            .field("OnLoadComplete", &ObjectPooler::OnLoadComplete);
    }

private:
    Routine LoadObjects();
    void registerGroup(const std::string& name, std::vector<Ref<SceneObject>>& list);
    void setFill(float f);
    // Whether an entry makes copies: a positive size and a template. Others add nothing
    // to the pool, not even a group that could grow.
    static bool contributes(const ObjectToPool& e) { return e.poolSize > 0 && e.prefab; }

    std::unordered_map<std::string, std::vector<Ref<SceneObject>>> objectPools;
    std::unordered_map<std::string, Ref<SceneObject>> m_folders;
    bool m_loaded = false;
    LogOnce m_unknownNames;
    std::set<std::string> m_reportedEmpty; // names of entries that pooled nothing
};
