/*
 * Builds a grid of sprite cells along an arc and switches them on and off with the smoothed bins
 * of one band. CreateImages makes the cells and records the built shape; PositionAndScale and
 * DrawWaveform then index the grids by that shape, not by the live settings. onPhysicsStep draws
 * first, then compares the settings with those of the step before and rebuilds or lays out again
 * as needed. The cell colours come from a gradient made on the first frame, which later rebuilds
 * reuse.
 */
#include "visuals/ArcWaveform.h"

#include <algorithm>
#include <cmath>

#include "host/time/Time.h"

BS_COMPONENT(ArcWaveform)

void ArcWaveform::Describe(ComponentType<ArcWaveform>& t) {
    t.inherit<BandReactive>()
        .field("sprite", &ArcWaveform::sprite)
        .field("material", &ArcWaveform::material)
        .field("angle", &ArcWaveform::angle)
        .field("radius", &ArcWaveform::radius)
        .field("height", &ArcWaveform::height)
        .field("numColumns", &ArcWaveform::numColumns)
        .atMost(ArcWaveform::kMaxCells)
        .field("numRows", &ArcWaveform::numRows)
        .atMost(ArcWaveform::kMaxCells)
        .field("spacingX", &ArcWaveform::spacingX)
        .field("spacingY", &ArcWaveform::spacingY)
        .field("bottomColor", &ArcWaveform::bottomColor)
        .field("topColor", &ArcWaveform::topColor)
        .field("lerpSpeed", &ArcWaveform::lerpSpeed)
        .field("abs", &ArcWaveform::abs)
        .method("Reset", &ArcWaveform::Reset);
}

// Checked at each build as well as on load, because counts can change at run time and the
// load-time cap sets no lower limit. On false the caller must leave the grids empty.
bool ArcWaveform::shapeValid(int cols, int rows) {
    if (cols > 0 && rows > 0 && cols <= kMaxCells && rows <= kMaxCells) return true;
    if (m_once.first(this, 2))
        Log::error("ArcWaveform on \"" + name() + "\": numColumns " + std::to_string(cols) + " and numRows " +
                   std::to_string(rows) + " must be between 1 and 4096; no cells are made");
    return false;
}

void ArcWaveform::onFirstFrame() {
    colorGradient = GetColorGradient(bottomColor, topColor);
    CreateImages();
    samples.assign(static_cast<size_t>(std::max(0, m_builtCols)), 0.0f);
}

SceneObject* ArcWaveform::CreateSprite(int r, int c, Color color) {
    SceneObject* o = scene().createObject("Image_" + std::to_string(r) + "x" + std::to_string(c));
    o->transform().setParent(&transform(), true);
    SpriteRenderer* sr = o->addComponent<SpriteRenderer>();
    sr->sprite = sprite;
    sr->color = color;
    if (material) sr->setSharedMaterial(material);
    // Born dark: the music lights cells from the next step on, so the first frames do
    // not flash the whole arc.
    o->setActive(false);
    return o;
}

// Only drops the old references, so existing cells must go through DestroyCells first, as Reset
// does. The built counts are zeroed before the check, so a refused shape leaves nothing for the
// other methods to index.
void ArcWaveform::CreateImages() {
    topCells.clear();
    bottomCells.clear();
    m_builtCols = m_builtRows = 0;
    m_hasBottom = !abs;
    if (!shapeValid(numColumns, numRows)) return;
    m_builtCols = numColumns;
    m_builtRows = numRows;
    auto rows = static_cast<size_t>(numRows), cols = static_cast<size_t>(numColumns);
    topCells.assign(rows, std::vector<Ref<SceneObject>>(cols));
    if (m_hasBottom) bottomCells.assign(rows, std::vector<Ref<SceneObject>>(cols));
    for (int i = 0; i < numRows; ++i) {
        // With 10 rows the gradient is read at 0, 0.1 and so on up to 0.9.
        Color color = colorGradient.evaluate(static_cast<float>(i) / static_cast<float>(numRows));
        for (int j = 0; j < numColumns; ++j) {
            topCells[size_t(i)][size_t(j)] = CreateSprite(i, j, color);
            if (m_hasBottom) bottomCells[size_t(i)][size_t(j)] = CreateSprite(-i, j, color);
        }
    }
    PositionAndScale();
}

void ArcWaveform::CalculateWidthAndHeight() {
    if (m_builtCols <= 0 || m_builtRows <= 0) {
        widthPerImage = heightPerImage = 0;
        return;
    }
    // One column's share of the arc length, less the spacing, then halved. Radius 10, angle 180
    // and 10 columns without spacing give 31.4 / 10 * 0.5, about 1.57.
    widthPerImage = (radius * 6.2831855f * (angle / 360.0f) / static_cast<float>(m_builtCols) -
                     static_cast<float>(spacingX)) * 0.5f;
    heightPerImage = height / static_cast<float>(m_builtRows) - static_cast<float>(spacingY);
}

void ArcWaveform::PositionAndScale() {
    CalculateWidthAndHeight();
    for (int i = 0; i < m_builtCols; ++i) {
        Vec3 P = transform().position();
        Vec3 R = transform().right(), F = transform().forward(), U = transform().up();
        // Columns start at minus half the angle and step by angle / columns: 180 degrees and 10
        // columns give -90, -72 and so on to 72. The last one stops a step short, so on a full
        // circle it does not land on the first.
        float theta = (angle / static_cast<float>(m_builtCols) * static_cast<float>(i) - angle * 0.5f) * math::PI / 180.0f;
        Vec3 base = P + R * (std::sin(theta) * radius) + F * (std::cos(theta) * radius);
        Quat facing = math::lookRotation(math::normalize(P - base), U);
        Vec3 scale{widthPerImage, heightPerImage, 1};
        for (int j = 0; j < m_builtRows; ++j) {
            // Rows are spaced by twice the cell's scale: height 5 and 10 rows without spacing give
            // a scale of 0.5 and a step of 1.
            Vec3 up = U * (2 * heightPerImage * static_cast<float>(j));
            if (SceneObject* c = topCells[size_t(j)][size_t(i)].get()) {
                c->transform().setPositionAndRotation(base + up, facing);
                c->transform().setLocalScale(scale);
            }
            if (m_hasBottom)
                if (SceneObject* c = bottomCells[size_t(j)][size_t(i)].get()) {
                    c->transform().setPositionAndRotation(base - up, facing);
                    c->transform().setLocalScale(scale);
                }
        }
    }
}

void ArcWaveform::DrawWaveform() {
    if (m_builtCols <= 0) return;
    AudioSampler* s = reachSampler();
    if (!s) return;
    // Ask for the bins the settings name now; draw the ones the grid was built with. The
    // spectrum path always reads the live audio (only the waveform reads a recording).
    std::vector<float> values = bins(*s, std::clamp(numColumns, 1, kMaxCells), abs, visuals::SpectrumSource::Live);
    size_t n = std::min({samples.size(), values.size(), static_cast<size_t>(m_builtCols)});
    float f = Time::delta() * lerpSpeed;
    // Each result feeds the next step, so it goes through finite to keep a bad value from
    // sticking.
    for (size_t j = 0; j < n; ++j) samples[j] = visuals::finite(math::lerp(samples[j], values[j], f));
    float gain = sensitivity * s->globalSensitivity;
    for (size_t j = 0; j < n; ++j) {
        float v = samples[j];
        float lvl = std::fabs(v) * gain;
        for (int k = 0; k < m_builtRows; ++k) {
            // Row k lights once the level reaches k / rows: with 10 rows a level of 0.35 lights
            // rows 0 to 3. Row 0 has threshold 0 and so stays lit even in silence. A negative
            // value lights the lower grid instead, if there is one.
            float threshold = static_cast<float>(k) / static_cast<float>(m_builtRows);
            SceneObject* top = topCells[size_t(k)][j].get();
            SceneObject* bottom = m_hasBottom ? bottomCells[size_t(k)][j].get() : nullptr;
            if (lvl >= threshold && v < 0 && m_hasBottom) {
                if (bottom) bottom->setActive(true);
                if (top) top->setActive(false);
            } else if (lvl >= threshold) {
                if (top) top->setActive(true);
                if (bottom) bottom->setActive(false);
            } else {
                if (top) top->setActive(false);
                if (bottom) bottom->setActive(false);
            }
        }
    }
}

void ArcWaveform::DestroyCells() {
    // Each grid is walked in its own shape.
    for (auto& row : topCells)
        for (auto& c : row)
            if (SceneObject* o = c.get()) scene().destroy(o);
    for (auto& row : bottomCells)
        for (auto& c : row)
            if (SceneObject* o = c.get()) scene().destroy(o);
    topCells.clear();
    bottomCells.clear();
    m_builtCols = m_builtRows = 0;
}

void ArcWaveform::Reset() {
    DestroyCells();
    CreateImages();
    // As many as were built: a count set out of range at run time builds none and must
    // not size this list either.
    samples.assign(static_cast<size_t>(m_builtCols), 0.0f);
}

void ArcWaveform::onPhysicsStep() {
    DrawWaveform();
    // The remembered values start at zero, so with nonzero counts the first step rebuilds the
    // cells made on the first frame. A rebuild also lays the cells out; the second check serves a
    // change of arc size alone. Spacing is not watched and takes effect at the next layout.
    if (numColumns != lastCol || numRows != lastRow || abs != lastAbs) Reset();
    if (radius != lastRadius || angle != lastAngle || height != lastHeight) PositionAndScale();
    lastCol = numColumns;
    lastRow = numRows;
    lastRadius = radius;
    lastAngle = angle;
    lastHeight = height;
    lastAbs = abs;
}
