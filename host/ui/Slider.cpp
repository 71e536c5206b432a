/*
 * Turns pointer positions and move events into a value within a range, and shows that value as
 * anchors on child rects or as a bar drawn directly. Input goes through setValue(), which clamps,
 * drops unchanged values and then notifies. Pointer input and drawing work with the normalized 0
 * to 1 value, flipped for the reversed directions.
 */
#include "host/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "host/ui/Canvas.h"
#include "host/ui/Graphic.h"

void Slider::Describe(ComponentType<Slider>& t) {
    describeSelectable(t);
    t.field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::value)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("backgroundColor", &Slider::backgroundColor)
        .field("fillColor", &Slider::fillColor)
        .field("onValueChanged", &Slider::onValueChanged)
        .method("setValue", &Slider::setValue)
        .method("setNormalizedValue", &Slider::setNormalizedValue);
}
BS_COMPONENT(Slider)

float Slider::clampToRange(float v) const {
    // An author may give the range upside down; the bar still runs between the two ends.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // Rounding comes before clamping so the result cannot leave the range: with 0 to 2.5, an input
    // of 2.7 rounds to 3 and is then held at 2.5.
    if (wholeNumbers) v = std::round(v);
    return std::clamp(v, lo, hi);
}

void Slider::onCreate() {
    // The field may have been filled without setValue(), so it is repaired here, and no listener
    // is told. NaN needs its own test because clamping lets it through.
    if (std::isnan(value)) value = minValue;
    value = clampToRange(value);
}

void Slider::setValue(float v) {
    if (std::isnan(v)) return;
    float nv = clampToRange(v);
    // Unchanged values stop here, so pushing against an end of the range or dragging within one
    // whole step notifies nobody.
    if (nv == value) return;
    value = nv;
    // The path is built only when someone wants the event.
    if (OnValueSet.wanted()) OnValueSet.raise(transform().path(), value);
    onValueChanged.invoke(value);
}

float Slider::normalizedValue() const {
    if (maxValue == minValue || !std::isfinite(value)) return 0.0f;
    // This also works for an upside-down range: from 10 to 0, a value of 2.5 gives -7.5 / -10 =
    // 0.75. The clamp covers direct writes to the field.
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float t) {
    if (std::isnan(t)) return;
    setValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::updateVisuals() {
    float t = normalizedValue();
    // At t = 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed, so it grows from the
    // opposite end.
    float lo = reversed() ? 1 - t : 0, hi = reversed() ? 1 : t;
    if (UiRect* f = fillRect.get()) {
        if (horizontal()) f->anchorMin = {lo, 0}, f->anchorMax = {hi, 1};
        else f->anchorMin = {0, lo}, f->anchorMax = {1, hi};
    }
    if (UiRect* h = handleRect.get()) {
        float at = reversed() ? 1 - t : t;
        if (horizontal()) h->anchorMin = {at, 0}, h->anchorMax = {at, 1};
        else h->anchorMin = {0, at}, h->anchorMax = {1, at};
    }
}

void Slider::populateDefault(UiDrawList& out, const Canvas& canvas) const {
    const UiRect* r = getComponent<UiRect>();
    if (!r) return;
    const Rect& rc = r->rect();
    Color tint = !interactable ? disabledColor : m_pressed ? pressedColor : m_hovered ? highlightedColor : normalColor;
    addCanvasQuad(out, canvas, rc.min(), rc.max(), {0, 0}, {1, 1}, backgroundColor * tint, nullptr);
    float t = normalizedValue();
    if (t <= 0) return;
    Vec2 mn = rc.min(), mx = rc.max();
    if (horizontal()) {
        float w = rc.width * t;
        // For a width of 200 and t = 0.25, the fill is the left 50 units, or the right 50 when
        // reversed.
        if (reversed()) mn.x = mx.x - w;
        else mx.x = mn.x + w;
    } else {
        float h = rc.height * t;
        if (reversed()) mn.y = mx.y - h;
        else mx.y = mn.y + h;
    }
    addCanvasQuad(out, canvas, mn, mx, {0, 0}, {1, 1}, fillColor * tint, nullptr);
}

uint32_t Slider::handledEvents() const { return Selectable::handledEvents() | UiDrag | UiBeginDrag; }

void Slider::setFromPointer(const PointerEventData& p) {
    const UiRect* r = getComponent<UiRect>();
    Canvas* c = r ? r->canvas() : nullptr;
    if (!r || !c) return;
    Vec2 cp;
    // A hit on this slider's own canvas gives the point directly. Without one, a screen canvas can
    // still convert the pointer position, so a drag may leave the bar; a world-space canvas
    // cannot, and the value stays.
    if (p.currentHit.canvas.get() == c) cp = p.currentHit.canvasPoint;
    else if (!c->isWorldSpace()) cp = c->fromScreen(p.position);
    else return;
    const Rect& rc = r->rect();
    // An empty rect gives 0 instead of dividing by zero. Points beyond the bar fall outside 0 to 1
    // and are clamped in setNormalizedValue().
    float t = horizontal() ? (rc.width > 0 ? (cp.x - rc.x) / rc.width : 0)
                           : (rc.height > 0 ? (cp.y - rc.y) / rc.height : 0);
    setNormalizedValue(reversed() ? 1 - t : t);
}

void Slider::onPointerDown(PointerEventData& p) {
    Selectable::onPointerDown(p);
    if (interactable) setFromPointer(p);
}

void Slider::onDrag(PointerEventData& p) {
    if (interactable) setFromPointer(p);
}

void Slider::onMove(AxisEventData& a) {
    bool along = horizontal() ? (a.moveDir == MoveDirection::Left || a.moveDir == MoveDirection::Right)
                              : (a.moveDir == MoveDirection::Up || a.moveDir == MoveDirection::Down);
    // Moves across the bar, or on a disabled slider, go on to navigation, so the selection can
    // still leave it.
    if (!along || !interactable) {
        Selectable::onMove(a);
        return;
    }
    bool up = a.moveDir == MoveDirection::Right || a.moveDir == MoveDirection::Up;
    if (reversed()) up = !up;
    // Without whole numbers a step is a tenth of the range, 0.1 for 0 to 1; setValue() clamps a
    // step past either end.
    float step = wholeNumbers ? 1.0f : (maxValue - minValue) * 0.1f;
    setValue(value + (up ? step : -step));
}
