// The built-in surface shaders, found by name. A shader here is a description: which
// GPU program draws it, how it blends, and which named properties it offers. The GL
// renderer owns the programs themselves.
//
// Names: "Unlit", "Unlit/Transparent", "Lit", "Lit/Transparent", "Emissive", "Sprite",
// "Particles/Additive", "Particles/Alpha".
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ShaderKind { Unlit, Lit, Emissive, Sprite, Additive };
enum class BlendMode { Opaque, Alpha, Additive };

class Shader {
public:
    // nullptr for an unknown name.
    static const Shader* find(std::string_view name);
    // The default shader of a kind ("Unlit", "Lit", "Emissive", "Sprite", "Particles/Additive").
    static const Shader* get(ShaderKind kind);
    static const std::vector<const Shader*>& all();

    const std::string& name() const { return m_name; }
    ShaderKind kind() const { return m_kind; }
    BlendMode blend() const { return m_blend; }
    bool lit() const { return m_kind == ShaderKind::Lit || m_kind == ShaderKind::Emissive; }
    // The named properties this shader reads ("_Color", "_MainTex", "_Emission", ...).
    bool hasProperty(std::string_view property) const;
    const std::vector<std::string>& properties() const { return m_properties; }

    Shader(std::string name, ShaderKind kind, BlendMode blend, std::vector<std::string> props);

private:
    std::string m_name;
    ShaderKind m_kind;
    BlendMode m_blend;
    std::vector<std::string> m_properties;
};
