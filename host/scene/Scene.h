// Scene: owns scene objects and runs their components' hooks, scheduled operations and
// routines for one frame at a time (the Engine calls the phases in order).
//
// This header is the one component sources include: it brings the whole object model.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/scene/ActionList.h"
#include "host/scene/Component.h"
#include "host/scene/Registry.h"
#include "host/scene/Routine.h"
#include "host/scene/SceneObject.h"
#include "host/scene/Transform.h"

class Scene {
public:
    explicit Scene(std::string name = "Scene", int index = -1);
    ~Scene(); // tears down every component (onDisable, onDestroy) and object
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return m_name; }
    int index() const { return m_index; }
    const std::string& path() const { return m_path; }
    void setPath(std::string p) { m_path = std::move(p); }

    // A new, active object (a root unless a parent is given). While the scene is being
    // built (before start()), components added to it wait for start().
    SceneObject* createObject(std::string name, Transform* parent = nullptr);
    SceneObject* createObject(std::string name, Vec3 position, Quat rotation,
                              Transform* parent = nullptr);
    // Marks an object as a template: kept out of the live scene, never active.
    void makeTemplate(SceneObject* o);

    // Deep copy of an object (a template or a live one) with its children and
    // components; references inside the copied tree point at the copies. The copy keeps
    // the original's own active flag (a template's stored flag). If it is active in the
    // tree, its components' onCreate and onEnable run before this returns.
    SceneObject* clone(const SceneObject& original, Transform* parent = nullptr);
    SceneObject* clone(const SceneObject& original, Vec3 position, Quat rotation,
                       Transform* parent = nullptr);

    // Hidden and inactive at once; freed (with children) at the end of the frame.
    // Destroying twice, or from inside its own hook, is safe.
    void destroy(SceneObject* o);
    void destroy(Component* c);

    // Object by path from the roots ("Root/Child"); first match; templates included
    // only when asked.
    SceneObject* find(std::string_view path, bool includeTemplates = false) const;
    std::vector<SceneObject*> roots() const;
    const std::vector<SceneObject*>& objects() const { return m_objectList; }
    // Every component that is a T (its type or one of its bases), in creation order;
    // templates never count. Costs what it returns: the scene keeps one list per type
    // asked for, built on the first query and kept as components come and go.
    template <class T> std::vector<T*> findAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : typeList(typeSlot<T>(), &isA<T>))
            if (!c->m_destroyRequested && !c->object().isInTemplate() &&
                (includeInactive || c->isActiveAndEnabled()))
                out.push_back(castTo<T>(c));
        return out;
    }
    template <class T> T* findFirst(bool includeInactive = false) const {
        for (Component* c : typeList(typeSlot<T>(), &isA<T>))
            if (!c->m_destroyRequested && !c->object().isInTemplate() &&
                (includeInactive || c->isActiveAndEnabled()))
                return castTo<T>(c);
        return nullptr;
    }
    size_t componentCount() const { return m_components.size(); }

    // Makes the scene live: every onCreate of active objects, then every onEnable.
    void start();
    bool started() const { return m_started; }

    // Frame phases, called by the Engine in this order.
    void runFirstFrames();
    void runPhysicsStepHooks();
    void resumePhysicsRoutines();
    void runFrameHooks();
    void runScheduled(); // scheduled operations, then routines waiting a frame or seconds
    void runAfterFrameHooks();
    void runOverlayHooks();
    void resumeEndOfFrameRoutines();
    void endFrame(); // frees what was destroyed

    // Scheduling and routines (Component's methods forward here).
    void schedule(Component* c, const MethodInfo* m, float delay);
    void cancelScheduled(Component* c, std::string_view method);
    bool isScheduled(const Component* c, std::string_view method) const;
    RoutineId startRoutine(Component* owner, Routine r);
    void stopRoutine(Component* owner, RoutineId id);
    void stopAllRoutines(Component* owner);
    size_t pendingScheduled() const { return m_scheduled.size(); }
    size_t runningRoutines() const;

    // Runs a hook and catches anything it throws (logged with object and component).
    template <class F> static void guarded(Component* c, const char* hook, F&& f);

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    void registerComponent(Component* c);
    SceneObject* copyStructure(const SceneObject& src, Transform* parent,
                               std::vector<const SceneObject*>& order);
    void setLive(Component* c, bool live);
    void applyActivation(std::vector<Component*>& on, std::vector<Component*>& off,
                         bool stopRoutines = true);
    void collectSubtree(SceneObject* o, std::vector<SceneObject*>& out) const;
    void runDestroyHooks(SceneObject* o);
    void markFreeing(SceneObject* o, std::vector<SceneObject*>& out);
    void freeObjects(const std::vector<SceneObject*>& roots);
    static void reportException(Component* c, const char* hook);

    struct Scheduled {
        Ref<Component> target;
        const MethodInfo* method;
        double due;
        uint64_t seq;
    };
    struct RoutineEntry {
        Ref<Component> owner;
        Routine::Handle handle;
        RoutineId id;
        bool running = false; // being resumed right now
        uint64_t frameStamp = 0; // frame and physics step of the last suspension
        uint64_t stepStamp = 0;
    };
    void resume(size_t index);
    void resumeWaiting(RoutineWait kind);
    void sweepRoutines();

    std::string m_name;
    std::string m_path;
    int m_index;
    bool m_started = false;
    bool m_tearingDown = false;
    std::vector<std::unique_ptr<SceneObject>> m_objects; // owned, creation order
    std::vector<SceneObject*> m_objectList;
    std::vector<Component*> m_components; // every component, creation order
    // Type lists for findAll: per queried type (slot), the components that are one, in
    // creation order. A freed component leaves a stale entry until the list is next
    // read or the frame ends; entries are compared by address, never dereferenced.
    struct TypeList {
        bool (*test)(Component*) = nullptr; // nullptr: not built yet
        std::vector<Component*> items;
        bool stale = false;
    };
    mutable std::vector<TypeList> m_typeLists;
    mutable std::vector<Component*> m_forgotten; // forgotten since stale entries were dropped
    const std::vector<Component*>& typeList(size_t slot, bool (*test)(Component*)) const;
    void dropForgotten() const;
    static size_t nextTypeSlot();
    template <class T> static size_t typeSlot() {
        static const size_t slot = nextTypeSlot();
        return slot;
    }
    template <class T> static bool isA(Component* c) { return dynamic_cast<T*>(c) != nullptr; }
    template <class T> static T* castTo(Component* c) {
        if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
        else return dynamic_cast<T*>(c);
    }
    // Components with per-frame hooks, creation order, with their hook bits next to the
    // pointer: each phase walks this short contiguous list and touches only the
    // components that have that hook, not every transform of the scene.
    struct Hooked {
        Component* c;
        uint16_t mask;
    };
    std::vector<Hooked> m_hooked;
    uint16_t m_hookedBits = 0; // union of the masks in m_hooked
    // Became live and still wait for onFirstFrame (checked refs: they may be freed first).
    std::vector<Ref<Component>> m_awaitingFirstFrame;
    template <uint16_t Bit, class F> void runHook(const char* hook, F&& call);
    void forget(Component* c); // drops a component about to be freed from the lists
    void compactLists();
    std::vector<SceneObject*> m_pendingFree;
    std::vector<Component*> m_pendingFreeComponents;
    std::vector<Scheduled> m_scheduled;
    uint64_t m_scheduleSeq = 0;
    std::vector<RoutineEntry> m_routines;
    RoutineId m_nextRoutine = 1;
    int m_resumeDepth = 0; // routines being resumed right now (nested starts included)
    bool m_componentsDirty = false;
};

template <class F> void Scene::guarded(Component* c, const char* hook, F&& f) {
    try {
        f();
    } catch (...) {
        reportException(c, hook);
    }
}

// ---- reference traits that need the full object model ----------------------------------

template <class T> T* FieldTraits<Ref<T>>::pick(SceneObject* o) {
    if constexpr (std::is_same_v<T, SceneObject>) return o;
    else if constexpr (std::is_same_v<T, Transform>) return &o->transform();
    else return o->getComponent<T>();
}

template <class T> json::Value FieldTraits<Ref<T>>::write(const Ref<T>& f) {
    T* t = f.get();
    if (!t) return json::Value::makeNull();
    if constexpr (std::is_same_v<T, SceneObject>) return fieldio::writeObjectRef(t);
    else return fieldio::writeObjectRef(&t->object());
}

template <class T>
void FieldTraits<Ref<T>>::copy(Ref<T>& d, const Ref<T>& s, const CloneContext& c) {
    T* t = s.get();
    if (!t) {
        d = nullptr;
        return;
    }
    SceneObject* src;
    if constexpr (std::is_same_v<T, SceneObject>) src = t;
    else src = &t->object();
    SceneObject* dst = c.remap(src);
    if (dst == src) {
        d = t;
        return;
    }
    if constexpr (std::is_same_v<T, SceneObject>) d = dst;
    else if constexpr (std::is_same_v<T, Transform>) d = &dst->transform();
    else d = dynamic_cast<T*>(c.remapComponent(t));
}
