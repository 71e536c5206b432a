// Surface settings a renderer draws with: a shader, the main colour and texture, the
// emission colour and named float / int / colour properties.
//
// Materials are shared by reference (std::shared_ptr). A renderer hands out its shared
// material with `sharedMaterial()`; `material()` gives the renderer its own copy the
// first time it is asked, so recolouring one object never reaches others.
//
// Named properties live in three namespaces (float, int, colour) as authors expect:
// setFloat("_Emission", 2) is the emission strength, setColor("_Emission", c) its colour.
// A property the shader does not offer is still stored and reads back, but draws nothing;
// `hasProperty` tells whether the shader offers it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/math/Math.h"
#include "host/render/Shader.h"
#include "host/render/Texture.h"

class Material {
public:
    explicit Material(const Shader* shader = nullptr, std::string name = {});
    static std::shared_ptr<Material> create(const Shader* shader, std::string name = {});
    // By shader name; an unknown name falls back to "Lit" (and says so once in the log).
    static std::shared_ptr<Material> create(std::string_view shaderName, std::string name = {});

    const Shader* shader() const { return m_shader; }
    void setShader(const Shader* s);
    const std::string& name() const { return m_name; }
    void setName(std::string n) { m_name = std::move(n); }

    // "_Color"
    Color color() const { return getColor("_Color"); }
    void setColor(Color c) { setColor("_Color", c); }
    // "_Emission" as a colour; black = no glow.
    Color emissionColor() const { return getColor("_Emission"); }
    void setEmissionColor(Color c) { setColor("_Emission", c); }
    // "_MainTex"; none draws as plain white.
    const std::shared_ptr<Texture>& texture() const { return m_texture; }
    void setTexture(std::shared_ptr<Texture> t) { m_texture = std::move(t); }

    float getFloat(std::string_view name, float fallback = 0.0f) const;
    void setFloat(std::string_view name, float v);
    int getInt(std::string_view name, int fallback = 0) const;
    void setInt(std::string_view name, int v);
    Color getColor(std::string_view name) const; // unset colours read as black, "_Color" as white
    void setColor(std::string_view name, Color c);
    bool hasProperty(std::string_view name) const;

    // How it blends; starts as the shader's own mode.
    BlendMode blend = BlendMode::Opaque;

    // Every named value set so far, in the order first set (for writing scene files).
    template <class T> struct Prop {
        std::string name;
        T value;
    };
    const std::vector<Prop<float>>& floats() const { return m_floats; }
    const std::vector<Prop<int>>& ints() const { return m_ints; }
    const std::vector<Prop<Color>>& colors() const { return m_colors; }

    // Bumped on every change, so draw batches can notice without comparing contents.
    uint64_t version() const { return m_version; }

private:
    const Shader* m_shader;
    std::string m_name;
    std::shared_ptr<Texture> m_texture;
    std::vector<Prop<float>> m_floats;
    std::vector<Prop<int>> m_ints;
    std::vector<Prop<Color>> m_colors;
    uint64_t m_version = 0;
};
