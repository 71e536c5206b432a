/*
 * Shows the audio as a grid of image cells, where each column lights up from the bottom to its
 * level. Creation prepares the rect and the gradient, and the first frame builds the cells. Each
 * physics step draws with the counts the grid was built with, then rebuilds it if the requested
 * counts changed or else refits the cells to the panel's size. Cells are stored row by row, and
 * drawing and refitting both rely on that order.
 */
#include "visuals/PanelWaveform.h"

#include <cmath>

#include "host/time/Time.h"
#include "host/ui/Image.h"
#include "host/ui/LayoutGroup.h"
#include "host/ui/UiRect.h"

BS_COMPONENT(PanelWaveform)

void PanelWaveform::Describe(ComponentType<PanelWaveform>& t) {
    t.inherit<BandReactive>()
        .field("sprite", &PanelWaveform::sprite)
        .field("numColumns", &PanelWaveform::numColumns)
        .atMost(4096)
        .field("numRows", &PanelWaveform::numRows)
        .atMost(4096)
        .field("spacingX", &PanelWaveform::spacingX)
        .field("spacingY", &PanelWaveform::spacingY)
        .field("bottomColor", &PanelWaveform::bottomColor)
        .field("topColor", &PanelWaveform::topColor)
        .field("lerpSpeed", &PanelWaveform::lerpSpeed)
        .method("Reset", &PanelWaveform::Reset);
}

bool PanelWaveform::shapeValid() {
    // Both limits apply: 4096 by 16 gives exactly 65536 cells and passes, while 4096 by 17 is
    // refused.
    if (numColumns > 0 && numRows > 0 && numColumns <= 4096 && numRows <= 4096 &&
        int64_t(numColumns) * numRows <= 65536)
        return true;
    if (m_once.first(this, 2))
        Log::error("PanelWaveform on \"" + name() + "\": numColumns " + std::to_string(numColumns) + " and numRows " +
                   std::to_string(numRows) + " must be at least 1 (and at most 65536 cells); no cells are made");
    return false;
}

void PanelWaveform::onCreate() {
    UiRect* r = getComponent<UiRect>();
    if (!r) r = addComponent<UiRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->anchoredPosition = {1, 1};
    // Made before any grid exists, as CreateImages takes its row colours from it; Reset reuses it.
    colorGradient = GetColorGradient(bottomColor, topColor);
    samples.assign(size_t(shapeValid() ? numColumns : 0), 0.0f);
}

void PanelWaveform::onFirstFrame() {
    buildGrid();
}

// The grid of the current settings; none when they are out of range.
void PanelWaveform::buildGrid() {
    if (!shapeValid()) return;
    // The counts come first, since slotSize divides by them; the slot size must then be known
    // before CreateImages places the cells.
    m_cols = numColumns;
    m_rows = numRows;
    samples.assign(size_t(m_cols), 0.0f);
    SetWidthAndHeight();
    CreateImages();
}

// The space for one cell. A 400 by 200 panel with 8 columns and 4 rows gives 50 by 50; under a
// vertical layout with two children the height is halved to 25. A grid layout on the parent
// replaces that result with its own cell size divided by the counts.
Vec2 PanelWaveform::slotSize() const {
    if (m_cols <= 0 || m_rows <= 0) return {0, 0};
    UiRect* own = getComponent<UiRect>();
    Rect rect = own ? own->rect() : Rect{};
    Vec2 slot{rect.width / static_cast<float>(m_cols), rect.height / static_cast<float>(m_rows)};
    Transform* parent = transform().parent();
    if (!parent) return slot;
    SceneObject& p = parent->object();
    float kids = static_cast<float>(std::max(1, parent->childCount()));
    if (p.getComponent<VerticalLayoutGroup>()) slot.y /= kids;
    if (p.getComponent<HorizontalLayoutGroup>()) slot.x /= kids;
    if (GridLayoutGroup* g = p.getComponent<GridLayoutGroup>())
        slot = {g->cellSize.x / static_cast<float>(m_cols), g->cellSize.y / static_cast<float>(m_rows)};
    return slot;
}

void PanelWaveform::SetWidthAndHeight() {
    Vec2 slot = slotSize();
    widthPerImage = slot.x;
    heightPerImage = slot.y;
}

void PanelWaveform::placeCell(SceneObject& o, int r, int c) const {
    UiRect* rr = o.getComponent<UiRect>();
    if (!rr) return;
    // Spacing is taken off both sides, so a slot 50 wide with a spacing of 2 leaves a cell of 46;
    // the max stops a large spacing from giving a negative size.
    rr->sizeDelta = {std::max(0.0f, widthPerImage - 2.0f * static_cast<float>(spacingX)),
                     std::max(0.0f, heightPerImage - 2.0f * static_cast<float>(spacingY))};
    rr->anchoredPosition = {widthPerImage * static_cast<float>(c), heightPerImage * static_cast<float>(r)};
}

void PanelWaveform::CreateImages() {
    // This only drops the references. Reset therefore destroys the old cells before it builds
    // again.
    cells.clear();
    if (m_cols <= 0 || m_rows <= 0) return;
    cells.reserve(size_t(m_cols) * size_t(m_rows));
    Vec3 pos = transform().position();
    Quat rot = transform().rotation();
    for (int r = 0; r < m_rows; ++r) {
        // Four rows take their colours at 0, 0.25, 0.5 and 0.75 of the gradient.
        Color c = colorGradient.evaluate(static_cast<float>(r) / static_cast<float>(m_rows));
        for (int col = 0; col < m_cols; ++col) {
            SceneObject* o = scene().createObject("Image_" + std::to_string(r) + "x" + std::to_string(col), pos, rot);
            o->transform().setParent(&transform(), true);
            o->transform().setLocalScale({1, 1, 1});
            UiRect* rr = o->addComponent<UiRect>();
            // Pivot and anchors sit in the lower left corner, so placeCell can use column and row
            // times the slot size as the position.
            rr->pivot = {0, 0};
            rr->anchorMin = rr->anchorMax = {0, 0};
            placeCell(*o, r, col);
            UiImage* img = o->addComponent<UiImage>();
            if (sprite) img->texture = sprite->texture;
            img->raycastTarget = false;
            img->color = c;
            cells.emplace_back(o);
        }
    }
}

void PanelWaveform::DrawWaveform() {
    if (m_cols <= 0) return;
    AudioSampler* s = reachSampler();
    if (!s) return;
    // Spectrum values always come from the live audio; only the waveform reads a recording.
    std::vector<float> values = bins(*s, m_cols, true, visuals::SpectrumSource::Live);
    // The smoothing works on the signed values; the absolute value is taken afterwards, for the
    // level only.
    float f = Time::delta() * lerpSpeed;
    for (int c = 0; c < m_cols; ++c)
        samples[size_t(c)] = visuals::finite(math::lerp(samples[size_t(c)], values[size_t(c)], f));
    float gain = sensitivity * s->globalSensitivity;
    for (int c = 0; c < m_cols; ++c) {
        float lvl = gain * std::fabs(samples[size_t(c)]);
        for (int r = 0; r < m_rows; ++r) {
            SceneObject* o = cells[size_t(r) * size_t(m_cols) + size_t(c)].get();
            if (!o) continue;
            // With 4 rows a level of 0.6 lights rows 0, 1 and 2, whose thresholds are 0, 0.25 and
            // 0.5. Row 0 stays lit at a level of 0.
            bool on = lvl >= static_cast<float>(r) / static_cast<float>(m_rows);
            if (o->isActive() != on) o->setActive(on);
        }
    }
}

void PanelWaveform::DestroyCells() {
    for (auto& c : cells)
        if (SceneObject* o = c.get()) scene().destroy(o);
    cells.clear();
}

void PanelWaveform::Reset() {
    DestroyCells();
    // Zeroed before the rebuild, because buildGrid returns early on refused settings: DrawWaveform
    // then stops at once and relayout finds an unchanged slot of 0 by 0.
    m_cols = m_rows = 0;
    samples.clear();
    widthPerImage = heightPerImage = 0;
    buildGrid();
}

void PanelWaveform::onPhysicsStep() {
    DrawWaveform();
    if (numColumns != lastCol || numRows != lastRow) Reset();
    else relayout();
    // Remembered even when the settings were refused, so the same values do not cause a Reset on
    // every step.
    lastCol = numColumns;
    lastRow = numRows;
}

void PanelWaveform::relayout() {
    // The layout pass sizes the panel after the first frame's hooks, and a parent layout
    // may change later (a resized screen, a sibling added): the cells follow their slot.
    Vec2 slot = slotSize();
    // An unchanged layout repeats the same arithmetic and gives equal floats, so the cells are
    // touched only after a real change.
    if (slot.x == widthPerImage && slot.y == heightPerImage) return;
    widthPerImage = slot.x;
    heightPerImage = slot.y;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (SceneObject* o = cells[size_t(r) * size_t(m_cols) + size_t(c)].get()) placeCell(*o, r, c);
}
