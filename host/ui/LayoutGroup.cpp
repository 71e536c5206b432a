/*
 * Places the active UiRect children of an element in a row, a column or a grid. Both arrange
 * methods take the same path: collect the children, shrink the rectangle by the padding, work out
 * the size of the whole block, align it, then hand each child its rectangle through setLayoutRect.
 * Rectangles have their origin at the bottom left with y up, while children are placed from the
 * top down, so vertical positions are subtracted from the top edge.
 */
#include "host/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

BS_COMPONENT(HorizontalLayoutGroup)
BS_COMPONENT(VerticalLayoutGroup)
BS_COMPONENT(GridLayoutGroup)

std::vector<UiRect*> LayoutGroup::activeChildren(UiRect& self) {
    std::vector<UiRect*> v;
    for (Transform* c : self.transform().children())
        if (c->object().isActiveInTree())
            if (UiRect* r = c->object().getComponent<UiRect>()) v.push_back(r);
    return v;
}

Rect LayoutGroup::inner(const UiRect& self) const {
    const Rect& r = self.rect();
    // Padding larger than the rectangle gives a size of zero, not a negative one.
    return {r.x + paddingLeft, r.y + paddingBottom, std::max(0.0f, r.width - paddingLeft - paddingRight),
            std::max(0.0f, r.height - paddingTop - paddingBottom)};
}

namespace {
// Offset of a block of `used` inside `avail` for an alignment column (0 left, 1 centre,
// 2 right) or row (0 top, 1 middle, 2 bottom).
float alignOffset(int a, float avail, float used) {
    // A block too large for its room gets no offset, so it starts at the left or top and runs over
    // the opposite side.
    float rest = std::max(0.0f, avail - used);
    return a == 0 ? 0 : a == 1 ? rest * 0.5f : rest;
}
} // namespace

// One routine serves rows and columns: main is the axis the children follow, cross the other one,
// and m_horizontal picks which width or height settings apply to each.
void LinearLayoutGroup::arrange(UiRect& self) {
    auto kids = activeChildren(self);
    if (kids.empty()) return;
    Rect in = inner(self);
    // The alignment value counts row by row through a grid of three by three: 5 gives column 2 and
    // row 1, right and middle.
    int col = static_cast<int>(childAlignment) % 3, row = static_cast<int>(childAlignment) / 3;
    float mainAvail = m_horizontal ? in.width : in.height;
    float crossAvail = m_horizontal ? in.height : in.width;
    bool controlMain = m_horizontal ? childControlWidth : childControlHeight;
    bool controlCross = m_horizontal ? childControlHeight : childControlWidth;
    bool expandMain = m_horizontal ? childForceExpandWidth : childForceExpandHeight;
    bool expandCross = m_horizontal ? childForceExpandHeight : childForceExpandWidth;
    float n = static_cast<float>(kids.size());
    float spacingTotal = spacing * (n - 1);
    std::vector<float> sizes;
    float preferredTotal = 0;
    for (UiRect* k : kids) {
        float s = m_horizontal ? k->sizeDelta.x : k->sizeDelta.y;
        sizes.push_back(std::max(0.0f, s));
        preferredTotal += sizes.back();
    }
    if (expandMain) {
        // Spare room shared equally; controlled sizes grow with it, others keep their size
        // and get the room as gaps.
        float spare = std::max(0.0f, mainAvail - spacingTotal - preferredTotal) / n;
        if (controlMain)
            for (float& s : sizes) s += spare;
    }
    float used = spacingTotal;
    for (float s : sizes) used += s;
    // Children that keep their size get the share as a gap, half of it before the first: in the
    // same example they start at 25, 135 and 245.
    float extraGap = (expandMain && !controlMain) ? std::max(0.0f, mainAvail - used) / n : 0;
    // Alignment along the main axis counts only without expansion, as expansion already hands out
    // the spare room.
    float pos = (expandMain ? 0 : alignOffset(m_horizontal ? col : row, mainAvail, used)) + extraGap * 0.5f;
    for (size_t i = 0; i < kids.size(); ++i) {
        UiRect* k = kids[i];
        float cross = m_horizontal ? k->sizeDelta.y : k->sizeDelta.x;
        // Control with expansion fills the cross axis, control alone only caps the child's size,
        // and without control the child may stick out.
        if (controlCross && expandCross) cross = crossAvail;
        else if (controlCross) cross = std::min(cross, crossAvail);
        float crossOff = alignOffset(m_horizontal ? row : col, crossAvail, cross);
        Rect r;
        // With a height of 100, an offset of 10 and a cross size of 30, y is 60 above the inner
        // bottom, which leaves the 10 at the top.
        if (m_horizontal) r = {in.x + pos, in.y + in.height - crossOff - cross, sizes[i], cross};
        else r = {in.x + crossOff, in.y + in.height - pos - sizes[i], cross, sizes[i]};
        k->setLayoutRect(r);
        pos += sizes[i] + spacing + extraGap;
    }
}

void GridLayoutGroup::Describe(ComponentType<GridLayoutGroup>& t) {
    describePadding(t);
    t.field("cellSize", &GridLayoutGroup::cellSize)
        .field("spacing", &GridLayoutGroup::spacing)
        .field("constraint", &GridLayoutGroup::constraint)
        .field("constraintCount", &GridLayoutGroup::constraintCount);
}

void GridLayoutGroup::gridShape(const UiRect& self, int count, int& cols, int& rows) const {
    Rect in = inner(self);
    // At least 1, because the count is used as a divisor below.
    int k = std::max(1, constraintCount);
    if (count <= 0) {
        cols = rows = 0;
        return;
    }
    if (constraint == GridConstraint::FixedColumnCount) {
        // Capped at the child count so that alignment sees the columns really used: 3 children
        // with a limit of 4 make 3 columns and 1 row. The row count rounds up, so 10 children make
        // 3 rows.
        cols = std::min(k, count);
        rows = (count + k - 1) / k;
    } else if (constraint == GridConstraint::FixedRowCount) {
        rows = std::min(k, count);
        cols = (count + k - 1) / k;
    } else {
        float step = cellSize.x + spacing.x;
        // The last cell needs no gap after it, so one spacing is added to the width: 320 with
        // cells of 100 and spacing 10 gives 330 / 110, exactly 3 columns. A step of zero or less
        // falls back to one column.
        cols = step > 0 ? std::max(1, static_cast<int>(std::floor((in.width + spacing.x) / step))) : 1;
        cols = std::min(cols, count);
        rows = (count + cols - 1) / cols;
    }
}

void GridLayoutGroup::arrange(UiRect& self) {
    auto kids = activeChildren(self);
    int cols, rows;
    gridShape(self, static_cast<int>(kids.size()), cols, rows);
    // No active children; leaving here also keeps the divisions below away from zero.
    if (cols == 0) return;
    Rect in = inner(self);
    int col = static_cast<int>(childAlignment) % 3, row = static_cast<int>(childAlignment) / 3;
    float usedW = cols * cellSize.x + (cols - 1) * spacing.x;
    float usedH = rows * cellSize.y + (rows - 1) * spacing.y;
    float x0 = in.x + alignOffset(col, in.width, usedW);
    float top = in.y + in.height - alignOffset(row, in.height, usedH);
    for (size_t i = 0; i < kids.size(); ++i) {
        int c, r;
        // A fixed row count fills column by column: with 2 rows, child 3 lands in column 1, row 1.
        // The other modes fill row by row.
        if (constraint == GridConstraint::FixedRowCount) {
            c = static_cast<int>(i) / rows;
            r = static_cast<int>(i) % rows;
        } else {
            c = static_cast<int>(i) % cols;
            r = static_cast<int>(i) / cols;
        }
        // The y is the cell's bottom edge: with top 200, cell height 50 and spacing 10, row 1
        // starts at 200 - 100 - 10 = 90.
        kids[i]->setLayoutRect({x0 + c * (cellSize.x + spacing.x), top - (r + 1) * cellSize.y - r * spacing.y,
                                cellSize.x, cellSize.y});
    }
}
