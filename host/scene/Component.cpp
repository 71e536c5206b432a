/*
 * Connects a component to its object and scene: accessors go through the owning object, and
 * scheduling and routines are handed to the scene with this component as their owner. The
 * accessors use m_object unchecked, so the component must already be attached to an object.
 */
#include "host/scene/Scene.h"

#include "host/core/Log.h"

Component::~Component() = default;

Transform& Component::transform() const { return m_object->transform(); }
Scene& Component::scene() const { return m_object->scene(); }
const std::string& Component::name() const { return m_object->name(); }
const char* Component::typeName() const { return m_type ? m_type->name.c_str() : "Component"; }

void Component::setEnabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    Scene& s = scene();
    // In these cases only the flag changes and no hook runs from here.
    if (!s.started() || !m_object->isActiveInTree() || m_destroyRequested) return;
    std::vector<Component*> turnOn, turnOff;
    (on ? turnOn : turnOff).push_back(this);
    // Disabling a component keeps its routines; only deactivating the object stops them.
    s.applyActivation(turnOn, turnOff, /*stopRoutines=*/false);
}

void Component::schedule(std::string_view method, float delaySeconds) {
    const MethodInfo* m = m_type ? m_type->findMethod(method) : nullptr;
    // Nothing supplies arguments when a delayed run comes due, so the method must be callable with
    // a constant and have no parameters.
    if (!m || !m->callConst || !m->params.empty()) {
        Log::error("schedule: " + std::string(typeName()) + " on \"" + name() +
                   "\" has no registered no-argument method \"" + std::string(method) +
                   "\" (register it in Describe with .method())");
        return;
    }
    scene().schedule(this, m, delaySeconds);
}

void Component::cancelScheduled(std::string_view method) { scene().cancelScheduled(this, method); }
bool Component::isScheduled(std::string_view method) const {
    return scene().isScheduled(this, method);
}
RoutineId Component::startRoutine(Routine r) { return scene().startRoutine(this, std::move(r)); }
void Component::stopRoutine(RoutineId id) { scene().stopRoutine(this, id); }
void Component::stopAllRoutines() { scene().stopAllRoutines(this); }
