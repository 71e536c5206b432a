/*
 * Shows the controller's live state and the latest hub events as text, a touch dot and a turning
 * arrow. Two paths meet in the state record: hub handlers, subscribed while the component is
 * enabled, append to a short event list, and each frame gather() reads the headset and the pointer
 * afresh and copies that list in. The frame hook then formats the record and updates whichever of
 * the display objects are set.
 */
#include "samples/ControllerDiagnostics.h"

#include <cmath>
#include <cstdio>

#include "host/input/Headset.h"
#include "host/scene/SceneObject.h"
#include "host/ui/Text.h"
#include "host/ui/UiRect.h"
#include "input/TactoHelper.h"
#include "pointers/StandardComboPointer.h"
#include "pointers/TactoModule.h"
#include "samples/SamplePanel.h"

BS_COMPONENT(ControllerDiagnostics)

namespace {
std::string fmt2(float a, float b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f, %.2f", static_cast<double>(a), static_cast<double>(b));
    return buf;
}
// The format must take exactly three floating-point values, since the compiler cannot check it
// against the arguments here. Text beyond 95 characters is cut off.
std::string fmt3(Vec3 v, const char* format) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
    return buf;
}
// Euler angles in (-180, 180], so a small tilt to the left reads as negative.
float signedDegrees(float d) {
    // fmod leaves a value strictly between -360 and 360, so a single correction is enough: 350
    // becomes -10, and -180 becomes 180.
    d = std::fmod(d, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}
template <class E> const char* nameOf(E e) { return EnumNames<E>::info().nameOf(static_cast<int>(e)); }
} // namespace

// Works from its argument alone, with no access to the scene or the headset. The result has at
// least one line, and the first is the controller header; onFrame relies on both when it takes
// lines.front().
std::vector<std::string> diagnosticsLines(const DiagnosticsState& s) {
    std::vector<std::string> out;
    if (!s.controller) {
        out.push_back("no controller");
    } else {
        out.push_back("controller: " + s.device);
        out.push_back("touch: " + (s.touching ? fmt2(s.touch.x, s.touch.y) : std::string("none")));
        std::string b;
        if (s.trigger) b += " trigger";
        if (s.touchClick) b += " touchpad";
        if (s.back) b += " back";
        // Each name brings its own leading space, so trigger and back together read "buttons:
        // trigger back".
        out.push_back("buttons:" + (b.empty() ? std::string(" none") : b));
        Vec3 e{signedDegrees(s.euler.x), signedDegrees(s.euler.y), signedDegrees(s.euler.z)};
        out.push_back(fmt3(e, "orientation: %.1f %.1f %.1f deg"));
        out.push_back(fmt3(s.angularVelocity, "angular velocity: %.2f %.2f %.2f rad/s"));
    }
    // The pointer and the events are listed with or without a controller.
    if (s.pointer.empty()) out.push_back("pointer: none");
    else out.push_back("pointer: " + s.pointer + " on " + (s.hit.empty() ? std::string("nothing") : s.hit));
    if (!s.events.empty()) {
        out.push_back("events:");
        for (const std::string& e : s.events) out.push_back("  " + e);
    }
    return out;
}

void ControllerDiagnostics::note(const char* event, const std::string& detail) {
    // Newest goes last and the oldest are dropped from the front. The limit is raised to zero
    // before the cast, because a negative eventLines would turn into a huge size_t and the list
    // would grow without bound; at zero or below, nothing is kept.
    m_events.push_back(std::string(event) + (detail.empty() ? "" : " " + detail));
    while (m_events.size() > static_cast<size_t>(std::max(eventLines, 0))) m_events.pop_front();
}

void ControllerDiagnostics::onEnable() {
    if (m_subscribed) return;
    m_subscribed = true;
    // Gestures and edges only: the per-frame events (held touch or click, sticks, motion)
    // show as the live state above the list instead of flooding it.
    // Touch edges show where the thumb is, gestures their kind, swipes their direction.
    enum class Shows { Position, Gesture, Swipe };
    auto touch = [this](Event<InputTouch&>& e, Shows shows) {
        // The inner function outlives this helper call, so it copies shows, while e refers to the
        // hub's own event object and stays valid. Being a lambda, it cannot be named again later,
        // which is why onDisable removes handlers by their owner, this.
        e.subscribe(this, std::function<void(InputTouch&)>([this, &e, shows](InputTouch& t) {
            if (shows == Shows::Position) note(e.name(), "at " + fmt2(t.currentTouchPosition.x, t.currentTouchPosition.y));
            else note(e.name(), shows == Shows::Swipe ? nameOf(t.swipeType) : nameOf(t.touchType));
        }));
    };
    touch(TactoHelper::On_TouchStart, Shows::Position);
    touch(TactoHelper::On_TouchEnd, Shows::Position);
    touch(TactoHelper::On_QuickTouchEnd, Shows::Gesture);
    touch(TactoHelper::On_LongTouchStart, Shows::Gesture);
    touch(TactoHelper::On_LongTouchEnd, Shows::Gesture);
    touch(TactoHelper::On_DoubleTouchEnd, Shows::Gesture);
    touch(TactoHelper::On_SwipeDetected, Shows::Swipe);
    auto click = [this](Event<ButtonClick&>& e) {
        e.subscribe(this, std::function<void(ButtonClick&)>([this, &e](ButtonClick& b) {
            note(e.name(), nameOf(b.button));
        }));
    };
    click(TactoHelper::On_ClickStart);
    click(TactoHelper::On_ClickEnd);
    click(TactoHelper::On_QuickClickEnd);
    click(TactoHelper::On_LongClickStart);
    click(TactoHelper::On_LongClickEnd);
    click(TactoHelper::On_DoubleClickEnd);
}

void ControllerDiagnostics::onDisable() {
    if (!m_subscribed) return;
    m_subscribed = false;
    // These two lists must match the subscriptions in onEnable. An event added there but not here
    // would keep a handler that still calls into this component after it is disabled. The noted
    // events themselves are kept.
    for (auto* e : {&TactoHelper::On_TouchStart, &TactoHelper::On_TouchEnd, &TactoHelper::On_QuickTouchEnd,
                    &TactoHelper::On_LongTouchStart, &TactoHelper::On_LongTouchEnd, &TactoHelper::On_DoubleTouchEnd,
                    &TactoHelper::On_SwipeDetected})
        e->unsubscribe(this);
    for (auto* e : {&TactoHelper::On_ClickStart, &TactoHelper::On_ClickEnd, &TactoHelper::On_QuickClickEnd,
                    &TactoHelper::On_LongClickStart, &TactoHelper::On_LongClickEnd, &TactoHelper::On_DoubleClickEnd})
        e->unsubscribe(this);
}

void ControllerDiagnostics::gather() {
    // Starts from a fresh record each frame, so a pointer or hit from the previous frame cannot
    // linger when there is none now.
    DiagnosticsState s;
    s.device = controllerDeviceName(Headset::activeController());
    // A controller counts only when a headset is present and the device has a name; an empty name
    // reads as no controller.
    s.controller = Headset::present() && !s.device.empty();
    s.touching = Headset::touchpadTouched();
    s.touch = Headset::touchpadPosition();
    s.trigger = Headset::trigger();
    s.touchClick = Headset::touchpadClicked();
    s.back = Headset::back();
    // The headset's own record: the hub derives its motion record only while something
    // listens to its motion event, and the read-out must not depend on that.
    Quat q = Headset::orientation();
    s.angularVelocity = Headset::angularVelocity();
    s.euler = math::toEuler(q);
    if (StandardComboPointer* p = pointer.get()) {
        s.pointer = p->currentDevice == TactoConstants::TOUCH_DEVICE::MotionController ? "laser" : "gaze";
        SceneObject* hit = nullptr;
        // The UI element under the pointer is named first; the pointer's own last hit is used only
        // when the module is unset or over nothing.
        if (TactoModule* ui = uiModule.get()) hit = ui->eventData().pointerEnter.get();
        if (!hit) hit = pointercore::liveLastHit(p->lastHitObject);
        if (hit) s.hit = hit->transform().path();
    }
    s.events.assign(m_events.begin(), m_events.end());
    state = std::move(s);
}

void ControllerDiagnostics::onFrame() {
    gather();
    const std::vector<std::string> lines = diagnosticsLines(state);
    // Raised on a change of header, not every frame. The new header is stored even when nobody
    // listens, so a late listener first hears of the next change.
    if (lines.front() != m_header) {
        m_header = lines.front();
        if (OnReadoutHeader.wanted()) OnReadoutHeader.raise(transform().path(), m_header);
    }
    if (Text* t = text.get()) {
        std::string joined;
        for (const std::string& l : lines) {
            if (!joined.empty()) joined += '\n';
            joined += l;
        }
        t->text = std::move(joined);
    }
    if (SceneObject* dot = padDot.get()) {
        // The dot is moved only while shown. With a padRadius of 40, a touch at (0.5, -1) puts it
        // at (20, -40).
        bool show = state.controller && state.touching;
        if (dot->isActive() != show) dot->setActive(show);
        if (auto* r = dot->getComponent<UiRect>(); r && show)
            r->anchoredPosition = {state.touch.x * padRadius, state.touch.y * padRadius};
    }
    if (SceneObject* a = arrow.get()) {
        if (a->isActive() != state.controller) a->setActive(state.controller);
        // Remembers the arrow's scale before the first stretch, with all zeros meaning not read
        // yet. Reading the current scale each frame instead would multiply one stretch onto the
        // last.
        if (m_arrowScale.x == 0 && m_arrowScale.y == 0 && m_arrowScale.z == 0) m_arrowScale = a->transform().localScale();
        if (state.controller) {
            a->transform().setLocalRotation(math::euler(state.euler));
            // Only the arrow's z length follows the turning speed: at 2 rad/s with a stretch of
            // 0.5 per radian it is twice the remembered length, and at rest it returns to it.
            float speed = math::length(state.angularVelocity);
            a->transform().setLocalScale({m_arrowScale.x, m_arrowScale.y,
                                          m_arrowScale.z * (1 + arrowStretchPerRadian * speed)});
        }
    }
}

void ControllerDiagnostics::Describe(ComponentType<ControllerDiagnostics>& t) {
    t.field("text", &ControllerDiagnostics::text);
    t.field("padDot", &ControllerDiagnostics::padDot);
    t.field("padRadius", &ControllerDiagnostics::padRadius);
    t.field("arrow", &ControllerDiagnostics::arrow);
    t.field("arrowStretchPerRadian", &ControllerDiagnostics::arrowStretchPerRadian);
    t.field("pointer", &ControllerDiagnostics::pointer);
    t.field("uiModule", &ControllerDiagnostics::uiModule);
    t.field("eventLines", &ControllerDiagnostics::eventLines);
}
