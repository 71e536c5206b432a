/*
 * Turns pointer state and key presses into UI events. MouseInputModule::process samples the mouse
 * into a pointer record that lives across frames, casts it into the scene and passes the hits to
 * processPointer, which sends enter and exit, press, drag, release and scroll events in that
 * order. Moves, submit and cancel go to the event system's selected element instead of the one
 * under the pointer. The pointer record carries the press and drag targets from the press frame to
 * the release frame.
 */
#include "host/ui/InputModule.h"

#include <algorithm>
#include <cmath>

#include "host/input/Input.h"
#include "host/time/Time.h"
#include "host/ui/ModalDialog.h"
#include "host/ui/Selectable.h"

BS_COMPONENT(MouseInputModule)

namespace {
// The object followed by its ancestors, innermost first; a null object gives an empty chain.
std::vector<Ref<SceneObject>> chainOf(SceneObject* o) {
    std::vector<Ref<SceneObject>> v;
    for (; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) v.emplace_back(o);
    return v;
}
bool contains(const std::vector<Ref<SceneObject>>& v, SceneObject* o) {
    for (auto& r : v)
        if (r.get() == o) return true;
    return false;
}
} // namespace

// Compares the old and new ancestor chains so that shared parents get no event: going from one
// child of a panel to another exits the first and enters the second, while the panel stays
// entered. Exits run from the inside out, enters from the outside in.
void BaseInputModule::handleEnterExit(PointerEventData& p, SceneObject* newEnter) {
    // A destroyed target does not count as unchanged, so its surviving ancestors can still get
    // their exit events.
    if (p.pointerEnter.get() == newEnter && !p.pointerEnter.wasDestroyed()) return;
    auto next = chainOf(newEnter);
    auto old = p.hovered;
    for (auto& r : old)
        if (SceneObject* o = r.get(); o && !contains(next, o)) UiEvents::execute(o, UiPointerExit, &p);
    for (auto it = next.rbegin(); it != next.rend(); ++it)
        if (SceneObject* o = it->get(); o && !contains(old, o)) UiEvents::execute(o, UiPointerEnter, &p);
    // Stored after the events, so handlers still see the previous hover state in the record.
    p.hovered = std::move(next);
    p.pointerEnter = newEnter;
}

void BaseInputModule::processPointer(EventSystem& es, PointerEventData& p, const std::vector<UiHit>& hits,
                                     bool pressed, bool held, bool released) {
    SceneObject* over = hits.empty() ? nullptr : hits.front().object.get();
    p.currentHit = hits.empty() ? UiHit{} : hits.front();
    // Hover is frozen during a drag; the call at the end of the release block catches up with
    // where the pointer ended.
    if (!p.dragging) handleEnterExit(p, over);

    if (pressed) {
        p.pressPosition = p.position;
        p.pressHit = p.currentHit;
        p.eligibleForClick = true;
        p.dragging = false;
        SceneObject* h = UiEvents::bubble(over, UiPointerDown, &p);
        // When no element takes the press, the one that would take the click is remembered, so
        // that release can still match it.
        if (!h) h = UiEvents::handlerOf(over, UiPointerClick);
        // Pressing anything but the selected element takes the selection away; the pressed
        // selectable selects itself in its down handler.
        if (!h || h != es.selected()) {
            if (!UiEvents::handlerOf(over, UiSelect)) es.setSelected(nullptr);
        }
        double now = Time::unscaledNow();
        p.clickCount = (h && h == p.pointerPress.get() && now - p.clickTime < 0.3) ? p.clickCount + 1 : 1;
        p.clickTime = now;
        p.pointerPress = h;
        // Looked up separately from the press, so the drag target may be another element, such as
        // an ancestor of the pressed one.
        p.pointerDrag = UiEvents::handlerOf(over, UiDrag);
    }

    if (held && !pressed) processDrag(es, p);

    if (released) {
        // Up goes to the pressed element wherever the pointer is now, while a click also needs the
        // pointer to be over the same handler. The targets are cleared only after up, click and
        // end drag have been sent, since these events read them.
        if (SceneObject* press = p.pointerPress.get()) UiEvents::execute(press, UiPointerUp, &p);
        SceneObject* clickHandler = UiEvents::handlerOf(over, UiPointerClick);
        if (p.eligibleForClick && clickHandler && clickHandler == p.pointerPress.get())
            UiEvents::execute(clickHandler, UiPointerClick, &p);
        if (p.dragging && p.pointerDrag) UiEvents::execute(p.pointerDrag.get(), UiEndDrag, &p);
        p.pointerPress = nullptr;
        p.pointerDrag = nullptr;
        p.dragging = false;
        p.eligibleForClick = false;
        handleEnterExit(p, over);
    }

    if (p.scrollDelta.x != 0 || p.scrollDelta.y != 0) UiEvents::bubble(over, UiScroll, &p);
}

void BaseInputModule::processDrag(EventSystem& es, PointerEventData& p) {
    if (!p.pointerDrag) return;
    // Measured from the press position, not per frame, so slow movement adds up. With a threshold
    // of 10, an offset of (6, 8) has length 10 and starts the drag.
    if (!p.dragging && (p.position - p.pressPosition).length() >= static_cast<float>(es.pixelDragThreshold)) {
        UiEvents::execute(p.pointerDrag.get(), UiBeginDrag, &p);
        p.dragging = true;
        // Dragging a different element than the pressed one cancels the click; an element that
        // took both stays eligible.
        if (p.pointerPress.get() != p.pointerDrag.get()) p.eligibleForClick = false;
    }
    if (p.dragging && (p.delta.x != 0 || p.delta.y != 0)) UiEvents::execute(p.pointerDrag.get(), UiDrag, &p);
}

void BaseInputModule::sendMove(EventSystem& es, Vec2 move) {
    if (move.lengthSquared() < 1e-6f) return;
    AxisEventData a;
    a.moveVector = move;
    // The larger component picks the direction and a tie goes to the vertical one, so (1, 1) moves
    // up.
    if (std::fabs(move.x) > std::fabs(move.y)) a.moveDir = move.x > 0 ? MoveDirection::Right : MoveDirection::Left;
    else a.moveDir = move.y > 0 ? MoveDirection::Up : MoveDirection::Down;
    SceneObject* sel = es.selected();
    if (!sel) {
        // Nothing selected yet: the first move picks the first selectable.
        if (es.firstSelected) es.setSelected(es.firstSelected.get());
        else if (Selectable* s = Selectable::firstInteractable(scene())) es.setSelected(&s->object());
        return;
    }
    UiEvents::execute(sel, UiMove, nullptr, &a);
}

void BaseInputModule::sendSubmit(EventSystem& es) {
    if (SceneObject* s = es.selected()) UiEvents::execute(s, UiSubmit, nullptr);
}

void BaseInputModule::sendCancel(EventSystem& es) {
    if (SceneObject* s = es.selected()) UiEvents::execute(s, UiCancel, nullptr);
}

void MouseInputModule::Describe(ComponentType<MouseInputModule>& t) {
    t.field("repeatDelay", &MouseInputModule::repeatDelay).field("repeatRate", &MouseInputModule::repeatRate);
}

bool MouseInputModule::shouldActivate() const {
    // Alone on its event system it is current by default; beside other modules it takes
    // over only when used.
    if (Input::mouseDelta().lengthSquared() > 0 || Input::mouseScroll().lengthSquared() > 0) return true;
    // The release frame counts as use as well, so this module can still be current when the up
    // event is due.
    for (int b = 0; b < 3; ++b)
        if (Input::getMouseButton(b) || Input::getMouseButtonUp(b)) return true;
    for (Key k : {Key::LeftArrow, Key::RightArrow, Key::UpArrow, Key::DownArrow, Key::Return, Key::Space, Key::Escape})
        if (Input::getKey(k) || Input::getKeyUp(k)) return true;
    return false;
}

void MouseInputModule::process(EventSystem& es) {
    PointerEventData& p = m_pointer;
    Vec2 pos = Input::mousePosition();
    // Must be taken before the stored position is overwritten.
    p.delta = pos - p.position;
    p.position = pos;
    p.scrollDelta = Input::mouseScroll();
    p.button = 0;
    auto hits = UiRaycast::fromScreen(scene(), pos);
    processPointer(es, p, hits, Input::getMouseButtonDown(0), Input::getMouseButton(0), Input::getMouseButtonUp(0));

    // An open dialog takes the keys for itself (its own selection, Escape closes it).
    if (ModalDialog::anyOpen()) return;
    Vec2 move{0, 0};
    if (Input::getKey(Key::LeftArrow)) move.x -= 1;
    if (Input::getKey(Key::RightArrow)) move.x += 1;
    if (Input::getKey(Key::UpArrow)) move.y += 1;
    if (Input::getKey(Key::DownArrow)) move.y -= 1;
    double now = Time::unscaledNow();
    if (move.lengthSquared() > 0) {
        // A changed direction moves at once and arms the longer delay. With the default settings,
        // a key held from time 10 moves at 10, at about 10.5 and then about every 0.1 seconds.
        bool fresh = !(m_lastMove == move);
        if (fresh || now >= m_nextMove) {
            sendMove(es, move);
            m_nextMove = now + (fresh ? repeatDelay : repeatRate);
        }
    }
    // Stored even when zero, so releasing a key and pressing it again counts as fresh.
    m_lastMove = move;
    if (Input::getKeyDown(Key::Return) || Input::getKeyDown(Key::Space)) sendSubmit(es);
    if (Input::getKeyDown(Key::Escape)) sendCancel(es);
}
