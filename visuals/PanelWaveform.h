// PanelWaveform: the spectrum or the waveform as a bar graph of UI image cells filling
// its own rectangle on a canvas: one column per bin, `numRows` cells per column coloured
// by row, lit every physics step from the bottom up to the column's smoothed level. The
// cell size follows the layout group of its parent (column, row or grid), so several
// panels can share one layout.
//
// Cells and smoothed columns are drawn with the counts they were built with until the
// rebuild that follows a count change; a rebuild sizes the new cells for the new counts
// and destroys the old ones. When the panel's slot changes size (the layout pass runs
// after the first frame's hooks, screens resize) the cells are laid out again.
#pragma once

#include <memory>
#include <vector>

#include "host/render/RenderFields.h"
#include "host/render/Sprite.h"
#include "visuals/BandReactive.h"

class PanelWaveform : public BandReactive {
public:
    std::shared_ptr<Sprite> sprite;
    // Cells across and up: at most 4096 each (a larger value is a load error), and at
    // most 65536 cells in all.
    int numColumns = 10;
    int numRows = 10;
    int spacingX = 0;
    int spacingY = 0;
    Color bottomColor{1, 1, 1, 1};
    Color topColor{1, 1, 1, 1};
    float lerpSpeed = 20;

    static Gradient GetColorGradient(Color startColor, Color endColor) { return ::GetColorGradient(startColor, endColor); }
    void Reset();
    void SetWidthAndHeight();
    void CreateImages();
    void DrawWaveform();
    void DestroyCells();

    // For inspection: the cells row by row (row r, column c at r × columns + c).
    const std::vector<Ref<SceneObject>>& cellObjects() const { return cells; }
    int builtColumns() const { return m_cols; }
    int builtRows() const { return m_rows; }
    float cellWidth() const { return widthPerImage; }
    float cellHeight() const { return heightPerImage; }

    void onCreate() override;
    void onFirstFrame() override;
    void onPhysicsStep() override;
    static void Describe(ComponentType<PanelWaveform>& t);

private:
    bool shapeValid();
    void buildGrid();
    Vec2 slotSize() const;
    void placeCell(SceneObject& o, int r, int c) const;
    void relayout();
    std::vector<float> samples;
    std::vector<Ref<SceneObject>> cells;
    Gradient colorGradient;
    float widthPerImage = 0, heightPerImage = 0;
    int lastCol = 0, lastRow = 0;
    int m_cols = 0, m_rows = 0; // the counts the cells were built with
};
