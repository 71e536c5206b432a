// A polyline through `positions` (world space unless useWorldSpace is off, then in the
// object's frame), drawn as a strip that turns to face the camera. Width and colour
// blend from start to end along the line's length; `loop` joins the last point to the
// first. Disabling the component hides the line without touching its object.
#pragma once

#include <vector>

#include "host/render/Renderer.h"

class LineRenderer : public Renderer {
public:
    LineRenderer() : Renderer(RendererKind::Line) {}
    std::vector<Vec3> positions;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::white();
    Color endColor = Color::white();
    bool loop = false;
    bool useWorldSpace = true;

    int positionCount() const { return static_cast<int>(positions.size()); }
    // New points start at the origin; a negative count is taken as 0.
    void setPositionCount(int n) { positions.resize(n > 0 ? static_cast<size_t>(n) : 0); }
    // Out-of-range indices are ignored (and read as the origin).
    void setPosition(int i, Vec3 p) {
        if (i >= 0 && i < positionCount()) positions[i] = p;
    }
    Vec3 position(int i) const { return i >= 0 && i < positionCount() ? positions[i] : Vec3{}; }
    void setPositions(std::vector<Vec3> p) { positions = std::move(p); }
    void setStartColor(Color c) { startColor = c; }
    void setEndColor(Color c) { endColor = c; }
    void setStartWidth(float w) { startWidth = w; }
    void setEndWidth(float w) { endWidth = w; }

    static void Describe(ComponentType<LineRenderer>& t) {
        t.inherit<Renderer>()
            .field("positions", &LineRenderer::positions)
            .field("startWidth", &LineRenderer::startWidth)
            .field("endWidth", &LineRenderer::endWidth)
            .field("startColor", &LineRenderer::startColor)
            .field("endColor", &LineRenderer::endColor)
            .field("loop", &LineRenderer::loop)
            .field("useWorldSpace", &LineRenderer::useWorldSpace);
    }

protected:
    const std::shared_ptr<Material>& defaultMaterial() const override;
};
