// Stepwise routines (C++20 coroutines): started on a component, resumed when what they
// wait for comes (the next frame, the next physics step, a number of seconds, the end of
// the frame), stopped with their owner.
#include "host/scene/Scene.h"

#include <exception>

#include "host/scene/SceneTime.h"
#include "host/time/Time.h"

using scene_detail::dueAfter;
using scene_detail::kTimeEpsilon;

namespace {
uint64_t frameSerial() { return Time::state().frameSerial; }

// Counts physics steps so a routine waits for the next step, not the one it is in.
uint64_t g_physicsSteps = 0;
} // namespace

RoutineId Scene::startRoutine(Component* owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return 0;
    if (m_tearingDown || !owner || owner->m_destroyRequested || !owner->object().isActiveInTree()) {
        // A routine cannot start on an inactive object.
        h.destroy();
        return 0;
    }
    RoutineId id = m_nextRoutine++;
    m_routines.push_back({Ref<Component>(owner), h, id});
    resume(m_routines.size() - 1);
    if (m_resumeDepth == 0) sweepRoutines();
    return id;
}

// Entries are only appended while any routine runs (sweeps wait until none does), so an
// index stays valid across the resume even if the routine starts others.
void Scene::resume(size_t index) {
    Routine::Handle h = m_routines[index].handle;
    m_routines[index].running = true;
    Component* owner = m_routines[index].owner.get();
    ++m_resumeDepth;
    try {
        h.resume();
    } catch (...) {
        if (owner) reportException(owner, "routine");
    }
    --m_resumeDepth;
    RoutineEntry& e = m_routines[index];
    e.running = false;
    auto& p = h.promise();
    if (p.error && owner) {
        try {
            std::rethrow_exception(p.error);
        } catch (...) {
            reportException(owner, "routine");
        }
        p.error = nullptr;
    }
    if (p.wait == RoutineWait::Seconds) p.wakeAt = dueAfter(Time::now(), p.waitSeconds);
    e.frameStamp = frameSerial();
    e.stepStamp = g_physicsSteps;
    if (p.wait == RoutineWait::Done || !e.owner) {
        h.destroy();
        e.handle = nullptr;
    }
}

void Scene::resumeWaiting(RoutineWait kind) {
    const double now = Time::now() + kTimeEpsilon;
    const uint64_t serial = frameSerial();
    ++m_resumeDepth; // no sweep inside the walk: indices stay put
    // Routines started during the walk (appended) wait for the next pass.
    for (size_t i = 0, n = m_routines.size(); i < n; ++i) {
        RoutineEntry& e = m_routines[i];
        if (!e.handle || e.running) continue;
        auto& p = e.handle.promise();
        if (p.wait != kind) continue;
        bool ready = false;
        switch (kind) {
        case RoutineWait::NextFrame: ready = serial > e.frameStamp; break;
        case RoutineWait::Seconds: ready = p.wakeAt <= now && serial > e.frameStamp; break;
        case RoutineWait::PhysicsStep: ready = g_physicsSteps > e.stepStamp; break;
        case RoutineWait::EndOfFrame: ready = true; break;
        default: break;
        }
        if (!ready) continue;
        Component* o = e.owner.get();
        if (!o || !o->object().isActiveInTree() || o->m_destroyRequested) continue;
        resume(i);
    }
    --m_resumeDepth;
    if (m_resumeDepth == 0) sweepRoutines();
}

void Scene::resumePhysicsRoutines() {
    ++g_physicsSteps;
    resumeWaiting(RoutineWait::PhysicsStep);
}

void Scene::resumeEndOfFrameRoutines() { resumeWaiting(RoutineWait::EndOfFrame); }

void Scene::stopRoutine(Component* owner, RoutineId id) {
    for (auto& e : m_routines)
        if (e.id == id && e.owner.get() == owner) {
            if (e.running) e.owner = nullptr; // destroyed when it suspends
            else if (e.handle) {
                e.handle.destroy();
                e.handle = nullptr;
            }
        }
    sweepRoutines();
}

void Scene::stopAllRoutines(Component* owner) {
    if (m_routines.empty()) return; // the common case, on every deactivation and free
    for (auto& e : m_routines)
        if (e.owner.get() == owner) {
            if (e.running) e.owner = nullptr;
            else if (e.handle) {
                e.handle.destroy();
                e.handle = nullptr;
            }
        }
    sweepRoutines();
}

void Scene::sweepRoutines() {
    if (m_resumeDepth > 0) return; // a resume up the stack holds an index into the list
    bool any = false;
    for (auto& e : m_routines) {
        if (e.running) continue;
        if (e.handle && !e.owner) {
            e.handle.destroy();
            e.handle = nullptr;
        }
        if (!e.handle) any = true;
    }
    if (any)
        std::erase_if(m_routines, [](const RoutineEntry& e) { return !e.handle && !e.running; });
}

size_t Scene::runningRoutines() const {
    size_t n = 0;
    for (auto& e : m_routines)
        if (e.handle) ++n;
    return n;
}
