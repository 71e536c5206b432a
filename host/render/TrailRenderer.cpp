#include "host/render/TrailRenderer.h"

#include "host/time/Time.h"

BS_COMPONENT(TrailRenderer)

const std::shared_ptr<Material>& TrailRenderer::defaultMaterial() const {
    static const std::shared_ptr<Material> m = Material::create(Shader::find("Unlit/Transparent"), "Trail Default");
    return m;
}

void TrailRenderer::onEnable() {
    Renderer::onEnable();
    // A re-enabled trail must not draw a streak from where the object was switched off.
    m_points.clear();
}

void TrailRenderer::onAfterFrame() {
    double now = Time::now();
    while (!m_points.empty() && now - m_points.front().born > time) m_points.pop_front();
    if (!emitting) return;
    Vec3 p = transform().position();
    if (m_points.empty() || math::distance(m_points.back().position, p) >= minVertexDistance)
        m_points.push_back({p, now});
}
