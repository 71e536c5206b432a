// Rect layout from anchors and pivots, and the three layout groups.
#include "UiTestWorld.h"
#include "host/ui/LayoutGroup.h"

// The size is the anchor span times the parent size, plus the size delta; the pivot then sits at
// its place in the anchor span, moved by the position. Top right: x = 1000 - 10 - 100 = 890 and y
// = 500 - 10 - 50 = 440. Stretched: the width is 1000 - 20 = 980, centred at 500, so x = 10.
TEST(UiRectLayout, AnchorsPivotsAndStretch) {
    struct Case {
        Vec2 aMin, aMax, pivot, pos, size;
        Rect want;
    };
    const Rect parent{0, 0, 1000, 500};
    const Case cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {450, 225, 100, 50}},   // centred
        {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},                     // bottom left
        {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {890, 440, 100, 50}},                 // top right
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {10, 20, 980, 460}},               // stretched, inset
        {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 60}, {0, 440, 1000, 60}},                     // top bar
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {100, 50}, {500, 200, 100, 50}},         // pivot upper left
    };
    for (const Case& c : cases) {
        // Needs neither scene nor canvas, because the parent rect is passed in.
        UiRect r;
        r.anchorMin = c.aMin;
        r.anchorMax = c.aMax;
        r.pivot = c.pivot;
        r.anchoredPosition = c.pos;
        r.sizeDelta = c.size;
        Rect got = r.computeRect(parent);
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.width, c.want.width);
        EXPECT_FLOAT_EQ(got.height, c.want.height);
    }
}

// The 1280 by 720 output is 640 by 360 canvas units. The panel fills that less 40 in each
// direction, so 20 is left on every side. The child's lower right corner sits on the panel's, at
// (620, 20), so it starts at x = 620 - 50 = 570, and the scale of 2 turns that into output x 1140.
TEST(UiRectLayout, NestedRectsFollowTheCanvasAndReferenceResolution) {
    UiWorld w;
    w.canvas->referenceResolution = {640, 360}; // output is twice that: scale 2
    SceneObject* panel = w.element("Panel", nullptr, {0, 0}, {1, 1}, {0, 0}, {-40, -40});
    SceneObject* child = w.element("Child", &panel->transform(), {1, 0}, {1, 0}, {0, 0}, {50, 50});
    child->getComponent<UiRect>()->pivot = {1, 0};
    w.frame();
    EXPECT_FLOAT_EQ(w.canvas->scaleFactor(), 2.0f);
    EXPECT_EQ(UiWorld::rectOf(panel), (Rect{20, 20, 600, 320}));
    EXPECT_EQ(UiWorld::rectOf(child), (Rect{570, 20, 50, 50}));
    EXPECT_EQ(w.canvas->toOutput({570, 20}), Vec3(1140, 40, 0));
}

TEST(UiRectLayout, OnlyLiveCanvasesAreLaidOutAndACanvasComesBackWhenEnabled) {
    UiWorld w;
    SceneObject* el = w.element("Box", nullptr, {0, 0}, {0, 0}, {10, 10}, {30, 20});
    el->getComponent<UiRect>()->pivot = {0, 0};
    w.frame();
    EXPECT_EQ(UiWorld::rectOf(el), (Rect{10, 10, 30, 20}));
    // A second canvas made at run time is found at once; a disabled one is left alone.
    SceneObject* c2 = w.scene->createObject("Canvas 2");
    c2->addComponent<Canvas>();
    SceneObject* el2 = w.element("Box 2", &c2->transform(), {1, 1}, {1, 1}, {-5, -5}, {10, 10});
    el2->getComponent<UiRect>()->pivot = {0, 0};
    w.frame();
    // The anchor is the top right corner, so x = 1280 - 5 and y = 720 - 5. The box reaches past
    // the canvas edge and is not cut to it.
    EXPECT_EQ(UiWorld::rectOf(el2), (Rect{1275, 715, 10, 10}));
    EXPECT_EQ(Canvas::liveIn(*w.scene).size(), 2u);
    w.canvas->setEnabled(false);
    // Changed while the canvas is disabled: the old rect must stay until a frame runs with the
    // canvas enabled again.
    el->getComponent<UiRect>()->anchoredPosition = {50, 50};
    w.frame();
    EXPECT_EQ(UiWorld::rectOf(el), (Rect{10, 10, 30, 20})) << "a disabled canvas is not laid out";
    EXPECT_EQ(Canvas::liveIn(*w.scene).size(), 1u);
    w.canvas->setEnabled(true);
    w.frame();
    EXPECT_EQ(UiWorld::rectOf(el), (Rect{50, 50, 30, 20}));
    // Deactivating the object takes its canvas off the live list as disabling the component does,
    // and no frame is needed for it.
    c2->setActive(false);
    EXPECT_EQ(Canvas::liveIn(*w.scene).size(), 1u);
}

// The y axis points up and children hang from the row's top edge at 100. A gets y = 100 - 5 - 30 =
// 65 and B gets y = 100 - 5 - 40 = 55, so their tops line up although their heights differ.
TEST(LayoutGroups, HorizontalWithPaddingAndSpacing) {
    UiWorld w;
    SceneObject* row = w.element("Row", nullptr, {0, 0}, {0, 0}, {0, 0}, {400, 100}, false);
    // Puts the row's lower left corner at the canvas origin, so the expected rects can be read as
    // offsets inside the row.
    row->getComponent<UiRect>()->pivot = {0, 0};
    auto* g = row->addComponent<HorizontalLayoutGroup>();
    g->paddingLeft = 10;
    g->paddingTop = 5;
    g->spacing = 20;
    SceneObject* a = w.element("A", &row->transform(), {}, {}, {}, {50, 30});
    SceneObject* b = w.element("B", &row->transform(), {}, {}, {}, {70, 40});
    SceneObject* hidden = w.element("Hidden", &row->transform(), {}, {}, {}, {70, 40});
    hidden->setActive(false);
    w.frame();
    EXPECT_EQ(UiWorld::rectOf(a), (Rect{10, 65, 50, 30}));  // upper left, below the top padding
    EXPECT_EQ(UiWorld::rectOf(b), (Rect{80, 55, 70, 40}));  // after 50 + 20 spacing
}

// Each child's own width of 10 is replaced by 200 - 5 - 5 = 190, while heights stay as given.
// Stacking goes down from 300: A starts at 300 - 40 = 260 and B at 260 - 10 - 60 = 190.
TEST(LayoutGroups, VerticalControlsAndExpandsChildWidth) {
    UiWorld w;
    SceneObject* col = w.element("Col", nullptr, {0, 0}, {0, 0}, {0, 0}, {200, 300}, false);
    col->getComponent<UiRect>()->pivot = {0, 0};
    auto* g = col->addComponent<VerticalLayoutGroup>();
    g->spacing = 10;
    g->paddingLeft = g->paddingRight = 5;
    g->childControlWidth = true;
    g->childForceExpandWidth = true;
    SceneObject* a = w.element("A", &col->transform(), {}, {}, {}, {10, 40});
    SceneObject* b = w.element("B", &col->transform(), {}, {}, {}, {10, 60});
    w.frame();
    EXPECT_EQ(UiWorld::rectOf(a), (Rect{5, 260, 190, 40}));
    EXPECT_EQ(UiWorld::rectOf(b), (Rect{5, 190, 190, 60}));
}

// Cells fill a row from the left, then the next row down, and take their size from cellSize
// instead of the children's 1 by 1. Cell 4 is the second in the second row: x = 100 + 10 = 110 and
// y = 300 - 50 - 5 - 50 = 195.
TEST(LayoutGroups, GridShapesAndCellPlacement) {
    UiWorld w;
    SceneObject* grid = w.element("Grid", nullptr, {0, 0}, {0, 0}, {0, 0}, {350, 300}, false);
    grid->getComponent<UiRect>()->pivot = {0, 0};
    auto* g = grid->addComponent<GridLayoutGroup>();
    g->cellSize = {100, 50};
    g->spacing = {10, 5};
    std::vector<SceneObject*> cells;
    for (int i = 0; i < 7; ++i) cells.push_back(w.element("Cell", &grid->transform(), {}, {}, {}, {1, 1}));
    w.frame();
    int cols, rows;
    // Fills cols and rows by reference. Seven cells in three columns need a third, partly filled
    // row.
    g->gridShape(*grid->getComponent<UiRect>(), 7, cols, rows);
    EXPECT_EQ(cols, 3); // (350 + 10) / 110
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(UiWorld::rectOf(cells[0]), (Rect{0, 250, 100, 50}));
    EXPECT_EQ(UiWorld::rectOf(cells[4]), (Rect{110, 195, 100, 50}));
    // With two columns, cell 3 takes the place that cell 4 had with three, so the same rect is
    // expected.
    g->constraint = GridConstraint::FixedColumnCount;
    g->constraintCount = 2;
    w.frame();
    EXPECT_EQ(UiWorld::rectOf(cells[3]), (Rect{110, 195, 100, 50}));
}
