/*
 * Resolves an element's anchors, pivot and offsets against a parent rectangle, and finds the
 * canvas and parent element it belongs to.
 */
#include "host/ui/UiRect.h"

#include "host/ui/Canvas.h"

BS_COMPONENT(UiRect)

void UiRect::Describe(ComponentType<UiRect>& t) {
    t.field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("pivot", &UiRect::pivot)
        .field("anchoredPosition", &UiRect::anchoredPosition)
        .field("sizeDelta", &UiRect::sizeDelta);
}

void UiRect::stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

// In a 200 x 100 parent at the origin, the default values put both anchors at (100, 50), so the
// size is just sizeDelta and the result is {50, 0, 100, 100}.
Rect UiRect::computeRect(const Rect& p) const {
    Vec2 aMin{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
    Vec2 aMax{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
    Vec2 size = (aMax - aMin) + sizeDelta;
    Vec2 ref{math::lerpUnclamped(aMin.x, aMax.x, pivot.x), math::lerpUnclamped(aMin.y, aMax.y, pivot.y)};
    Vec2 pivotPos = ref + anchoredPosition;
    return {pivotPos.x - pivot.x * size.x, pivotPos.y - pivot.y * size.y, size.x, size.y};
}

Canvas* UiRect::canvas() const { return getComponentInParent<Canvas>(); }

// Looks one level up only: a parent object without a UiRect gives null, even if a higher ancestor
// has one.
UiRect* UiRect::parentRect() const {
    Transform* p = transform().parent();
    return p ? p->object().getComponent<UiRect>() : nullptr;
}
