/*
 * Builds the fixed table of shader descriptions and answers lookups in it. all() creates the table
 * on its first call, and find() and get() scan it in order, so the order of the entries is part of
 * the behaviour. The pointers handed out stay valid until the program's statics are destroyed.
 */
#include "host/render/Shader.h"

#include <algorithm>
#include <memory>

Shader::Shader(std::string name, ShaderKind kind, BlendMode blend, std::vector<std::string> props)
    : m_name(std::move(name)), m_kind(kind), m_blend(blend), m_properties(std::move(props)) {}

// Exact, case-sensitive match: the leading underscore is part of the name.
bool Shader::hasProperty(std::string_view property) const {
    return std::find(m_properties.begin(), m_properties.end(), property) != m_properties.end();
}

const std::vector<const Shader*>& Shader::all() {
    // "_Blend" (0..1) mixes the colour towards "_BlendColor" (white unless set);
    // "_Emission" is both the emission colour and (as a float) its strength;
    // "_Flip" = -1 mirrors a sprite horizontally.
    static const std::vector<std::unique_ptr<Shader>> owned = [] {
        const std::vector<std::string> surface = {"_Color", "_MainTex", "_Emission", "_Blend",
                                                  "_BlendColor"};
        const std::vector<std::string> sprite = {"_Color", "_MainTex", "_Flip"};
        const std::vector<std::string> particle = {"_Color", "_MainTex"};
        std::vector<std::unique_ptr<Shader>> v;
        v.push_back(std::make_unique<Shader>("Unlit", ShaderKind::Unlit, BlendMode::Opaque, surface));
        v.push_back(std::make_unique<Shader>("Lit", ShaderKind::Lit, BlendMode::Opaque, surface));
        v.push_back(std::make_unique<Shader>("Emissive", ShaderKind::Emissive, BlendMode::Opaque, surface));
        v.push_back(std::make_unique<Shader>("Sprite", ShaderKind::Sprite, BlendMode::Alpha, sprite));
        v.push_back(std::make_unique<Shader>("Particles/Additive", ShaderKind::Additive,
                                             BlendMode::Additive, particle));
        v.push_back(std::make_unique<Shader>("Unlit/Transparent", ShaderKind::Unlit, BlendMode::Alpha, surface));
        v.push_back(std::make_unique<Shader>("Lit/Transparent", ShaderKind::Lit, BlendMode::Alpha, surface));
        // Shares its kind with "Particles/Additive" and differs in blend mode only. It must stay
        // after that entry, or get(ShaderKind::Additive) would return this one.
        v.push_back(std::make_unique<Shader>("Particles/Alpha", ShaderKind::Additive, BlendMode::Alpha, particle));
        return v;
    }();
    // Holds plain pointers into `owned`, which is initialised first and so destroyed after this
    // list.
    static const std::vector<const Shader*> view = [] {
        std::vector<const Shader*> v;
        for (const auto& s : owned) v.push_back(s.get());
        return v;
    }();
    return view;
}

const Shader* Shader::find(std::string_view name) {
    for (const Shader* s : all())
        if (s->name() == name) return s;
    return nullptr;
}

const Shader* Shader::get(ShaderKind kind) {
    // The first shader of each kind in all() is its default.
    for (const Shader* s : all())
        if (s->kind() == kind) return s;
    // Reached only by a kind with no entry in the table; it gets "Unlit", the first one, so the
    // result is never null.
    return all().front();
}
