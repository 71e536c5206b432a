/*
 * Stores a material's named values in small lists, one per value type, and searches them linearly
 * by name. Reads fall back to a default when a name was never set. The setters here write through
 * putProp and then raise m_version, which is how draw batches learn of a change. The constructor
 * uses the same setters, so its defaults appear in the lists like an author's values.
 */
#include "host/render/Material.h"

#include "host/core/Log.h"

namespace {
// The pointer leads into the list and is valid only until the next insertion; callers copy the
// value at once.
template <class T, class V> const T* findProp(const V& props, std::string_view name) {
    for (const auto& p : props)
        if (p.name == name) return &p.value;
    return nullptr;
}
// An existing entry is overwritten in place, which keeps names unique and in first-set order.
template <class T, class V> void putProp(V& props, std::string_view name, T v) {
    for (auto& p : props)
        if (p.name == name) {
            p.value = v;
            return;
        }
    props.push_back({std::string(name), v});
}
} // namespace

Material::Material(const Shader* shader, std::string name)
    : m_shader(shader ? shader : Shader::get(ShaderKind::Lit)), m_name(std::move(name)) {
    blend = m_shader->blend();
    setColor("_Color", Color::white());
    // An emissive material glows in its own colour until told otherwise.
    if (m_shader->kind() == ShaderKind::Emissive) setColor("_Emission", Color::white());
    if (m_shader->hasProperty("_Flip")) setInt("_Flip", 1);
    // "_Blend" mixes towards white unless the author picks another colour.
    if (m_shader->hasProperty("_BlendColor")) setColor("_BlendColor", Color::white());
}

std::shared_ptr<Material> Material::create(const Shader* shader, std::string name) {
    return std::make_shared<Material>(shader, std::move(name));
}

std::shared_ptr<Material> Material::create(std::string_view shaderName, std::string name) {
    const Shader* s = Shader::find(shaderName);
    if (!s) {
        static LogOnce once;
        // The name's hash serves as the key, so different unknown names are told apart.
        if (once.first(nullptr, static_cast<int>(std::hash<std::string_view>{}(shaderName))))
            Log::error("unknown shader \"" + std::string(shaderName) + "\", using \"Lit\"");
    }
    // A null `s` is fine: the constructor replaces it with Lit.
    return std::make_shared<Material>(s, std::move(name));
}

// Null keeps the current shader. Named values survive the switch, but `blend` is reset, so set a
// custom blend mode afterwards.
void Material::setShader(const Shader* s) {
    if (!s) return;
    m_shader = s;
    blend = s->blend();
    ++m_version;
}

float Material::getFloat(std::string_view name, float fallback) const {
    const float* v = findProp<float>(m_floats, name);
    return v ? *v : fallback;
}
void Material::setFloat(std::string_view name, float v) {
    putProp(m_floats, name, v);
    ++m_version;
}
int Material::getInt(std::string_view name, int fallback) const {
    const int* v = findProp<int>(m_ints, name);
    return v ? *v : fallback;
}
void Material::setInt(std::string_view name, int v) {
    putProp(m_ints, name, v);
    ++m_version;
}
Color Material::getColor(std::string_view name) const {
    const Color* v = findProp<Color>(m_colors, name);
    if (v) return *v;
    return name == "_Color" ? Color::white() : Color::black();
}
void Material::setColor(std::string_view name, Color c) {
    putProp(m_colors, name, c);
    ++m_version;
}
bool Material::hasProperty(std::string_view name) const { return m_shader->hasProperty(name); }
