// A scene: its objects and components, activation, clone and destroy, and the hooks of
// each frame phase. Runs scheduled by name are in SceneSchedule.cpp, stepwise routines
// in SceneRoutines.cpp.
#include "host/scene/Scene.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <unordered_map>

#include "host/core/Log.h"

Scene::Scene(std::string name, int index) : m_name(std::move(name)), m_index(index) {}

Scene::~Scene() {
    m_tearingDown = true;
    // Disable everything that is live, then destroy everything that was created.
    std::vector<Component*> comps = m_components;
    for (Component* c : comps)
        if (c->m_live) setLive(c, false);
    for (Component* c : comps)
        if (c->m_created && !c->m_destroyed) {
            c->m_destroyed = true;
            guarded(c, "onDestroy", [&] { c->onDestroy(); });
        }
    for (auto& r : m_routines)
        if (r.handle) r.handle.destroy();
    m_routines.clear();
    m_scheduled.clear();
    m_components.clear();
    m_objectList.clear();
    m_objects.clear();
}

namespace {
constexpr uint16_t kPerFrameHooks = HookPhysicsStep | HookFrame | HookAfterFrame | HookOverlay;
}

void Scene::registerComponent(Component* c) {
    if (!m_forgotten.empty()) dropForgotten();
    c->m_index = static_cast<uint32_t>(m_components.size());
    m_components.push_back(c);
    if (uint16_t mask = c->m_hooks & kPerFrameHooks) {
        c->m_hookedIndex = static_cast<uint32_t>(m_hooked.size());
        m_hooked.push_back({c, mask});
        m_hookedBits |= mask;
    }
    for (TypeList& l : m_typeLists)
        if (l.test && l.test(c)) l.items.push_back(c);
}

size_t Scene::nextTypeSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

const std::vector<Component*>& Scene::typeList(size_t slot, bool (*test)(Component*)) const {
    if (slot >= m_typeLists.size()) m_typeLists.resize(slot + 1);
    TypeList& l = m_typeLists[slot];
    if (!l.test) {
        l.test = test;
        l.stale = false;
        for (Component* c : m_components)
            if (c && test(c)) l.items.push_back(c);
    } else if (l.stale) {
        dropForgotten();
    }
    return l.items;
}

void Scene::dropForgotten() const {
    // A freed component's address may be reused by the next one made, so stale entries
    // go before any component is added, as well as when a list is read.
    std::sort(m_forgotten.begin(), m_forgotten.end());
    for (TypeList& l : m_typeLists) {
        if (!l.stale) continue;
        l.stale = false;
        l.items.erase(std::remove_if(l.items.begin(), l.items.end(),
                                     [&](Component* c) {
                                         return std::binary_search(m_forgotten.begin(), m_forgotten.end(), c);
                                     }),
                      l.items.end());
    }
    m_forgotten.clear();
}

void Scene::forget(Component* c) {
    if (c->m_index < m_components.size() && m_components[c->m_index] == c) {
        m_components[c->m_index] = nullptr;
        m_componentsDirty = true;
    }
    if (c->m_hookedIndex < m_hooked.size() && m_hooked[c->m_hookedIndex].c == c) {
        m_hooked[c->m_hookedIndex].c = nullptr;
        m_componentsDirty = true;
    }
    c->m_hookedIndex = UINT32_MAX;
    bool listed = false;
    for (TypeList& l : m_typeLists)
        if (l.test && l.test(c)) {
            l.stale = true;
            listed = true;
        }
    if (listed) m_forgotten.push_back(c);
}

void Scene::compactLists() {
    if (!m_forgotten.empty()) dropForgotten();
    if (!m_componentsDirty) return;
    m_componentsDirty = false;
    size_t n = 0;
    for (Component* c : m_components)
        if (c) {
            c->m_index = static_cast<uint32_t>(n);
            m_components[n++] = c;
        }
    m_components.resize(n);
    n = 0;
    m_hookedBits = 0;
    for (const Hooked& h : m_hooked)
        if (h.c) {
            h.c->m_hookedIndex = static_cast<uint32_t>(n);
            m_hooked[n++] = h;
            m_hookedBits |= h.mask;
        }
    m_hooked.resize(n);
}

SceneObject* Scene::createObject(std::string name, Transform* parent) {
    auto obj = std::unique_ptr<SceneObject>(new SceneObject(this, std::move(name)));
    SceneObject* raw = obj.get();
    m_objects.push_back(std::move(obj));
    m_objectList.push_back(raw);
    if (parent) {
        raw->m_transform->m_parent = parent;
        parent->m_children.push_back(raw->m_transform);
    }
    if (m_started) {
        bool parentActive = parent ? parent->object().isActiveInTree() : true;
        std::vector<Component*> on, off;
        raw->refreshActiveInTree(parentActive, on, off);
        applyActivation(on, off);
    }
    return raw;
}

SceneObject* Scene::createObject(std::string name, Vec3 position, Quat rotation,
                                 Transform* parent) {
    SceneObject* o = createObject(std::move(name), parent);
    o->transform().setPositionAndRotation(position, rotation);
    return o;
}

void Scene::makeTemplate(SceneObject* o) {
    if (o->m_template) return;
    o->m_template = true;
    std::vector<Component*> on, off;
    Transform* p = o->transform().parent();
    // A live object turns off with its subtree (onDisable); one not live yet stays off.
    o->refreshActiveInTree(p ? p->object().isActiveInTree() : true, on, off);
    if (m_started) applyActivation(on, off);
}

void Scene::setLive(Component* c, bool live) {
    if (c->m_live == live) return;
    c->m_live = live;
    if (live && !c->m_started) m_awaitingFirstFrame.emplace_back(c);
    if (live) guarded(c, "onEnable", [&] { c->onEnable(); });
    else guarded(c, "onDisable", [&] { c->onDisable(); });
}

void Scene::applyActivation(std::vector<Component*>& on, std::vector<Component*>& off,
                            bool stopRoutines) {
    for (Component* c : off) {
        setLive(c, false);
        if (stopRoutines) stopAllRoutines(c);
    }
    // A dying scene brings nothing new to life: what its teardown hooks create would
    // never get its onDisable/onDestroy.
    if (!m_started || m_tearingDown) return;
    // Every onCreate of the batch before any onEnable, as at scene load.
    for (Component* c : on)
        if (!c->m_created && c->object().isActiveInTree()) {
            c->m_created = true;
            guarded(c, "onCreate", [&] { c->onCreate(); });
        }
    for (Component* c : on)
        if (c->m_created && c->m_enabled && c->object().isActiveInTree() && !c->m_destroyRequested)
            setLive(c, true);
}

void Scene::start() {
    if (m_started) return;
    m_started = true;
    std::vector<Component*> on, off;
    for (SceneObject* o : roots()) o->refreshActiveInTree(true, on, off);
    applyActivation(on, off);
}

std::vector<SceneObject*> Scene::roots() const {
    std::vector<SceneObject*> r;
    for (SceneObject* o : m_objectList)
        if (!o->transform().parent()) r.push_back(o);
    return r;
}

SceneObject* Scene::find(std::string_view path, bool includeTemplates) const {
    if (path.empty()) return nullptr;
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (SceneObject* o : m_objectList) {
        if (o->transform().parent() || o->name() != head || o->isBeingDestroyed()) continue;
        if (o->isTemplate() && !includeTemplates) continue;
        if (slash == std::string_view::npos) return o;
        if (Transform* t = o->transform().find(path.substr(slash + 1))) return &t->object();
    }
    return nullptr;
}

// ---- clone ---------------------------------------------------------------------------

// The copy of each original is noted on the original itself for the length of one
// clone (no hashing on the hot path); originals outside the tree have none.
struct SceneCloneMap final : CloneContext {
    SceneObject* remap(SceneObject* o) const override { return o->m_cloneCopy ? o->m_cloneCopy : o; }
    // By identity, not by position: components being destroyed are not copied, so the
    // copy's list can be shorter than the original's.
    Component* remapComponent(Component* c) const override {
        if (!c->object().m_cloneCopy) return c;
        return c->m_cloneCopy;
    }
};

SceneObject* Scene::copyStructure(const SceneObject& src, Transform* p, std::vector<const SceneObject*>& order) {
    SceneObject* dst = createObject(src.name(), p);
    dst->m_tag = src.m_tag;
    dst->m_layer = src.m_layer;
    dst->m_activeSelf = src.m_activeSelf;
    const Transform& st = src.transform();
    Transform& dt = dst->transform();
    dt.m_localPos = st.m_localPos;
    dt.m_localRot = st.m_localRot;
    dt.m_localScale = st.m_localScale;
    dt.m_dirty = false;
    dt.markDirty();
    src.m_cloneCopy = dst;
    st.m_cloneCopy = &dt;
    order.push_back(&src);
    dt.m_children.reserve(st.children().size());
    for (Transform* c : st.children())
        if (!c->object().isBeingDestroyed()) copyStructure(c->object(), &dt, order);
    return dst;
}

SceneObject* Scene::clone(const SceneObject& original, Transform* parent) {
    SceneCloneMap ctx;
    // 1. Structure: objects, names, flags, local placement; no hooks yet.
    std::vector<const SceneObject*> order;
    bool startedBefore = m_started;
    m_started = false; // build quietly
    SceneObject* root = copyStructure(original, nullptr, order);
    // 2. Components, then their fields (references remapped into the copy).
    std::vector<std::pair<const Component*, Component*>> comps;
    for (const SceneObject* src : order) {
        SceneObject* dst = src->m_cloneCopy;
        dst->m_components.reserve(src->components().size());
        for (size_t i = 1; i < src->components().size(); ++i) {
            const Component* sc = src->components()[i].get();
            if (sc->m_destroyRequested) continue;
            const TypeInfo& t = sc->type();
            if (!t.create) {
                Log::error("clone: component " + t.name + " on \"" + src->transform().path() +
                           "\" cannot be copied (it is not a registered concrete type)");
                continue;
            }
            Component* dc = dst->attach(std::unique_ptr<Component>(t.create()), &t);
            dc->m_enabled = sc->m_enabled;
            comps.push_back({sc, dc});
            sc->m_cloneCopy = dc;
        }
    }
    for (auto& [sc, dc] : comps)
        fieldio::copyFields(static_cast<void*>(dc), static_cast<const void*>(sc),
                            sc->type().fields, ctx);
    // The notes are for this clone only.
    for (const SceneObject* src : order) {
        for (auto& c : src->components()) c->m_cloneCopy = nullptr;
        src->m_cloneCopy = nullptr;
    }
    m_started = startedBefore;
    // 3. Placement.
    if (parent) {
        root->transform().m_parent = parent;
        parent->m_children.push_back(&root->transform());
        root->transform().m_dirty = false;
        root->transform().markDirty();
    } else {
        // Keep the original's world placement at the top level.
        root->transform().m_localPos = original.transform().position();
        root->transform().m_localRot = original.transform().rotation();
        root->transform().m_localScale = original.transform().lossyScale();
        root->transform().m_dirty = false;
        root->transform().markDirty();
    }
    // 4. Life: onCreate and onEnable of the copy if it is active in the tree.
    if (m_started) {
        std::vector<Component*> on, off;
        root->m_activeInTree = false;
        root->refreshActiveInTree(parent ? parent->object().isActiveInTree() : true, on, off);
        applyActivation(on, off);
    }
    return root;
}

SceneObject* Scene::clone(const SceneObject& original, Vec3 position, Quat rotation,
                          Transform* parent) {
    // Place before the copy comes alive, so its onCreate/onEnable see the final placement.
    bool startedBefore = m_started;
    m_started = false;
    SceneObject* o = clone(original, parent);
    o->transform().setPositionAndRotation(position, rotation);
    m_started = startedBefore;
    if (m_started) {
        std::vector<Component*> on, off;
        o->m_activeInTree = false;
        o->refreshActiveInTree(parent ? parent->object().isActiveInTree() : true, on, off);
        applyActivation(on, off);
    }
    return o;
}

// ---- destroy -------------------------------------------------------------------------

void Scene::destroy(SceneObject* o) {
    if (!o || o->m_destroyRequested) return;
    std::vector<SceneObject*> subtree;
    collectSubtree(o, subtree);
    std::vector<Component*> on, off;
    for (SceneObject* s : subtree) {
        if (s->m_activeInTree)
            for (auto& c : s->m_components)
                if (c->m_live) off.push_back(c.get());
        s->m_activeInTree = false;
    }
    for (SceneObject* s : subtree) {
        s->m_destroyRequested = true;
        for (auto& c : s->m_components) c->m_destroyRequested = true;
    }
    applyActivation(on, off);
    m_pendingFree.push_back(o);
}

void Scene::destroy(Component* c) {
    if (!c || c->m_destroyRequested) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::error("destroy: a Transform cannot be removed from \"" + c->object().transform().path() +
                   "\"; destroy the object instead");
        return;
    }
    c->m_destroyRequested = true;
    if (c->m_live) {
        setLive(c, false);
        stopAllRoutines(c);
    }
    m_pendingFreeComponents.push_back(c);
}

void Scene::collectSubtree(SceneObject* o, std::vector<SceneObject*>& out) const {
    out.push_back(o);
    for (Transform* c : o->transform().children()) collectSubtree(&c->object(), out);
}

void Scene::endFrame() {
    // Components destroyed on their own.
    while (!m_pendingFreeComponents.empty()) {
        auto batch = std::move(m_pendingFreeComponents);
        m_pendingFreeComponents.clear();
        for (Component* c : batch) {
            if (c->object().m_destroyRequested) continue; // freed with its object below
            if (c->m_created && !c->m_destroyed) {
                c->m_destroyed = true;
                guarded(c, "onDestroy", [&] { c->onDestroy(); });
            }
            stopAllRoutines(c);
            forget(c);
            auto& v = c->object().m_components;
            v.erase(std::remove_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; }),
                    v.end());
        }
    }
    // Objects, children with them: every onDestroy first (a hook may destroy more, which
    // joins this end of frame), then one sweep frees them all, so freeing k objects costs
    // one pass over the scene rather than k.
    std::vector<SceneObject*> roots;
    while (!m_pendingFree.empty()) {
        auto batch = std::move(m_pendingFree);
        m_pendingFree.clear();
        for (SceneObject* o : batch) {
            runDestroyHooks(o);
            roots.push_back(o);
        }
    }
    if (!roots.empty()) freeObjects(roots);
    sweepRoutines();
    compactLists();
}

void Scene::runDestroyHooks(SceneObject* o) {
    std::vector<SceneObject*> subtree;
    collectSubtree(o, subtree);
    for (SceneObject* s : subtree)
        // By index: a hook may add components to its own object.
        for (size_t i = 0; i < s->m_components.size(); ++i) {
            Component* c = s->m_components[i].get();
            if (c->m_created && !c->m_destroyed) {
                c->m_destroyed = true;
                guarded(c, "onDestroy", [&] { c->onDestroy(); });
            }
        }
}

void Scene::markFreeing(SceneObject* o, std::vector<SceneObject*>& out) {
    if (o->m_freeing) return; // a destroyed child of a destroyed parent
    o->m_freeing = true;
    out.push_back(o);
    for (Transform* c : o->transform().children()) markFreeing(&c->object(), out);
}

void Scene::freeObjects(const std::vector<SceneObject*>& roots) {
    // Collected after every onDestroy ran: what the hooks created under a dying object
    // goes with it.
    std::vector<SceneObject*> dead;
    for (SceneObject* r : roots) markFreeing(r, dead);
    std::vector<Component*> deadComponents;
    std::vector<Transform*> parents; // live parents that lose children
    for (SceneObject* o : dead) {
        for (auto& c : o->m_components) {
            forget(c.get());
            deadComponents.push_back(c.get());
        }
        if (Transform* p = o->transform().parent(); p && !p->object().m_freeing) parents.push_back(p);
    }
    // Routines die before their owners (a routine's locals may still refer to them).
    if (!m_routines.empty()) {
        std::sort(deadComponents.begin(), deadComponents.end());
        for (auto& e : m_routines) {
            Component* owner = e.owner.get();
            if (!e.handle || e.running || !owner) continue;
            if (std::binary_search(deadComponents.begin(), deadComponents.end(), owner)) {
                e.handle.destroy();
                e.handle = nullptr;
            }
        }
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (Transform* p : parents)
        std::erase_if(p->m_children, [](Transform* t) { return t->object().m_freeing; });
    std::erase_if(m_objectList, [](SceneObject* x) { return x->m_freeing; });
    std::erase_if(m_objects, [](const std::unique_ptr<SceneObject>& x) { return x->m_freeing; });
}

// ---- frame phases --------------------------------------------------------------------

void Scene::runFirstFrames() {
    // Components made live by an onFirstFrame join this same pass, as they did before.
    for (size_t i = 0; i < m_awaitingFirstFrame.size(); ++i) {
        Component* c = m_awaitingFirstFrame[i].get();
        if (!c || !c->m_live || c->m_started) continue; // a disabled one is queued again on enable
        c->m_started = true;
        if (c->m_hooks & HookFirstFrame) guarded(c, "onFirstFrame", [&] { c->onFirstFrame(); });
    }
    m_awaitingFirstFrame.clear();
}

template <uint16_t Bit, class F> void Scene::runHook(const char* hook, F&& call) {
    if (!(m_hookedBits & Bit)) return; // nobody has this hook (onOverlay, usually)
    // Components added during the walk wait for the next frame (they have not started).
    for (size_t i = 0, n = m_hooked.size(); i < n; ++i) {
        const Hooked h = m_hooked[i];
        if (!(h.mask & Bit) || !h.c) continue;
        Component* c = h.c;
        if (c->m_live && c->m_started) guarded(c, hook, [&] { call(c); });
    }
}

void Scene::runPhysicsStepHooks() {
    runHook<HookPhysicsStep>("onPhysicsStep", [](Component* c) { c->onPhysicsStep(); });
}

void Scene::runFrameHooks() {
    runHook<HookFrame>("onFrame", [](Component* c) { c->onFrame(); });
}

void Scene::runAfterFrameHooks() {
    runHook<HookAfterFrame>("onAfterFrame", [](Component* c) { c->onAfterFrame(); });
}

void Scene::runOverlayHooks() {
    runHook<HookOverlay>("onOverlay", [](Component* c) { c->onOverlay(); });
}

void Scene::reportException(Component* c, const char* hook) {
    std::string what = currentExceptionText();
    Log::error(std::string("exception in ") + c->typeName() + "." + hook + " on \"" +
               c->object().transform().path() + "\": " + what);
}
