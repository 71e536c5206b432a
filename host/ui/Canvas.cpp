/*
 * Converts between canvas units and the output for both kinds of canvas. Screen canvases divide or
 * multiply by scaleFactor, while world canvases go through their transform. Enabled canvases
 * register in a list shared by all scenes, which liveIn filters for layout and hit testing.
 */
#include "host/ui/Canvas.h"

#include <cmath>

#include "host/render/LiveList.h"

#if __has_include("host/render/Camera.h")
#include "host/render/Camera.h"
#endif

BS_COMPONENT(Canvas)

void Canvas::Describe(ComponentType<Canvas>& t) {
    t.field("renderMode", &Canvas::renderMode)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("worldSize", &Canvas::worldSize);
}

void Canvas::onCreate() {
    if (!getComponent<UiRect>()) addComponent<UiRect>();
}

void Canvas::onEnable() { LiveList<Canvas>::add(this, m_liveSlot); }
void Canvas::onDisable() { LiveList<Canvas>::remove(this, m_liveSlot); }

std::vector<Canvas*> Canvas::liveIn(const Scene& scene) {
    std::vector<Canvas*> out;
    for (Canvas* c : LiveList<Canvas>::all())
        if (&c->scene() == &scene) out.push_back(c);
    return out;
}

static Vec2 outputSize() {
#if __has_include("host/render/Camera.h")
    return {static_cast<float>(Camera::outputWidth()), static_cast<float>(Camera::outputHeight())};
#else
    return {1280, 720};
#endif
}

float Canvas::scaleFactor() const {
    if (isWorldSpace() || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    Vec2 out = outputSize();
    // Blending logarithms lets opposite ratios cancel: half the width and twice the height give -1
    // and 1, so a match of 0.5 yields scale 1. An output of zero size ends in the fallback below,
    // which keeps the result positive for the callers that divide by it.
    float w = std::log2(out.x / referenceResolution.x), h = std::log2(out.y / referenceResolution.y);
    float s = std::exp2(math::lerp(w, h, matchWidthOrHeight));
    return std::isfinite(s) && s > 0 ? s : 1;
}

Rect Canvas::canvasRect() const {
    if (isWorldSpace()) return {-worldSize.x * 0.5f, -worldSize.y * 0.5f, worldSize.x, worldSize.y};
    Vec2 out = outputSize();
    float s = scaleFactor();
    return {0, 0, out.x / s, out.y / s};
}

Vec3 Canvas::toOutput(Vec2 p) const {
    if (isWorldSpace()) return transform().transformPoint({p.x, p.y, 0});
    float s = scaleFactor();
    return {p.x * s, p.y * s, 0};
}

Vec2 Canvas::fromScreen(Vec2 pixel) const { return pixel / scaleFactor(); }

bool Canvas::rayToCanvas(Vec3 origin, Vec3 dir, Vec2& cp, float& distance) const {
    const Transform& t = transform();
    Vec3 n = t.forward();
    float denom = math::dot(n, dir);
    if (std::fabs(denom) < 1e-6f) return false;
    // Distance counts in lengths of dir, so it is in world units when dir is normalised. Both
    // faces of the panel can be hit, and the point is not checked against worldSize.
    float d = math::dot(t.position() - origin, n) / denom;
    if (d < 0) return false;
    Vec3 hit = origin + dir * d;
    Vec3 local = t.inverseTransformPoint(hit);
    cp = {local.x, local.y};
    distance = d;
    return true;
}
