// The base of every component that draws: its material.
//
// `sharedMaterial()` is the material the scene gave the renderer (or the kind's default,
// which every renderer without one shares); changing it changes every renderer that uses
// it. `material()` is the renderer's own instance: the first call copies the shared
// material, and from then on this renderer draws with the copy, so recolouring one
// object never reaches others. Setting a shared material drops the instance.
#pragma once

#include <memory>
#include <vector>

#include "host/render/Material.h"
#include "host/render/RenderFields.h"
#include "host/scene/Scene.h"

class Renderer : public Component {
public:
    // The renderer's own material instance (made on first use).
    Material* material();
    // All instance materials, in order (one per renderer here: meshes have one part).
    std::vector<Material*> materials() { return {material()}; }
    const std::shared_ptr<Material>& sharedMaterial();
    void setSharedMaterial(std::shared_ptr<Material> m);
    // Same as setSharedMaterial: the renderer draws with `m` itself from now on.
    void setMaterial(std::shared_ptr<Material> m) { setSharedMaterial(std::move(m)); }
    bool hasMaterialInstance() const { return m_instance != nullptr; }

    // What the renderer draws with this frame.
    const Material* drawMaterial() const;

    static void Describe(ComponentType<Renderer>& t) {
        t.field("sharedMaterial", &Renderer::m_sharedMaterial, {"material"});
    }

protected:
    // The material a renderer of this kind draws with when the scene gave none.
    virtual const std::shared_ptr<Material>& defaultMaterial() const;

private:
    std::shared_ptr<Material> m_sharedMaterial;
    std::shared_ptr<Material> m_instance;
};
