/*
 * Picks the material for a display's lines and builds each line object with it.
 */
#include "visuals/LineAttributes.h"

#include "host/render/Shader.h"

std::shared_ptr<Material> LineAttributes::material(std::shared_ptr<Material>& fallback) const {
    if (lineMat) return lineMat;
    // The pointer belongs to the caller, so the material made here is kept for its next line.
    // Sharing one material lets the renderer put the lines in one batch.
    if (!fallback) fallback = Material::create(Shader::find("Particles/Additive"), "Line (additive)");
    return fallback;
}

LineRenderer* LineAttributes::makeLine(Scene& scene, const std::string& name, Color c1, Color c2, int points,
                                       std::shared_ptr<Material>& fallback) const {
    SceneObject* o = scene.createObject(name);
    auto* lr = o->addComponent<LineRenderer>();
    lr->setSharedMaterial(material(fallback));
    lr->useWorldSpace = true;
    lr->setStartColor(c1);
    lr->setEndColor(c2);
    lr->setStartWidth(startWidth);
    lr->setEndWidth(endWidth);
    lr->setPositionCount(points);
    return lr;
}
