/*
 * Joins two independent inputs, pointer hover calls and hub button gestures, into action lists
 * that fire once per frame. Gesture handlers filter by button, copy the button record and raise
 * flags; Hover stores the hit point. The frame hook fires the lists that match the flags if a
 * hover and a gesture were both latched, then wipes everything. Handlers are subscribed at the
 * first enabling and removed on destruction.
 */
#include "pointers/StandardPointerClickReceiver.h"

#include "input/TactoHelper.h"

using TC = TactoConstants;
using TH = TactoHelper;

BS_COMPONENT(StandardPointerClickReceiver)

void StandardPointerClickReceiver::Describe(ComponentType<StandardPointerClickReceiver>& t) {
    t.field("buttonCondition", &StandardPointerClickReceiver::buttonCondition)
        .field("onHoverClick", &StandardPointerClickReceiver::onHoverClick)
        .field("onHoverClickStart", &StandardPointerClickReceiver::onHoverClickStart)
        .field("onHoverClickEnd", &StandardPointerClickReceiver::onHoverClickEnd)
        .field("onHoverQuickClickEnd", &StandardPointerClickReceiver::onHoverQuickClickEnd)
        .field("onHoverDoubleClickEnd", &StandardPointerClickReceiver::onHoverDoubleClickEnd)
        .field("onHoverLongClick", &StandardPointerClickReceiver::onHoverLongClick)
        .field("onHoverLongClickStart", &StandardPointerClickReceiver::onHoverLongClickStart)
        .field("onHoverLongClickEnd", &StandardPointerClickReceiver::onHoverLongClickEnd);
}

// Subscribing and unsubscribing share one list of event and handler pairs, so the two cannot drift
// apart when a gesture is added.
void StandardPointerClickReceiver::subscribeAll(bool on) {
    using R = StandardPointerClickReceiver;
    auto one = [&](Event<ButtonClick&>& e, void (R::*fn)(ButtonClick&)) {
        if (on) e.subscribe(this, fn);
        else e.unsubscribe(this, fn);
    };
    one(TH::On_ClickEnd, &R::clickEndMethod);
    one(TH::On_Click, &R::clickMethod);
    one(TH::On_ClickStart, &R::clickStartMethod);
    one(TH::On_LongClick, &R::longClickMethod);
    one(TH::On_LongClickEnd, &R::longClickEndMethod);
    one(TH::On_LongClickStart, &R::longClickStartMethod);
    one(TH::On_DoubleClickEnd, &R::doubleClickEndMethod);
    one(TH::On_QuickClickEnd, &R::quickClickEndMethod);
}

void StandardPointerClickReceiver::onEnable() {
    // Once: re-enabling must not subscribe the handlers a second time (each gesture
    // would then latch twice, which is harmless for flags but doubles the hub's work).
    if (m_subscribed) return;
    subscribeAll(true);
    m_subscribed = true;
}

void StandardPointerClickReceiver::onDestroy() {
    if (m_subscribed) subscribeAll(false);
    m_subscribed = false;
}

bool StandardPointerClickReceiver::matches(const ButtonClick& b) const {
    // The two sides are different enum types compared by number, so a button must have the same
    // value in both for its gestures to pass.
    return static_cast<int>(b.button) == static_cast<int>(buttonCondition);
}

void StandardPointerClickReceiver::latch(const ButtonClick& b) {
    // A copy: the lists fire later, in this component's frame hook, and must not reach
    // into a hub that may have gone since.
    m_button = b;
    // Either null or pointing at m_button, so it also tells onFrame whether a gesture was latched.
    // When several gestures arrive before the frame hook, the last record wins and goes to every
    // list that fires.
    currentButton = &m_button;
}

void StandardPointerClickReceiver::clickStartMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    clickStart = true;
    // Raised here as well because onFrame reaches the start list only while clicking is set,
    // whether or not On_Click has come yet.
    clicking = true;
}
void StandardPointerClickReceiver::clickMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    clicking = true;
}
void StandardPointerClickReceiver::clickEndMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    clicking = false;
    clickEnd = true;
}
void StandardPointerClickReceiver::longClickStartMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    // Leaves clicking alone: the long click lists for start and hold also need a click latched in
    // the same frame.
    longClicking = true;
    longClickStart = true;
}
void StandardPointerClickReceiver::longClickMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    longClicking = true;
}
void StandardPointerClickReceiver::longClickEndMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    longClicking = false;
    longClickEnd = true;
}
void StandardPointerClickReceiver::quickClickEndMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    // Lowers clicking like a plain click end does, since onFrame looks at the end lists only when
    // it is false.
    clicking = false;
    quickClickEnd = true;
}
void StandardPointerClickReceiver::doubleClickEndMethod(ButtonClick& b) {
    if (!matches(b)) return;
    latch(b);
    clicking = false;
    doubleClickEnd = true;
}

void StandardPointerClickReceiver::Hover(Vec3 hitPosition, Transform&) {
    isHovering = true;
    currentPosition = hitPosition;
}

void StandardPointerClickReceiver::HoverExit(Vec3 hitPosition, Transform&) {
    // An exit that follows a hover before the frame hook cancels it, so gestures latched in that
    // frame fire nothing.
    isHovering = false;
    currentPosition = hitPosition;
}

void StandardPointerClickReceiver::onFrame() {
    // A hover with no gesture has no button record to pass; nothing fires then anyway
    // (every list below needs a latched gesture, and each gesture sets the record).
    if (isHovering && currentButton) {
        ButtonClick& b = *currentButton;
        const Vec3 p = currentPosition;
        // The final state of clicking picks the branch. If a press and its release both arrive
        // before this hook, clickStart and clickEnd are true but clicking is false, so
        // onHoverClickEnd fires and onHoverClickStart does not.
        if (clicking) {
            onHoverClick.invoke(p, b);
            if (clickStart) onHoverClickStart.invoke(p, b);
            if (longClickStart) onHoverLongClickStart.invoke(p, b);
            if (longClicking) onHoverLongClick.invoke(p, b);
        } else {
            if (clickEnd) onHoverClickEnd.invoke(p, b);
            if (longClickEnd) onHoverLongClickEnd.invoke(p, b);
            if (quickClickEnd) onHoverQuickClickEnd.invoke(p, b);
            if (doubleClickEnd) onHoverDoubleClickEnd.invoke(p, b);
        }
    }
    // Runs even when nothing fired, so a gesture made off the object cannot fire at a later hover.
    clear();
}

void StandardPointerClickReceiver::clear() {
    // The held states are dropped too, so a long hold keeps firing only while the hub raises
    // On_Click and On_LongClick again between frames.
    isHovering = clickStart = clicking = clickEnd = false;
    longClicking = longClickStart = longClickEnd = quickClickEnd = doubleClickEnd = false;
    currentButton = nullptr;
    currentPosition = TC::NOT_VALID;
}
