// Components: the pieces of behaviour and data attached to scene objects.
//
// Lifecycle (see Scene.h for when each runs):
//   onCreate      once, when the object is first active in the tree (scene load: every
//                 onCreate of the scene runs before any onEnable; clone of an active
//                 template: before clone returns; otherwise at first activation)
//   onEnable      each time the component becomes active and enabled
//   onFirstFrame  once, at the start of the first frame it is live, before any of its
//                 onPhysicsStep / onFrame
//   onPhysicsStep every fixed step (0..n per frame); Time::delta() is the fixed step here
//   onFrame, onAfterFrame, onOverlay  every frame while live
//   onDisable     when it stops being live (disabled, object deactivated, destroyed)
//   onDestroy     once, when it is freed (only if onCreate ran)
// Hooks never throw across the engine: an exception is caught, logged with object and
// component, and the frame goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/scene/Ref.h"
#include "host/scene/Routine.h"

class SceneObject;
class Transform;
class Scene;
struct TypeInfo;
class Collider;
struct Collision;

// Which hooks a type overrides; the frame loop only calls what exists.
enum HookBits : uint16_t {
    HookPhysicsStep = 1 << 0,
    HookFrame = 1 << 1,
    HookAfterFrame = 1 << 2,
    HookOverlay = 1 << 3,
    HookFirstFrame = 1 << 4,
    HookContacts = 1 << 5, // any of onContactBegin / Stay / End
    HookVolumes = 1 << 6,  // any of onVolumeEnter / Stay / Exit
    HookAll = 0xFFFF,
};

class Component : public HostObject {
public:
    Component() = default;
    ~Component() override;

    SceneObject& object() const { return *m_object; }
    Transform& transform() const;
    Scene& scene() const;
    const std::string& name() const; // the object's name
    const TypeInfo& type() const { return *m_type; }
    const char* typeName() const;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    // Active in the tree, enabled and not being destroyed.
    bool isActiveAndEnabled() const { return m_live; }
    bool isBeingDestroyed() const { return m_destroyRequested; }

    // Components on the same object (first match in the order the object holds them).
    template <class T> T* getComponent() const;
    template <class T> std::vector<T*> getComponents() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent() const;
    template <class T> T* addComponent();

    // Lifecycle hooks.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onFirstFrame() {}
    virtual void onPhysicsStep() {}
    virtual void onFrame() {}
    virtual void onAfterFrame() {}
    virtual void onOverlay() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Physics callbacks, delivered after each fixed step.
    virtual void onVolumeEnter(Collider& other) {}
    virtual void onVolumeStay(Collider& other) {}
    virtual void onVolumeExit(Collider& other) {}
    virtual void onContactBegin(const Collision& c) {}
    virtual void onContactStay(const Collision& c) {}
    virtual void onContactEnd(const Collision& c) {}

    // Runs a registered no-argument method of this component after `delaySeconds` of
    // scene time. Every call adds one pending run (no de-duplication). Pending runs die
    // with the component and with its scene.
    void schedule(std::string_view method, float delaySeconds);
    // Cancels pending runs of `method`, or all of this component's when empty.
    void cancelScheduled(std::string_view method = {});
    bool isScheduled(std::string_view method = {}) const;

    // Starts a stepwise routine owned by this component; its first part runs now.
    // Routines stop when the object is deactivated or destroyed, and with the scene.
    RoutineId startRoutine(Routine r);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    uint16_t hookMask() const { return m_hooks; }

private:
    friend class Scene;
    friend struct SceneCloneMap;
    friend class SceneObject;
    friend struct ComponentAccess;
    SceneObject* m_object = nullptr;
    mutable Component* m_cloneCopy = nullptr; // set only while a clone is being made
    const TypeInfo* m_type = nullptr;
    uint16_t m_hooks = HookAll;
    bool m_enabled = true;
    bool m_live = false;      // onEnable ran without a matching onDisable
    bool m_created = false;   // onCreate ran
    bool m_started = false;   // onFirstFrame ran
    bool m_destroyRequested = false;
    bool m_destroyed = false; // onDestroy ran
    // Positions in the scene's lists, so that freeing a component is O(1).
    uint32_t m_index = 0;                // in Scene::m_components
    uint32_t m_hookedIndex = UINT32_MAX; // in Scene::m_hooked, if it has per-frame hooks
};

// Behaviours are components with scripted hooks; the distinction is only a name.
class Behaviour : public Component {};
