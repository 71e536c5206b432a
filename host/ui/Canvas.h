// Canvas: the root of a UI tree. A screen-space canvas covers the output and draws over
// the frame; a world-space canvas is a flat panel placed by its transform in the scene
// (seen by every camera, depth tested against the scene).
#pragma once

#include <vector>

#include "host/ui/UiRect.h"

enum class CanvasRenderMode { ScreenSpaceOverlay, WorldSpace };
BS_ENUM_NAMES(CanvasRenderMode, "ScreenSpaceOverlay", "WorldSpace")

class Canvas final : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    // Screen canvases: lay out for this resolution and scale to the output (0 = pixels).
    Vec2 referenceResolution{0, 0};
    // 0 matches the output width, 1 its height (in between: a log blend).
    float matchWidthOrHeight = 1;
    // World canvases: the panel's size in canvas units (the transform's scale turns
    // units into metres).
    Vec2 worldSize{800, 600};

    bool isWorldSpace() const { return renderMode == CanvasRenderMode::WorldSpace; }
    // Canvas units to output pixels (screen canvases).
    float scaleFactor() const;
    // The canvas rectangle in canvas units.
    Rect canvasRect() const;
    // A canvas point to the output: pixels (screen canvases, z = 0) or world.
    Vec3 toOutput(Vec2 p) const;
    // A screen pixel to canvas units (screen canvases).
    Vec2 fromScreen(Vec2 pixel) const;
    // Where a world ray meets a world canvas' plane, in canvas units; false if it misses
    // the plane or meets it behind the origin. `distance` along the ray.
    bool rayToCanvas(Vec3 origin, Vec3 dir, Vec2& canvasPoint, float& distance) const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    size_t& liveSlot() { return m_liveSlot; }
    // The live (active and enabled) canvases of `scene`, in the order they were enabled:
    // kept by the canvases themselves, so finding them never walks every component of
    // the scene (UI layout runs twice a frame).
    static std::vector<Canvas*> liveIn(const Scene& scene);
    static void Describe(ComponentType<Canvas>& t);

private:
    size_t m_liveSlot = static_cast<size_t>(-1);
};
