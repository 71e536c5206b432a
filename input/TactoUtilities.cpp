/*
 * Turns touch and stick values into swipe directions and movement vectors, and delivers pointer
 * hits to receivers. The vector helpers are plain arithmetic, and nothing here keeps state between
 * calls. notifyEvents gathers receivers into two snapshots, then walks the exit list before the
 * hit list, testing each reference again just before its call.
 */
#include "input/TactoUtilities.h"

#include <cmath>
#include <vector>

#include "host/physics/Physics.h"
#include "host/scene/SceneObject.h"
#include "pointers/StandardBaseReceiver.h"

using TC = TactoConstants;

float TactoUtilities::determineDistance(Vec2 original, Vec2 current) {
    return math::distance(original, current);
}

// Only direction is judged, not length: d = (0.3, -0.5) gives Down, and so does a touch that has
// not moved, because d.y > 0 fails.
TC::SWIPE_TYPE TactoUtilities::determineSwipeType(const InputTouch& t) {
    Vec2 d = t.currentTouchPosition - t.originalTouchPosition;
    if (std::fabs(d.x) <= std::fabs(d.y)) return d.y > 0 ? TC::SWIPE_TYPE::Up : TC::SWIPE_TYPE::Down;
    return d.x > 0 ? TC::SWIPE_TYPE::Right : TC::SWIPE_TYPE::Left;
}

static void addTo(Vec3& v, float amount, TC::AXIS axis) {
    switch (axis) {
    case TC::AXIS::XAxis: v.x += amount; break;
    case TC::AXIS::YAxis: v.y += amount; break;
    case TC::AXIS::ZAxis: v.z += amount; break;
    case TC::AXIS::NegativeXAxis: v.x -= amount; break;
    case TC::AXIS::NegativeYAxis: v.y -= amount; break;
    case TC::AXIS::NegativeZAxis: v.z -= amount; break;
    default: break;
    }
}

Vec3 TactoUtilities::getControllerVector3(float h, float v, TC::AXIS ha, TC::AXIS va) {
    Vec3 r;
    addTo(r, h, ha);
    addTo(r, v, va);
    return r;
}

namespace {
// The receivers of one object, taken before any of them is called. Objects rarely hold
// more than a few receivers, so the usual case allocates nothing.
class ReceiverSnapshot {
public:
    explicit ReceiverSnapshot(SceneObject* o) {
        if (!o || o->isBeingDestroyed()) return;
        for (const auto& c : o->components())
            if (auto* r = dynamic_cast<StandardBaseReceiver*>(c.get())) {
                // Ten receivers fill the eight inline slots and put two in m_more; each() reads
                // them in that order, which preserves component order.
                if (m_n < kInline) m_inline[m_n++] = r;
                else m_more.emplace_back(r);
            }
    }
    template <class F> void each(F f) const {
        for (int i = 0; i < m_n; ++i) call(m_inline[i], f);
        for (const auto& r : m_more) call(r, f);
    }

private:
    template <class F> static void call(const Ref<StandardBaseReceiver>& ref, F& f) {
        StandardBaseReceiver* r = ref.get();
        if (!r || r->isBeingDestroyed() || r->object().isBeingDestroyed()) return;
        f(*r);
    }
    static constexpr int kInline = 8;
    Ref<StandardBaseReceiver> m_inline[kInline];
    int m_n = 0;
    std::vector<Ref<StandardBaseReceiver>> m_more;
};
} // namespace

void TactoUtilities::notifyEvents(const RaycastHit& rayHit, Vec3 lastRayHit, SceneObject* lastHitObject,
                                  bool hover, bool hoverEnter, bool hoverExit, Transform& pointer) {
    // Both lists first: a HoverExit handler that changes the hit object's receivers must
    // not change who gets this event's Hover.
    ReceiverSnapshot exits(hoverExit ? lastHitObject : nullptr);
    ReceiverSnapshot hits((hover || hoverEnter) ? rayHit.object : nullptr);
    // A handler may destroy the pointer too, so it is fetched again before every call.
    Ref<Transform> p(&pointer);
    exits.each([&](StandardBaseReceiver& r) {
        if (Transform* t = p.get()) r.HoverExit(lastRayHit, *t);
    });
    const Vec3 point = rayHit.point;
    hits.each([&](StandardBaseReceiver& r) {
        if (hover)
            if (Transform* t = p.get()) r.Hover(point, *t);
        // Hover may have destroyed this receiver since call() tested it.
        if (hoverEnter && !r.isBeingDestroyed())
            if (Transform* t = p.get()) r.HoverEnter(point, *t);
    });
}
