// A ribbon behind a moving object: each frame (after onFrame hooks moved things) the
// object's position is recorded when it has moved `minVertexDistance` since the last
// point; points older than `time` seconds of scene time fall away. Width runs from
// startWidth at the object to endWidth at the tail, colour along `colorGradient`
// (0 = at the object).
#pragma once

#include <deque>

#include "host/render/Renderer.h"

class TrailRenderer : public Renderer {
public:
    TrailRenderer() : Renderer(RendererKind::Trail) {}
    float time = 5;
    float minVertexDistance = 0.1f;
    float startWidth = 0.5f;
    float endWidth = 0;
    Gradient colorGradient = Gradient::twoKey(Color::white(), Color{1, 1, 1, 0});
    bool emitting = true;

    struct Point {
        Vec3 position;
        double born;
    };
    // Drops every recorded point (a pooled object reused elsewhere starts clean).
    void clear() { m_points.clear(); }
    const std::deque<Point>& points() const { return m_points; }

    void onEnable() override;
    void onAfterFrame() override;

    static void Describe(ComponentType<TrailRenderer>& t) {
        t.inherit<Renderer>()
            .field("time", &TrailRenderer::time)
            .field("minVertexDistance", &TrailRenderer::minVertexDistance)
            .field("startWidth", &TrailRenderer::startWidth)
            .field("endWidth", &TrailRenderer::endWidth)
            .field("colorGradient", &TrailRenderer::colorGradient)
            .field("emitting", &TrailRenderer::emitting)
            .method("clear", &TrailRenderer::clear);
    }

protected:
    const std::shared_ptr<Material>& defaultMaterial() const override;

private:
    std::deque<Point> m_points; // oldest first
};
