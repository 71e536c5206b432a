// Draws a sprite as a quad facing -Z (towards a camera looking along +Z), sized by the
// sprite's texels per unit and placed by its pivot. `color` tints this renderer only;
// flipX / flipY mirror it. A "_Flip" of -1 on the material mirrors every sprite that
// uses the material (the two do not cancel: either one mirrors the picture).
#pragma once

#include "host/render/Renderer.h"
#include "host/render/Sprite.h"

class SpriteRenderer : public Renderer {
public:
    SpriteRenderer() : Renderer(RendererKind::Sprite) {}
    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;

    void setSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
    void setColor(Color c) { color = c; }
    void setFlipX(bool f) { flipX = f; }

    // Placement of the unit quad: the object's matrix with the sprite's size and pivot.
    Mat4 quadMatrix() const;

    static void Describe(ComponentType<SpriteRenderer>& t) {
        t.inherit<Renderer>()
            .field("sprite", &SpriteRenderer::sprite)
            .field("color", &SpriteRenderer::color)
            .field("flipX", &SpriteRenderer::flipX)
            .field("flipY", &SpriteRenderer::flipY)
            .field("sortingOrder", &SpriteRenderer::sortingOrder);
    }

protected:
    const std::shared_ptr<Material>& defaultMaterial() const override;
};
