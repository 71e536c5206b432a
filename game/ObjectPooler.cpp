#include "game/ObjectPooler.h"

#include <algorithm>
#include <deque>

#include "game/DisableOnTime.h"
#include "host/core/Log.h"
#include "host/time/Time.h"
#include "host/ui/Image.h"

void ObjectPooler::onCreate() {
    instance = this;
    objectPools.clear();
    m_folders.clear();
    m_loaded = false;
}

void ObjectPooler::onDestroy() {
    // A pooler outlives no scene: leave no handle to it behind.
    if (instance.get() == this) instance = nullptr;
}

void ObjectPooler::onFirstFrame() { startRoutine(LoadObjects()); }

void ObjectPooler::setFill(float f) {
    if (UiImage* bar = loadBar.get()) bar->fillAmount = f;
}

size_t ObjectPooler::groupSize(const std::string& name) const {
    auto it = objectPools.find(name);
    return it == objectPools.end() ? 0 : it->second.size();
}

void ObjectPooler::registerGroup(const std::string& name, std::vector<Ref<SceneObject>>& list) {
    // A name that comes back in a later run of entries adds to the same group.
    auto& group = objectPools[name];
    group.insert(group.end(), list.begin(), list.end());
    list.clear();
}

Routine ObjectPooler::LoadObjects() {
    if (SceneObject* canvas = LoadingCanvas.get()) {
        canvas->setActive(true);
        setFill(0);
    }
    struct Job {
        std::string name;
        Ref<SceneObject> prefab;
    };
    std::deque<Job> queue;
    for (const ObjectToPool& e : ObjectsToPool) {
        if (e.name.empty()) continue;
        if (!contributes(e)) {
            // Nothing to register: GetObject answers none for the name (and does not grow
            // it), unless another entry of the same name fills a group.
            Log::error("ObjectPooler on \"" + transform().path() + "\": group \"" + e.name + "\" " +
                       (!e.prefab ? std::string("has no template") : "has pool size " + Log::num(e.poolSize)) +
                       "; nothing is pooled for this entry");
            m_reportedEmpty.insert(e.name);
            continue;
        }
        // A size set from code is held to the bound a scene's is checked against.
        for (int i = 0; i < std::min(e.poolSize, ObjectToPool::kMaxPoolSize); ++i) queue.push_back({e.name, e.prefab});
    }
    const int totalObjects = static_cast<int>(queue.size());
    std::string lastName;
    bool haveGroup = false;
    Ref<SceneObject> folder;
    std::vector<Ref<SceneObject>> current;
    LogOnce lostTemplate;
    while (true) {
        if (queue.empty()) {
            if (haveGroup) registerGroup(lastName, current);
            m_loaded = true;
            OnLoadComplete.invoke();
            if (SceneObject* canvas = LoadingCanvas.get()) canvas->setActive(false);
            co_return;
        }
        const int remaining = static_cast<int>(queue.size());
        // With a single copy the formula has 0 / 0: that copy is the whole load.
        if (loadBar) setFill(totalObjects > 1 ? float(totalObjects - remaining) / float(totalObjects - 1) : 1.0f);
        Job job = std::move(queue.front());
        queue.pop_front();
        if (!haveGroup || job.name != lastName) {
            Ref<SceneObject>& f = m_folders[job.name];
            if (!f) f = scene().createObject(job.name, &transform());
            folder = f;
            if (haveGroup) registerGroup(lastName, current);
            current.clear();
            lastName = job.name;
            haveGroup = true;
        }
        if (SceneObject* prefab = job.prefab.get()) {
            SceneObject* copy = scene().clone(*prefab, transform().position(), transform().rotation());
            copy->setActive(false);
            if (SceneObject* f = folder.get()) copy->transform().setParent(&f->transform(), true);
            current.push_back(copy);
        } else if (lostTemplate.first(nullptr, static_cast<int>(std::hash<std::string>{}(job.name)))) {
            Log::error("ObjectPooler: the template of group \"" + job.name + "\" was destroyed while loading");
        }
        co_await nextPhysicsStep();
    }
}

SceneObject* ObjectPooler::GetObject(const std::string& name) {
    auto it = objectPools.find(name);
    if (it == objectPools.end()) {
        // A name whose entries pooled nothing was reported when loading began.
        if (m_loaded && !m_reportedEmpty.count(name) &&
            m_unknownNames.first(this, static_cast<int>(std::hash<std::string>{}(name))))
            Log::error("ObjectPooler: no pool group named \"" + name + "\"");
        return nullptr;
    }
    auto& list = it->second;
    for (const Ref<SceneObject>& r : list) {
        SceneObject* o = r.get();
        // Copies destroyed by others are passed over.
        if (o && !o->isBeingDestroyed() && !o->isActiveInTree()) return o;
    }
    // Growth copies the template of the group's first entry that pooled copies.
    const ObjectToPool* entry = nullptr;
    for (const ObjectToPool& e : ObjectsToPool)
        if (e.name == name && contributes(e)) {
            entry = &e;
            break;
        }
    if (!entry || !entry->canGrow || !entry->prefab) return nullptr;
    SceneObject* copy = scene().clone(*entry->prefab);
    list.push_back(copy);
    copy->setActive(false);
    return copy;
}

void DisableOnTime::onPhysicsStep() {
    disableTimer += Time::fixedDelta();
    if (disableTimer > disableTime) object().setActive(false);
}

BS_COMPONENT(ObjectPooler)
BS_COMPONENT(DisableOnTime)
