// LineAttributes: the look of the lines a line-drawing display makes (material, end
// colours and widths, points per line), and the one place such lines are made.
#pragma once

#include <memory>
#include <string>

#include "host/render/LineRenderer.h"
#include "host/render/Material.h"
#include "host/render/RenderFields.h"
#include "host/scene/Scene.h"

// Most points a display makes per line, and most lines: beyond these a setting is an
// authoring mistake, refused with an error rather than allocated.
inline constexpr int kMaxLinePoints = 4096;
inline constexpr int kMaxLines = 1024;

struct LineAttributes {
    // None: the display's own additive material (one per display, shared by its lines).
    std::shared_ptr<Material> lineMat;
    Color startColor{0, 1, 1, 1};
    Color endColor{1, 0, 1, 1};
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    int lineSegments = 36;

    static void Describe(RecordType<LineAttributes>& t) {
        t.field("lineMat", &LineAttributes::lineMat)
            .field("startColor", &LineAttributes::startColor)
            .field("endColor", &LineAttributes::endColor)
            .field("startWidth", &LineAttributes::startWidth)
            .field("endWidth", &LineAttributes::endWidth)
            .field("lineSegments", &LineAttributes::lineSegments)
            .atMost(kMaxLinePoints);
    }

    // lineMat, or `fallback` (made on first use with the additive particle shader).
    std::shared_ptr<Material> material(std::shared_ptr<Material>& fallback) const;

    // A new object `name` carrying a world-space line renderer of `points` points with
    // these widths, the material above and the two end colours.
    LineRenderer* makeLine(Scene& scene, const std::string& name, Color c1, Color c2, int points,
                           std::shared_ptr<Material>& fallback) const;
};

