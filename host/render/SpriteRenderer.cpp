/*
 * Places a sprite's quad in the world and supplies the sprite default material.
 */
#include "host/render/SpriteRenderer.h"

BS_COMPONENT(SpriteRenderer)

const std::shared_ptr<Material>& SpriteRenderer::defaultMaterial() const {
    static const std::shared_ptr<Material> m = Material::create(Shader::get(ShaderKind::Sprite), "Sprite Default");
    return m;
}

// A 2 x 1 sprite with pivot (0, 0) shifts by (1, 0.5), so its quad covers 0..2 by 0..1 before the
// object's matrix applies.
Mat4 SpriteRenderer::quadMatrix() const {
    Vec2 size = sprite ? sprite->size() : Vec2{1, 1};
    Vec2 pivot = sprite ? sprite->pivot : Vec2{0.5f, 0.5f};
    // The quad spans -0.5 .. 0.5: move its pivot point onto the object's origin.
    Mat4 local = Mat4::trs({(0.5f - pivot.x) * size.x, (0.5f - pivot.y) * size.y, 0}, {},
                           {size.x, size.y, 1});
    return transform().localToWorld() * local;
}
