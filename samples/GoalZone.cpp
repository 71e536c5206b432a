/*
 * Times and counts the goals of a ball steered into a trigger volume. Each frame adds to a running
 * clock; when the ball enters, the clock's value becomes the goal's time, the clock restarts and
 * the zone moves to its next spot. The panel is rebuilt from the counters every frame, so the
 * entry handler leaves it alone.
 */
#include "samples/GoalZone.h"

#include <algorithm>
#include <cstdio>

#include "host/core/Log.h"
#include "host/physics/Collider.h"
#include "host/scene/SceneObject.h"
#include "host/time/Time.h"
#include "host/ui/Text.h"

BS_COMPONENT(GoalZone)

namespace {
std::string seconds1(float s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(s));
    return buf;
}
} // namespace

void GoalZone::Describe(ComponentType<GoalZone>& t) {
    t.field("ball", &GoalZone::ball).field("spots", &GoalZone::spots).field("text", &GoalZone::text);
}

void GoalZone::onVolumeEnter(Collider& other) {
    const Transform* b = ball.get();
    if (!b) return;
    // The ball's collider may sit on a child of the object that carries its body.
    const SceneObject* o = &other.object();
    // Accepts the ball's own object or a direct child of it; a collider two levels down does not
    // count.
    const bool isBall = o == &b->object() || (o->transform().parent() && &o->transform().parent()->object() == &b->object());
    if (!isBall) return;
    ++goals;
    lastSeconds = static_cast<float>(m_elapsed);
    // A negative best means no goal yet, so the first time is taken as it is; a plain minimum
    // would stay at -1. Times of 12, 9 and 15 give bests of 12, 9 and 9.
    bestSeconds = bestSeconds < 0 ? lastSeconds : std::min(bestSeconds, lastSeconds);
    m_elapsed = 0;
    Log::info("goal " + Log::num(goals) + " in " + seconds1(lastSeconds) + " s");
    // Raised before the move below, so listeners still find the zone where the goal was scored.
    if (OnGoalReached.wanted()) OnGoalReached.raise(transform().path(), goals, lastSeconds);
    if (!spots.empty()) {
        const Transform* next = spots[m_nextSpot % spots.size()].get();
        // With three spots the zone goes to 0, 1, 2, then 0 again. An empty reference uses up its
        // turn and leaves the zone where it is for one more goal.
        m_nextSpot = (m_nextSpot + 1) % spots.size();
        if (next) transform().setPosition(next->position());
    }
}

void GoalZone::onFrame() {
    m_elapsed += Time::delta();
    std::string body = "goals: " + Log::num(goals);
    if (lastSeconds >= 0) body += "\nlast: " + seconds1(lastSeconds) + " s  best: " + seconds1(bestSeconds) + " s";
    else body += "\nsteer the ball into the ring:\nthumb on the touchpad rolls it";
    m_panel.write(*this, text.get(), body);
}
