// The UI panel waveform: cell sizes from the panel's rectangle and its parent's layout
// group, names and row colours, lighting by column level (a ramp across columns), count
// changes at run time and counts that make no cells.
#include <gtest/gtest.h>

#include "host/render/Camera.h"
#include "host/ui/Canvas.h"
#include "host/ui/Image.h"
#include "host/ui/LayoutGroup.h"
#include "host/ui/UiSubsystem.h"
#include "tests/visuals/VisualsWorld.h"
#include "visuals/PanelWaveform.h"

using namespace visualstest;

namespace {
enum class Layout { None, Horizontal, Vertical, Grid };

struct PanelWorld : VisualsWorld {
    PanelWaveform* panel = nullptr;
    SceneObject* holder = nullptr;
    explicit PanelWorld(Layout layout = Layout::None, AudioData* rec = nullptr) : VisualsWorld(50, rec) {
        Camera::setOutputSize(1280, 720);
        engine.addSubsystem(std::make_unique<UiSubsystem>());
        SceneObject* c = object("Canvas");
        c->addComponent<Canvas>();
        holder = object("Holder", c);
        UiRect* hr = holder->addComponent<UiRect>();
        hr->anchorMin = hr->anchorMax = hr->pivot = {0, 0};
        hr->sizeDelta = {400, 200};
        if (layout == Layout::Horizontal) holder->addComponent<HorizontalLayoutGroup>()->childControlWidth = false;
        if (layout == Layout::Vertical) holder->addComponent<VerticalLayoutGroup>();
        if (layout == Layout::Grid) holder->addComponent<GridLayoutGroup>()->cellSize = {100, 50};
        SceneObject* p = object("Panel", holder);
        // Stretched over the holder; in a row or column its own size is its preferred size.
        bool linear = layout == Layout::Horizontal || layout == Layout::Vertical;
        p->addComponent<UiRect>()->sizeDelta = linear ? Vec2{400, 200} : Vec2{0, 0};
        panel = p->addComponent<PanelWaveform>();
        if (layout == Layout::Horizontal || layout == Layout::Vertical)
            for (int i = 0; i < 3; ++i) object("Sibling" + std::to_string(i), holder)->addComponent<UiRect>();
    }
    SceneObject* cell(int r, int c) {
        return panel->cellObjects().at(size_t(r) * size_t(panel->builtColumns()) + size_t(c)).get();
    }
    int lit(int column) {
        int n = 0;
        for (int r = 0; r < panel->builtRows(); ++r) n += cell(r, column)->isActive() ? 1 : 0;
        return n;
    }
};
} // namespace

TEST(PanelWaveformTest, CellSizesFollowThePanelAndItsParentsLayout) {
    struct Case { Layout layout; float w, h; };
    const Case cases[] = {
        {Layout::None, 40, 20},
        {Layout::Horizontal, 10, 20}, // one of 4 children in a row
        {Layout::Vertical, 40, 5},
        {Layout::Grid, 10, 5}, // the grid's cell, whatever the panel's own rectangle
    };
    for (const Case& c : cases) {
        PanelWorld w(c.layout);
        w.start();
        w.frames(2);
        EXPECT_FLOAT_EQ(w.panel->cellWidth(), c.w) << int(c.layout);
        EXPECT_FLOAT_EQ(w.panel->cellHeight(), c.h) << int(c.layout);
        ASSERT_EQ(w.panel->cellObjects().size(), 100u);
        UiRect* r = w.cell(3, 7)->getComponent<UiRect>();
        EXPECT_EQ(r->anchoredPosition, Vec2(c.w * 7, c.h * 3)) << int(c.layout);
        EXPECT_EQ(r->sizeDelta, Vec2(c.w, c.h)) << int(c.layout);
        EXPECT_EQ(r->pivot, Vec2(0, 0));
    }
}

TEST(PanelWaveformTest, NamesSpacingAndRowColours) {
    PanelWorld w;
    w.panel->spacingX = 2;
    w.panel->spacingY = 1;
    w.panel->bottomColor = {1, 0, 0, 1};
    w.panel->topColor = {0, 0, 1, 0};
    w.start();
    w.frames(2);
    EXPECT_EQ(w.cell(3, 7)->name(), "Image_3x7");
    EXPECT_EQ(w.cell(3, 7)->transform().parent(), &w.panel->transform());
    EXPECT_EQ(w.cell(0, 0)->getComponent<UiRect>()->sizeDelta, Vec2(36, 18));
    expectNear(w.cell(0, 4)->getComponent<UiImage>()->color, {1, 0, 0, 1}, 1e-5f, "bottom row");
    expectNear(w.cell(9, 4)->getComponent<UiImage>()->color, {0.1f, 0, 0.9f, 0.1f}, 1e-5f, "top row: 9 / 10");
    // The panel stretches over its parent.
    UiRect* own = w.panel->getComponent<UiRect>();
    EXPECT_EQ(own->anchorMin, Vec2(0, 0));
    EXPECT_EQ(own->anchorMax, Vec2(1, 1));
    EXPECT_EQ(own->anchoredPosition, Vec2(1, 1));
    // Only the current cells exist: the first frame's set went with the first rebuild.
    int images = 0;
    for (Transform* t : w.panel->transform().children()) images += t->object().isBeingDestroyed() ? 0 : 1;
    EXPECT_EQ(images, 100);
}

TEST(PanelWaveformTest, ColumnsLightUpToTheirOwnSignedLevel) {
    PanelWorld w;
    w.panel->sensitivity = 1;
    w.panel->lerpSpeed = 1e6f; // no smoothing lag
    // A ramp across the ten columns, alternating in sign: absolute values are drawn.
    std::vector<float> v = {0.0f, -0.1f, 0.2f, -0.35f, 0.4f, -0.55f, 0.6f, -0.75f, 0.8f, -1.0f};
    w.output(v);
    w.start();
    w.frames(3);
    const int want[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; // row 0 always lit; 0.35 lights rows 0-3
    for (int c = 0; c < 10; ++c) EXPECT_EQ(w.lit(c), want[c]) << "column " << c;
    EXPECT_TRUE(w.cell(3, 3)->isActive());
    EXPECT_FALSE(w.cell(4, 3)->isActive());
}

TEST(PanelWaveformTest, SpectrumReadsLiveAudioWaveformReadsTheRecording) {
    AudioData rec = recordedRamps();
    for (FrequencyRange range : {FrequencyRange::Decibal, FrequencyRange::Bass}) {
        PanelWorld w(Layout::None, &rec);
        w.panel->useAudioFile = true;
        w.panel->sensitivity = 1;
        w.panel->lerpSpeed = 1e6f;
        w.panel->frequencyRange = range;
        w.panel->numColumns = 2;
        w.level(0); // live waveform silent
        std::vector<float> spec(1024, 0.0f);
        spec[2] = 0.25f, spec[3] = 1.0f; // live Bass bins 2 and 3: 0.25 and 1 after normalising
        w.spectrum(spec);
        w.start();
        w.frames(3);
        if (range == FrequencyRange::Decibal) EXPECT_EQ(w.lit(0), 10) << "recorded waveform 0.9 lights 0..9";
        else EXPECT_EQ(w.lit(0), 3) << "live spectrum 0.25 lights rows 0..2, not the recorded band";
    }
}

TEST(PanelWaveformTest, CountChangesDrawWithTheBuiltCountsThenRebuild) {
    PanelWorld w;
    w.panel->numColumns = 4;
    w.panel->numRows = 2;
    w.level(0.3f);
    w.start();
    w.frames(2);
    ASSERT_EQ(w.panel->builtColumns(), 4);
    w.panel->numColumns = 12; // this step draws with 4 columns, then rebuilds
    w.panel->numRows = 5;
    w.frame();
    EXPECT_EQ(w.panel->builtColumns(), 12);
    EXPECT_EQ(w.panel->builtRows(), 5);
    EXPECT_EQ(w.panel->cellObjects().size(), 60u);
    w.frames(2);
    EXPECT_FLOAT_EQ(w.panel->cellWidth(), 400.0f / 12) << "new cells are sized for the new counts";
    w.panel->numColumns = 1;
    w.frames(2);
    EXPECT_EQ(w.panel->cellObjects().size(), 5u);
}

TEST(PanelWaveformTest, CountsThatMakeNoCellsAreRefusedOnce) {
    struct Case { int cols, rows; };
    const Case cases[] = {{0, 10}, {10, 0}, {-3, 10}, {10, -1}, {100000, 10}};
    for (const Case& c : cases) {
        PanelWorld w;
        w.panel->numColumns = c.cols;
        w.panel->numRows = c.rows;
        w.level(0.5f);
        w.start();
        w.frames(4);
        EXPECT_TRUE(w.panel->cellObjects().empty()) << c.cols << "x" << c.rows;
        EXPECT_EQ(w.log.count("PanelWaveform on \"Panel\": numColumns"), 1) << c.cols << "x" << c.rows;
    }
}
