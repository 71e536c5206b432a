// SceneObject: a named node of a scene with a transform and components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "host/scene/Component.h"
#include "host/scene/Registry.h"
#include "host/scene/Transform.h"

// Whether `c` is a T (its own type or one derived from it). The answer depends only on
// the component's dynamic type, so for other than final types it is asked of
// dynamic_cast once per type (and thread) and remembered: layout and drawing ask every
// UI element for several types it mostly is not, and a failed dynamic_cast compares type
// names up the whole hierarchy.
template <class T> bool componentIsA(const Component& c) {
    // A final component type is only ever itself: its one type record decides.
    if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>) return &c.type() == &typeInfoOf<T>();
    struct Slot {
        const TypeInfo* type = nullptr;
        bool is = false;
    };
    thread_local Slot slots[64];
    const TypeInfo* type = &c.type();
    Slot& s = slots[(reinterpret_cast<uintptr_t>(type) >> 4) & 63];
    if (s.type != type) s = {type, dynamic_cast<const T*>(&c) != nullptr};
    return s.is;
}

class SceneObject final : public HostObject {
public:
    const std::string& name() const { return m_name; }
    void setName(std::string n) { m_name = std::move(n); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string t) { m_tag = std::move(t); }
    bool compareTag(std::string_view t) const { return m_tag == t; }
    int layer() const { return m_layer; }
    void setLayer(int l) { m_layer = l; }

    Transform& transform() { return *m_transform; }
    const Transform& transform() const { return *m_transform; }
    Scene& scene() const { return *m_scene; }

    // Activation: its own flag, and whether it and every parent are active.
    bool isActive() const { return m_activeSelf; }
    bool isActiveInTree() const { return m_activeInTree; }
    // Runs enable/disable hooks of the affected components synchronously.
    void setActive(bool on);
    // Templates stay out of the live scene: never active in the tree, never drawn.
    bool isTemplate() const { return m_template; }
    // This object or one of its parents is a template.
    bool isInTemplate() const;
    bool isBeingDestroyed() const { return m_destroyRequested; }

    template <class T> T* getComponent() const {
        for (auto& c : m_components)
            if (componentIsA<T>(*c)) {
                if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c.get());
                else return dynamic_cast<T*>(c.get());
            }
        return nullptr;
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : m_components)
            if (componentIsA<T>(*c)) {
                if constexpr (std::is_base_of_v<Component, T>) out.push_back(static_cast<T*>(c.get()));
                else out.push_back(dynamic_cast<T*>(c.get()));
            }
        return out;
    }
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent() const;

    // Adds a component; if the object is active in the tree, its onCreate and (if
    // enabled) onEnable run before this returns.
    template <class T> T* addComponent() {
        static_assert(std::is_base_of_v<Component, T>);
        auto p = std::make_unique<T>();
        T* raw = p.get();
        attach(std::move(p), &typeInfoOf<T>());
        return raw;
    }
    // By registered type name; nullptr if the name is unknown.
    Component* addComponent(std::string_view typeName);
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // Hidden at once, freed at the end of the frame (children with it).
    void destroy();

private:
    friend class Scene;
    friend struct SceneCloneMap;
    friend class Component;
    friend class Transform;
    SceneObject(Scene* scene, std::string name);
    Component* attach(std::unique_ptr<Component> c, const TypeInfo* type);
    void refreshActiveInTree(bool parentActive, std::vector<Component*>& turnedOn,
                             std::vector<Component*>& turnedOff);

    Scene* m_scene;
    mutable SceneObject* m_cloneCopy = nullptr; // set only while a clone is being made
    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_activeInTree = false;
    bool m_template = false;
    bool m_destroyRequested = false;
    bool m_freeing = false; // in the end-of-frame sweep that frees it
    Transform* m_transform = nullptr;
    std::vector<std::unique_ptr<Component>> m_components;
};

template <class T> T* SceneObject::getComponentInChildren(bool includeInactive) const {
    if (includeInactive || m_activeInTree)
        if (T* t = getComponent<T>()) return t;
    for (Transform* c : m_transform->children())
        if (T* t = c->object().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> T* SceneObject::getComponentInParent() const {
    for (const Transform* t = m_transform; t; t = t->parent())
        if (T* c = t->object().getComponent<T>()) return c;
    return nullptr;
}

template <class T> T* Component::getComponent() const { return m_object->getComponent<T>(); }
template <class T> std::vector<T*> Component::getComponents() const {
    return m_object->getComponents<T>();
}
template <class T> T* Component::getComponentInChildren(bool includeInactive) const {
    return m_object->getComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::getComponentInParent() const {
    return m_object->getComponentInParent<T>();
}
template <class T> T* Component::addComponent() { return m_object->addComponent<T>(); }
