/*
 * Chooses the material a renderer draws with: its own instance first, then the shared one, then
 * the default of its kind.
 */
#include "host/render/Renderer.h"

const std::shared_ptr<Material>& Renderer::defaultMaterial() const {
    static const std::shared_ptr<Material> m = Material::create(Shader::get(ShaderKind::Lit), "Default");
    return m;
}

const std::shared_ptr<Material>& Renderer::sharedMaterial() {
    return m_sharedMaterial ? m_sharedMaterial : defaultMaterial();
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
    m_sharedMaterial = std::move(m);
    m_instance.reset();
}

// The copy is made once and later calls return the same pointer. setSharedMaterial() frees it, so
// a caller must not keep the pointer across that call.
Material* Renderer::material() {
    if (!m_instance) {
        const std::shared_ptr<Material>& from = sharedMaterial();
        m_instance = std::make_shared<Material>(*from);
        m_instance->setName(from->name().empty() ? "(Instance)" : from->name() + " (Instance)");
    }
    return m_instance.get();
}

const Material* Renderer::drawMaterial() const {
    if (m_instance) return m_instance.get();
    if (m_sharedMaterial) return m_sharedMaterial.get();
    return defaultMaterial().get();
}
