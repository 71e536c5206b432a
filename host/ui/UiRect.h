// UiRect: where a UI element sits inside its parent's rectangle (anchors, pivot, size).
//
// Anchors are fractions of the parent rectangle; `anchoredPosition` places the pivot
// relative to the anchors' reference point, and `sizeDelta` is the size beyond the
// anchors' span (the plain size when both anchors coincide). The layout pass computes
// `rect()` in canvas units every frame: screen canvases count pixels from the bottom
// left (after the canvas scale), world canvases count units around the canvas pivot.
// A layout group on the parent places its children itself.
#pragma once

#include "host/math/Math.h"
#include "host/scene/Scene.h"

class Canvas;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vec2 size() const { return {width, height}; }
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
};

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    // Stretches to fill the parent (anchors 0..1, no offsets).
    void stretch();
    const Rect& rect() const { return m_rect; }
    // The rectangle from the anchors inside `parent`.
    Rect computeRect(const Rect& parent) const;
    // Set by layout groups for the children they place.
    void setLayoutRect(const Rect& r) {
        m_rect = r;
        m_driven = true;
    }
    bool layoutDriven() const { return m_driven; }
    void clearLayoutDriven() { m_driven = false; }
    void setRect(const Rect& r) { m_rect = r; }
    // The nearest canvas at or above this element.
    Canvas* canvas() const;
    UiRect* parentRect() const;

    static void Describe(ComponentType<UiRect>& t);

private:
    Rect m_rect;
    bool m_driven = false;
};
