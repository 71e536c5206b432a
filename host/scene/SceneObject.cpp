/*
 * Attaches components to scene objects and works out which components must switch on or off when
 * an object's activation changes. Both paths end in the scene's applyActivation, which gets lists
 * of affected components. An activation change first updates m_activeInTree through the whole
 * affected subtree, then hands over the lists, so hooks see the final flags.
 */
#include "host/scene/Scene.h"

#include <deque>

#include "host/core/Log.h"

SceneObject::SceneObject(Scene* scene, std::string name) : m_scene(scene), m_name(std::move(name)) {
    // m_activeInTree is still false here, so attach only registers the transform and runs no hook.
    m_transform = static_cast<Transform*>(
        attach(std::make_unique<Transform>(), &typeInfoOf<Transform>()));
}

Component* SceneObject::attach(std::unique_ptr<Component> c, const TypeInfo* type) {
    Component* raw = c.get();
    raw->m_object = this;
    raw->m_type = type;
    raw->m_hooks = type->hooks;
    m_components.push_back(std::move(c));
    m_scene->registerComponent(raw);
    if (m_scene->started() && !m_scene->m_tearingDown && m_activeInTree && !m_destroyRequested) {
        std::vector<Component*> on{raw}, off;
        if (!raw->m_enabled) {
            // Created now, enabled later.
            raw->m_created = true;
            // m_created is set first, so an onCreate that toggles its own object does not get this
            // disabled component collected for creation again.
            Scene::guarded(raw, "onCreate", [&] { raw->onCreate(); });
            return raw;
        }
        m_scene->applyActivation(on, off);
    }
    return raw;
}

Component* SceneObject::addComponent(std::string_view typeName) {
    const TypeInfo* t = registry::find(typeName);
    if (!t || !t->create) return nullptr;
    return attach(std::unique_ptr<Component>(t->create()), t);
}

void SceneObject::setActive(bool on) {
    if (m_activeSelf == on) return;
    m_activeSelf = on;
    if (!m_scene->started()) return;
    Transform* p = m_transform->parent();
    bool parentActive = p ? p->object().m_activeInTree : true;
    // Lists kept from call to call (waveform displays show and hide cells every frame),
    // one pair per nesting level: an enable hook may activate other objects.
    struct Lists {
        std::vector<Component*> on, off;
    };
    thread_local std::deque<Lists> scratch;
    thread_local size_t depth = 0;
    // Growing a deque at its end leaves references to its elements valid, so an outer call's lists
    // survive when a hook nests deeper.
    if (scratch.size() <= depth) scratch.emplace_back();
    Lists& lists = scratch[depth];
    lists.on.clear();
    lists.off.clear();
    struct Nested {
        size_t& d;
        explicit Nested(size_t& level) : d(level) { ++d; }
        ~Nested() { --d; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
    } nested(depth);
    refreshActiveInTree(parentActive, lists.on, lists.off);
    m_scene->applyActivation(lists.on, lists.off);
}

void SceneObject::refreshActiveInTree(bool parentActive, std::vector<Component*>& turnOn,
                                      std::vector<Component*>& turnOff) {
    bool now = parentActive && m_activeSelf && !m_template && !m_destroyRequested;
    // Children depend on this result, so an unchanged flag ends the walk: activating a child under
    // an inactive parent gives false again and collects nothing.
    if (now == m_activeInTree) return;
    m_activeInTree = now;
    for (auto& c : m_components) {
        // A disabled component is still created with its object (onCreate only, no onEnable).
        if (now && (c->m_enabled || !c->m_created) && !c->m_destroyRequested)
            turnOn.push_back(c.get());
        // Components that never went live, such as disabled ones, have nothing to turn off.
        if (!now && c->m_live) turnOff.push_back(c.get());
    }
    for (Transform* ch : m_transform->children())
        ch->object().refreshActiveInTree(now, turnOn, turnOff);
}

void SceneObject::destroy() { m_scene->destroy(this); }

bool SceneObject::isInTemplate() const {
    for (const Transform* t = m_transform; t; t = t->parent())
        if (t->object().m_template) return true;
    return false;
}
