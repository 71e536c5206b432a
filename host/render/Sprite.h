// A picture for sprite renderers: a texture (or a rectangle of one), the pivot the
// sprite turns and scales about, and how many texels make one world unit.
#pragma once

#include <memory>

#include "host/math/Math.h"
#include "host/render/Texture.h"

class Sprite {
public:
    Sprite() = default;
    explicit Sprite(std::shared_ptr<Texture> t, float pixelsPerUnit_ = 100.0f)
        : texture(std::move(t)), pixelsPerUnit(pixelsPerUnit_) {}

    std::shared_ptr<Texture> texture;
    Vec2 uvMin{0, 0};   // the part of the texture shown, in [0, 1] (v = 0 at the image top)
    Vec2 uvMax{1, 1};
    Vec2 pivot{0.5f, 0.5f}; // in the sprite's own rectangle, (0, 0) = bottom left
    float pixelsPerUnit = 100.0f;

    // World size at scale 1: the shown texels divided by pixelsPerUnit.
    Vec2 size() const {
        if (!texture || pixelsPerUnit <= 0) return {1, 1};
        return {texture->width() * (uvMax.x - uvMin.x) / pixelsPerUnit,
                texture->height() * (uvMax.y - uvMin.y) / pixelsPerUnit};
    }
};
