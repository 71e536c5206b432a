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

#include "host/render/LiveList.h"
#include "host/render/Material.h"
#include "host/render/RenderFields.h"
#include "host/scene/Scene.h"

// What a renderer draws, so the collector can dispatch without a cast search.
enum class RendererKind { Mesh, Sprite, Line, Trail, Particles, Other };

class Renderer : public Component {
public:
    explicit Renderer(RendererKind kind = RendererKind::Other) : m_kind(kind) {}
    RendererKind kind() const { return m_kind; }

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

    // Subclasses that override these call them first.
    void onEnable() override { LiveList<Renderer>::add(this, m_liveSlot); }
    void onDisable() override { LiveList<Renderer>::remove(this, m_liveSlot); }
    size_t& liveSlot() { return m_liveSlot; }

    static void Describe(ComponentType<Renderer>& t) {
        t.field("sharedMaterial", &Renderer::m_sharedMaterial, {"material"});
    }

protected:
    // The material a renderer of this kind draws with when the scene gave none.
    virtual const std::shared_ptr<Material>& defaultMaterial() const;

private:
    RendererKind m_kind;
    size_t m_liveSlot = static_cast<size_t>(-1);
    std::shared_ptr<Material> m_sharedMaterial;
    std::shared_ptr<Material> m_instance;
};
