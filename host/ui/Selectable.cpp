/*
 * Keeps a list of the enabled selectables and uses it to find neighbours for directional
 * navigation. Pointer events set hover and press flags, while the selection itself lives in the
 * event system; the frame hook turns both into a tint on the graphic. Button builds on these
 * handlers and runs its action lists after the base state has been updated.
 */
#include "host/ui/Selectable.h"

#include <cmath>

#include "host/ui/Graphic.h"

BS_COMPONENT(Button)

namespace {
std::vector<Selectable*>& liveList() {
    static std::vector<Selectable*> v;
    return v;
}
} // namespace

const std::vector<Selectable*>& Selectable::all() { return liveList(); }
void Selectable::onEnable() { liveList().push_back(this); }
void Selectable::onDisable() {
    std::erase(liveList(), this);
    // No exit or release event may reach a disabled element, so the flags are cleared here;
    // otherwise it could come back looking hovered or pressed.
    m_hovered = m_pressed = false;
}

bool Selectable::isSelected() const {
    EventSystem* es = EventSystem::current();
    return es && es->selected() == &object();
}

uint32_t Selectable::handledEvents() const {
    return UiPointerEnter | UiPointerExit | UiPointerDown | UiPointerUp | UiMove | UiSelect | UiDeselect;
}

void Selectable::onPointerEnter(PointerEventData&) { m_hovered = true; }
void Selectable::onPointerExit(PointerEventData&) { m_hovered = false; }
void Selectable::onPointerDown(PointerEventData&) {
    if (!interactable) return;
    m_pressed = true;
    if (EventSystem* es = EventSystem::current()) es->setSelected(&object());
}
// Clears the flag even when not interactable, so an element switched off during a press does not
// stay pressed.
void Selectable::onPointerUp(PointerEventData&) { m_pressed = false; }

Selectable* Selectable::firstInteractable(const Scene& scene) {
    // The list spans scenes, hence the scene test; among matches the one enabled earliest wins.
    for (Selectable* s : liveList())
        if (&s->scene() == &scene && s->interactable) return s;
    return nullptr;
}

Selectable* Selectable::findSelectable(MoveDirection dir) const {
    // A deflection inside a module's dead zone comes with no direction.
    if (navigation == NavigationMode::None || dir == MoveDirection::None) return nullptr;
    if (navigation == NavigationMode::Explicit) {
        const Ref<SceneObject>& r = dir == MoveDirection::Up     ? selectOnUp
                                    : dir == MoveDirection::Down ? selectOnDown
                                    : dir == MoveDirection::Left ? selectOnLeft
                                                                 : selectOnRight;
        // An explicit target is returned as named, without the interactable and navigation tests
        // of the automatic search; an unset one gives nullptr.
        SceneObject* o = r.get();
        return o ? o->getComponent<Selectable>() : nullptr;
    }
    Vec2 d = dir == MoveDirection::Up ? Vec2{0, 1} : dir == MoveDirection::Down ? Vec2{0, -1}
             : dir == MoveDirection::Left ? Vec2{-1, 0} : Vec2{1, 0};
    UiRect* mine = getComponent<UiRect>();
    if (!mine) return nullptr;
    // The edge of this element in the move direction, then the nearest candidate ahead,
    // favouring ones straight ahead (score: alignment over squared distance).
    Vec2 c = mine->rect().center();
    Vec2 from{c.x + d.x * mine->rect().width * 0.5f, c.y + d.y * mine->rect().height * 0.5f};
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : liveList()) {
        if (s == this || !s->interactable || &s->scene() != &scene() || s->navigation == NavigationMode::None) continue;
        UiRect* r = s->getComponent<UiRect>();
        if (!r) continue;
        Vec2 to = r->rect().center() - from;
        float ahead = math::dot(d, to);
        // Candidates level with or behind the edge are dropped, so a move never goes backwards.
        if (ahead <= 0) continue;
        // A centre 100 straight ahead scores 100 / 10000 = 0.01, while one 50 ahead and 100 to the
        // side scores 50 / 12500 = 0.004, so the first wins. The floor keeps the divisor away from
        // zero, and on equal scores the earlier enabled element stays.
        float score = ahead / std::max(to.lengthSquared(), 1e-6f);
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best;
}

void Selectable::onMove(AxisEventData& a) {
    if (Selectable* next = findSelectable(a.moveDir))
        if (EventSystem* es = EventSystem::current()) es->setSelected(&next->object());
}

void Selectable::onFrame() {
    Graphic* g = targetGraphic.get();
    if (!g) g = getComponent<Graphic>();
    if (!g) return;
    // The first state that holds decides: disabled hides pressed, pressed hides hovered, and
    // hovered hides selected.
    g->tint = !interactable ? disabledColor
              : m_pressed   ? pressedColor
              : m_hovered   ? highlightedColor
              : isSelected() ? selectedColor
                             : normalColor;
}

void Button::Describe(ComponentType<Button>& t) {
    describeSelectable(t);
    t.field("onClick", &Button::onClick).field("onPress", &Button::onPress).field("onRelease", &Button::onRelease);
}

uint32_t Button::handledEvents() const { return Selectable::handledEvents() | UiPointerClick | UiSubmit; }

void Button::onPointerDown(PointerEventData& p) {
    Selectable::onPointerDown(p);
    if (interactable) onPress.invoke();
}
void Button::onPointerUp(PointerEventData& p) {
    // Read before the base handler clears it, so onRelease runs only for a press that began on
    // this button.
    bool was = m_pressed;
    Selectable::onPointerUp(p);
    if (interactable && was) onRelease.invoke();
}
void Button::onPointerClick(PointerEventData& p) {
    // Only pointer button 0 clicks; onSubmit() reaches the same list without a pointer.
    if (interactable && p.button == 0) onClick.invoke();
}
void Button::onSubmit() {
    if (interactable) onClick.invoke();
}
