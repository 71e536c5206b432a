/*
 * Stands pooled targets up around a centre, tallies how they end and writes the score panel. The
 * frame update spawns when the timer, the limit and the pool allow it, and keeps the copies it
 * took in m_out. Targets deactivate themselves, and their hits and misses arrive here through
 * ShootingTarget's static events, so the tally covers every target that raises them, not just
 * those spawned here.
 */
#include "samples/TargetRange.h"

#include <cmath>

#include "game/ObjectPooler.h"
#include "host/core/Log.h"
#include "host/scene/SceneObject.h"
#include "host/time/Time.h"
#include "host/ui/Text.h"
#include "samples/ShootingTarget.h"

BS_COMPONENT(TargetRange)

void TargetRange::Describe(ComponentType<TargetRange>& t) {
    t.field("poolName", &TargetRange::poolName)
        .field("centre", &TargetRange::centre)
        .field("angles", &TargetRange::angles)
        .field("heights", &TargetRange::heights)
        .field("distance", &TargetRange::distance)
        .field("interval", &TargetRange::interval)
        .field("maxTargets", &TargetRange::maxTargets)
        .field("text", &TargetRange::text)
        .field("pointers", &TargetRange::pointers)
        .field("onHit", &TargetRange::onHit);
}

void TargetRange::onEnable() {
    if (m_subscribed) return;
    m_subscribed = true;
    ShootingTarget::OnTargetHit.subscribe(this, &TargetRange::hit);
    ShootingTarget::OnTargetMissed.subscribe(this, &TargetRange::missed);
}

void TargetRange::onDestroy() {
    // The events are static and can outlive this object, so the handlers must be removed before it
    // goes.
    if (!m_subscribed) return;
    m_subscribed = false;
    ShootingTarget::OnTargetHit.unsubscribe(this, &TargetRange::hit);
    ShootingTarget::OnTargetMissed.unsubscribe(this, &TargetRange::missed);
}

void TargetRange::hit(const std::string& path, Vec3) {
    ++hits;
    Log::info("hit " + Log::num(hits) + ": " + path);
    // Invoked after the count has gone up, so the actions can read the new `hits`.
    onHit.invoke();
}

void TargetRange::missed(const std::string&) { ++misses; }

Vec3 TargetRange::spot(int n, Vec3 c) const {
    // Angles and heights cycle separately: three angles with two heights repeat after six targets.
    // An empty list stands for 0.
    const float a = angles.empty() ? 0 : angles[static_cast<size_t>(n) % angles.size()];
    const float h = heights.empty() ? 0 : heights[static_cast<size_t>(n) % heights.size()];
    const float r = a * math::DEG2RAD;
    // Angle 0 lies along +z and 90 along +x. With a distance of 7, an angle of 30 puts the target
    // 3.5 along x and about 6.06 along z from the centre.
    return {c.x + distance * std::sin(r), c.y + h, c.z + distance * std::cos(r)};
}

int TargetRange::up() const {
    int n = 0;
    for (const Ref<SceneObject>& o : m_out)
        if (const SceneObject* s = o.get(); s && s->isActiveInTree()) ++n;
    return n;
}

void TargetRange::onFrame() {
    m_sinceSpawn += Time::delta();
    ObjectPooler* pool = ObjectPooler::instance.get();
    // The timer keeps growing while the limit or the pool holds a spawn back, so the next target
    // need not wait a fresh interval once they allow it.
    if (m_sinceSpawn >= interval && up() < maxTargets && pool && pool->loaded()) {
        if (SceneObject* t = pool->GetObject(poolName)) {
            // Reset only once the pool has given a copy; a request that fails is tried again on
            // the next frame.
            m_sinceSpawn = 0;
            const Vec3 c = centre ? centre->position() : Vec3{};
            const Vec3 p = spot(spawned, c);
            // Height is left out so that the target stays upright. At zero distance there is no
            // direction to face, and the line below falls back to a fixed one.
            const Vec3 toCentre{c.x - p.x, 0, c.z - p.z};
            t->transform().setPositionAndRotation(p, math::lookRotation(toCentre.length() > 0 ? toCentre : Vec3::back()));
            // Activated after it is placed, so the target's onEnable already sees its new
            // position.
            t->setActive(true);
            ++spawned;
            std::erase_if(m_out, [](const Ref<SceneObject>& o) { return !o || !o->isActiveInTree(); });
            m_out.emplace_back(t);
            // `spawned` has already gone up, hence the - 1: with three angles, target 4 logs angle
            // index 0, the one spot() used.
            Log::info("target " + Log::num(spawned) + " at " +
                      Log::num(angles.empty() ? 0.0f : angles[static_cast<size_t>(spawned - 1) % angles.size()]) + " deg");
            if (OnTargetSpawned.wanted()) OnTargetSpawned.raise(spawned, t->transform().path(), p);
        }
    }
    std::string pointer = "none";
    for (const Ref<SceneObject>& o : pointers)
        if (const SceneObject* s = o.get(); s && s->isActiveInTree()) {
            // The first active entry wins, so the order of `pointers` decides which name shows
            // when several are active.
            pointer = s->name();
            break;
        }
    m_panel.write(*this, text.get(),
                  "hits: " + Log::num(hits) + "  missed: " + Log::num(misses) + "\npointer: " + pointer +
                      "\nturn: swipe the touchpad\nshoot: the trigger");
}
