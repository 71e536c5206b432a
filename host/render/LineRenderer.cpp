/*
 * Supplies the one default material that line renderers share, built on first use.
 */
#include "host/render/LineRenderer.h"

BS_COMPONENT(LineRenderer)

const std::shared_ptr<Material>& LineRenderer::defaultMaterial() const {
    static const std::shared_ptr<Material> m = Material::create(Shader::find("Unlit/Transparent"), "Line Default");
    return m;
}
