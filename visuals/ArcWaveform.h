// ArcWaveform: the spectrum or the waveform as a bar graph bent along an arc around its
// object: one column of sprite cells per bin, lit from the bottom up to the smoothed
// level; without `abs` a mirrored grid below the arc shows the negative half.
//
// The cells are drawn with the shape they were built with until the next rebuild, so a
// size change made at run time never indexes past the grids (the rebuild follows in the
// same physics step, one step late, as before).
#pragma once

#include <memory>

#include "host/render/Material.h"
#include "host/render/RenderFields.h"
#include "host/render/Sprite.h"
#include "host/render/SpriteRenderer.h"
#include "visuals/BandReactive.h"

class ArcWaveform : public BandReactive {
public:
    std::shared_ptr<Sprite> sprite;
    // The cells' material (e.g. additive, to glow); none: the sprite default.
    std::shared_ptr<Material> material;
    float angle = 180;
    float radius = 10;
    float height = 5;
    // Cells across and up: at most kMaxCells each (a larger value is a load error).
    int numColumns = 10;
    int numRows = 10;
    static constexpr int kMaxCells = 4096;
    int spacingX = 0;
    int spacingY = 0;
    Color bottomColor{1, 1, 1, 1};
    Color topColor{1, 1, 1, 1};
    float lerpSpeed = 20;
    bool abs = false;

    static Gradient GetColorGradient(Color startColor, Color endColor) { return ::GetColorGradient(startColor, endColor); }
    void Reset();
    void CreateImages();
    SceneObject* CreateSprite(int r, int c, Color color);
    void PositionAndScale();
    void CalculateWidthAndHeight();
    void DrawWaveform();
    void DestroyCells();

    // For inspection: the cell grids as built ([row][column]).
    const std::vector<std::vector<Ref<SceneObject>>>& top() const { return topCells; }
    const std::vector<std::vector<Ref<SceneObject>>>& bottom() const { return bottomCells; }
    bool hasBottom() const { return m_hasBottom; }
    float cellWidth() const { return widthPerImage; }
    float cellHeight() const { return heightPerImage; }
    const std::vector<float>& smoothed() const { return samples; }

    void onFirstFrame() override;
    void onPhysicsStep() override;
    static void Describe(ComponentType<ArcWaveform>& t);

private:
    bool shapeValid(int cols, int rows);
    std::vector<std::vector<Ref<SceneObject>>> topCells, bottomCells;
    bool m_hasBottom = false;
    int m_builtCols = 0, m_builtRows = 0;
    std::vector<float> samples;
    Gradient colorGradient;
    float widthPerImage = 0, heightPerImage = 0;
    int lastCol = 0, lastRow = 0;
    float lastRadius = 0, lastHeight = 0, lastAngle = 0;
    bool lastAbs = false;
};
