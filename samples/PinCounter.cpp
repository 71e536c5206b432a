/*
 * Scores bowling throws from the poses of the pins. Creation records where the pins and the ball
 * start, a fast enough release of the ball starts a timer, and the frame update marks fallen pins
 * until the timer runs out, then scores them and puts everything back. m_pinStarts and m_down are
 * matched to `pins` by index, so their order must agree.
 */
#include "samples/PinCounter.h"

#include <cmath>

#include "host/core/Log.h"
#include "host/physics/RigidBody.h"
#include "host/scene/SceneObject.h"
#include "host/time/Time.h"
#include "host/ui/Text.h"
#include "pointers/StandardGrabReceiver.h"

BS_COMPONENT(PinCounter)

namespace {
// Below this speed a release is a drop beside the rack, not a throw.
constexpr float kThrowSpeed = 0.5f;
} // namespace

void PinCounter::Describe(ComponentType<PinCounter>& t) {
    t.field("pins", &PinCounter::pins)
        .field("ball", &PinCounter::ball)
        .field("text", &PinCounter::text)
        .field("downDegrees", &PinCounter::downDegrees)
        .field("dropHeight", &PinCounter::dropHeight)
        .field("resetDelay", &PinCounter::resetDelay)
        .method("ResetPins", &PinCounter::ResetPins);
}

void PinCounter::onCreate() {
    m_pinStarts.clear();
    // An empty reference still gets a default pose, which keeps entry i of m_pinStarts the start
    // of pin i.
    for (const Ref<Transform>& p : pins)
        m_pinStarts.push_back(p ? Pose{p->position(), p->rotation()} : Pose{});
    if (Transform* b = ball.get()) m_ballStart = {b->position(), b->rotation()};
}

void PinCounter::onEnable() {
    // Repeated enabling subscribes once. The subscription is kept until onDestroy, so disabling
    // the component does not end it.
    if (m_subscribed) return;
    m_subscribed = true;
    StandardGrabReceiver::OnRelease.subscribe(this, &PinCounter::released);
}

void PinCounter::onDestroy() {
    if (!m_subscribed) return;
    m_subscribed = false;
    StandardGrabReceiver::OnRelease.unsubscribe(this, &PinCounter::released);
}

void PinCounter::released(const std::string& path, Vec3, Vec3 velocity) {
    Transform* b = ball.get();
    // The path check ignores releases of other objects. The negated comparison also turns away a
    // speed that is not a number, which a plain "less than" would let through.
    if (!b || path != b->path() || !(velocity.length() >= kThrowSpeed)) return;
    m_rolling = true;
    // A second throw before the reset starts the wait again, so the pins are scored `resetDelay`
    // seconds after the latest one.
    m_sinceThrow = 0;
}

bool PinCounter::isDown(const Transform& pin, Vec3 start) const {
    const float lean = math::angle(pin.up(), Vec3::up());
    // Both limits are strict. With the defaults, a pin that stood at y = 1 is down when it leans
    // more than 45 degrees or sinks below y = 0.7.
    return lean > downDegrees || pin.position().y < start.y - dropHeight;
}

void PinCounter::place(Transform& t, const Pose& p) {
    t.setPositionAndRotation(p.position, p.rotation);
    // Without this a body would carry the motion of its fall or roll on from the start pose.
    if (auto* body = t.object().getComponent<RigidBody>()) {
        body->setVelocity({});
        body->setAngularVelocity({});
    }
}

void PinCounter::ResetPins() {
    for (size_t i = 0; i < pins.size() && i < m_pinStarts.size(); ++i)
        if (Transform* p = pins[i].get()) place(*p, m_pinStarts[i]);
    if (Transform* b = ball.get()) place(*b, m_ballStart);
    // Ends a throw still under way without scoring it, since the timer runs only while this is
    // set. The throw count, last and best scores are kept.
    m_rolling = false;
    pinsDown = 0;
    m_down.assign(pins.size(), false);
}

void PinCounter::onFrame() {
    // A pin that went down stays down until the pins are stood up again, even if it
    // rocks back on its foot.
    m_down.resize(pins.size(), false);
    int down = 0;
    for (size_t i = 0; i < pins.size() && i < m_pinStarts.size(); ++i) {
        if (const Transform* p = pins[i].get(); p && !m_down[i] && isDown(*p, m_pinStarts[i].position))
            m_down[i] = true;
        if (m_down[i]) ++down;
    }
    const int total = static_cast<int>(pins.size());
    // pinsDown still holds the previous frame's count here, so it must be updated after this test.
    // Pins that fall in the same frame share one event: going from 2 to 5 raises it once, with 5.
    if (down > pinsDown) {
        Log::info("pins down: " + Log::num(down) + " of " + Log::num(total));
        if (OnPinsDown.wanted()) OnPinsDown.raise(down, total);
    }
    pinsDown = down;
    if (m_rolling) {
        m_sinceThrow += Time::delta();
        if (m_sinceThrow >= resetDelay) {
            ++throws;
            // The score has to be read before ResetPins sets pinsDown to zero.
            lastThrow = pinsDown;
            bestThrow = std::max(bestThrow, pinsDown);
            Log::info("throw " + Log::num(throws) + ": " + Log::num(lastThrow) + " pins");
            ResetPins();
        }
    }
    std::string body = "pins down: " + Log::num(pinsDown) + " of " + Log::num(total) + "\nthrows: " + Log::num(throws);
    if (lastThrow >= 0) body += "\nlast throw: " + Log::num(lastThrow) + "  best: " + Log::num(bestThrow);
    else body += m_rolling ? "\nrolling..." : "\ngrab the ball, swing and let go";
    m_panel.write(*this, text.get(), body);
}
