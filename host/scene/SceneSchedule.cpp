// Runs scheduled by method name (schedule, cancelScheduled, isScheduled): each call adds
// one pending run, due after its delay on the scene clock, run in due order after the
// frame's hooks; routines waiting for a frame or for seconds resume right after.
#include "host/scene/Scene.h"

#include <algorithm>

#include "host/scene/SceneTime.h"
#include "host/time/Time.h"

using scene_detail::dueAfter;
using scene_detail::kTimeEpsilon;

void Scene::schedule(Component* c, const MethodInfo* m, float delay) {
    if (m_tearingDown) return;
    m_scheduled.push_back({Ref<Component>(c), m, dueAfter(Time::now(), delay), m_scheduleSeq++});
}

void Scene::cancelScheduled(Component* c, std::string_view method) {
    std::erase_if(m_scheduled, [&](const Scheduled& s) {
        return s.target.get() == c && (method.empty() || s.method->name == method);
    });
}

bool Scene::isScheduled(const Component* c, std::string_view method) const {
    if (!c || c->m_destroyRequested) return false; // its runs are dropped, they never come
    for (auto& s : m_scheduled)
        if (s.target.get() == c && (method.empty() || s.method->name == method)) return true;
    return false;
}

void Scene::runScheduled() {
    double now = Time::now() + kTimeEpsilon;
    std::vector<Scheduled> due;
    std::erase_if(m_scheduled, [&](const Scheduled& s) {
        if (!s.target) return true; // its component is gone
        if (s.due <= now) {
            due.push_back(s);
            return true;
        }
        return false;
    });
    std::sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& s : due) {
        Component* c = s.target.get();
        if (!c || c->m_destroyRequested) continue;
        guarded(c, s.method->name.c_str(), [&] { s.method->callConst(c, ConstArg{}); });
    }
    resumeWaiting(RoutineWait::NextFrame);
    resumeWaiting(RoutineWait::Seconds);
}
