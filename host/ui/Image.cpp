/*
 * Turns images into quads or triangle fans for the UI draw list. UiImage::populate works in canvas
 * units, cuts the rectangle down to the filled part and cuts the texture coordinates by the same
 * share, so a partial fill uncovers the picture instead of squeezing it. Straight fills go through
 * addCanvasQuad, which maps the corners to the output; the radial fill maps its own points and
 * sends a fan.
 */
#include "host/ui/Image.h"

#include <cmath>

#include "host/render/Texture.h"
#include "host/render/UiPass.h"
#include "host/ui/Canvas.h"

BS_COMPONENT_NAMED(UiImage, "Image")

void Graphic::describeGraphic(ComponentType<Graphic>& t) {
    t.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

void addCanvasQuad(UiDrawList& out, const Canvas& canvas, Vec2 a, Vec2 b, Vec2 uvMin, Vec2 uvMax,
                   Color c, const Texture* tex) {
    if (b.x <= a.x || b.y <= a.y || c.a <= 0) return;
    // Corners run bottom left, bottom right, top right, top left; the texture coordinates below
    // must keep the same order.
    Vec3 corners[4] = {canvas.toOutput(a), canvas.toOutput({b.x, a.y}), canvas.toOutput(b),
                       canvas.toOutput({a.x, b.y})};
    Vec2 uvs[4] = {uvMin, {uvMax.x, uvMin.y}, uvMax, {uvMin.x, uvMax.y}};
    out.quad(corners, uvs, c, tex);
}

void UiImage::Describe(ComponentType<UiImage>& t) {
    t.field("color", &UiImage::color)
        .field("raycastTarget", &UiImage::raycastTarget)
        .field("texture", &UiImage::texture, {"sprite"})
        .field("type", &UiImage::type)
        .field("fillMethod", &UiImage::fillMethod)
        .field("fillOrigin", &UiImage::fillOrigin)
        .field("fillAmount", &UiImage::fillAmount)
        .field("fillClockwise", &UiImage::fillClockwise);
}

void UiImage::populate(UiDrawList& out, const Canvas& canvas, const Rect& r) const {
    const Texture* tex = texture.get();
    Color c = drawColor();
    Vec2 mn = r.min(), mx = r.max();
    if (type == ImageType::Simple) {
        addCanvasQuad(out, canvas, mn, mx, {0, 0}, {1, 1}, c, tex);
        return;
    }
    // NaN and infinite amounts count as zero and draw nothing.
    float f = std::isfinite(fillAmount) ? math::clamp01(fillAmount) : 0.0f;
    if (f <= 0) return;
    switch (fillMethod) {
    case FillMethod::Horizontal: {
        // Origin 1 keeps the right edge fixed: with a width of 200 and f 0.25, the quad covers the
        // last 50 units and u runs from 0.75 to 1.
        if (fillOrigin == 1) addCanvasQuad(out, canvas, {mx.x - r.width * f, mn.y}, mx, {1 - f, 0}, {1, 1}, c, tex);
        else addCanvasQuad(out, canvas, mn, {mn.x + r.width * f, mx.y}, {0, 0}, {f, 1}, c, tex);
        break;
    }
    case FillMethod::Vertical: {
        if (fillOrigin == 1) addCanvasQuad(out, canvas, {mn.x, mx.y - r.height * f}, mx, {0, 1 - f}, {1, 1}, c, tex);
        else addCanvasQuad(out, canvas, mn, {mx.x, mn.y + r.height * f}, {0, 0}, {1, f}, c, tex);
        break;
    }
    case FillMethod::Radial360: {
        // A fan from the centre, starting at the origin side, sweeping f of a full turn.
        Vec2 ctr = r.center();
        static const float startAngle[4] = {-90, 0, 90, 180}; // bottom, right, top, left
        // The mask keeps the index within the table, so an origin of 4 acts as 0.
        float a0 = startAngle[fillOrigin & 3] * math::DEG2RAD;
        float sweep = f * 2 * math::PI * (fillClockwise ? -1.0f : 1.0f);
        // The step count grows with the fill, 64 for a full turn and at least 2. A clockwise
        // quarter from the top runs from 90 to 0 degrees in 16 steps, giving 17 rim points.
        int steps = std::max(2, static_cast<int>(std::ceil(f * 64)));
        std::vector<Vec3> rim;
        std::vector<Vec2> uv;
        float hw = r.width * 0.5f, hh = r.height * 0.5f;
        for (int i = 0; i <= steps; ++i) {
            float a = a0 + sweep * static_cast<float>(i) / static_cast<float>(steps);
            float dx = std::cos(a), dy = std::sin(a);
            // Out from the centre to the rectangle's edge.
            float s = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e9f,
                               std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e9f);
            Vec2 p{ctr.x + dx * s, ctr.y + dy * s};
            rim.push_back(canvas.toOutput(p));
            uv.push_back({(p.x - mn.x) / std::max(r.width, 1e-6f), (p.y - mn.y) / std::max(r.height, 1e-6f)});
        }
        out.fan(canvas.toOutput(ctr), {0.5f, 0.5f}, rim, uv, c, tex);
        break;
    }
    }
}
