// Layout groups place the children of their object: in a row, in a column or in a grid,
// with padding, spacing and an alignment for what is left over. A child's own size
// (its UiRect sizeDelta) is its preferred size unless the group controls child sizes.
#pragma once

#include "host/ui/Text.h" // TextAnchor
#include "host/ui/UiRect.h"

class LayoutGroup : public Component {
public:
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Places the active children of `self` inside `self->rect()`.
    virtual void arrange(UiRect& self) = 0;
    static std::vector<UiRect*> activeChildren(UiRect& self);

protected:
    template <class T> static void describePadding(ComponentType<T>& t) {
        t.field("paddingLeft", &T::paddingLeft)
            .field("paddingRight", &T::paddingRight)
            .field("paddingTop", &T::paddingTop)
            .field("paddingBottom", &T::paddingBottom)
            .field("childAlignment", &T::childAlignment);
    }
    Rect inner(const UiRect& self) const;
};

// A row (horizontal) or column (vertical) of children.
class LinearLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false;
    bool childForceExpandWidth = false, childForceExpandHeight = false;
    void arrange(UiRect& self) override;

protected:
    explicit LinearLayoutGroup(bool horizontal) : m_horizontal(horizontal) {}
    template <class T> static void describeLinear(ComponentType<T>& t) {
        describePadding(t);
        t.field("spacing", &T::spacing)
            .field("childControlWidth", &T::childControlWidth)
            .field("childControlHeight", &T::childControlHeight)
            .field("childForceExpandWidth", &T::childForceExpandWidth)
            .field("childForceExpandHeight", &T::childForceExpandHeight);
    }

private:
    bool m_horizontal;
};

class HorizontalLayoutGroup : public LinearLayoutGroup {
public:
    HorizontalLayoutGroup() : LinearLayoutGroup(true) {}
    static void Describe(ComponentType<HorizontalLayoutGroup>& t) { describeLinear(t); }
};

class VerticalLayoutGroup : public LinearLayoutGroup {
public:
    VerticalLayoutGroup() : LinearLayoutGroup(false) {}
    static void Describe(ComponentType<VerticalLayoutGroup>& t) { describeLinear(t); }
};

enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };
BS_ENUM_NAMES(GridConstraint, "Flexible", "FixedColumnCount", "FixedRowCount")

// Cells of one size, filled row by row from the upper left.
class GridLayoutGroup : public LayoutGroup {
public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;
    void arrange(UiRect& self) override;
    // Columns and rows the children take in `self` (for tests and authors).
    void gridShape(const UiRect& self, int childCount, int& columns, int& rows) const;
    static void Describe(ComponentType<GridLayoutGroup>& t);
};
