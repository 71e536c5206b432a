// Asset loaders for the rendering types, so scene files can name textures, sprites,
// glTF meshes and material files by content path. Every failure logs one error naming
// the file and leaves something safe to draw (or nothing, for an unreadable mesh).
#include <filesystem>

#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/render/MeshRenderer.h"
#include "host/render/RenderFields.h"
#include "host/render/Sprite.h"
#include "host/render/Texture.h"
#include "host/scene/Registry.h"

namespace {
// Reads a material file: errors are reported as file:line:column, once each.
class MaterialFileContext final : public ReadContext {
public:
    MaterialFileContext(std::string path, std::string text) : m_path(std::move(path)), m_text(std::move(text)) {}
    void error(const json::Value& at, std::string what) override {
        auto [line, col] = json::lineColumn(m_text, at.offset);
        Log::error(m_path + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + what);
    }
    void resolveObject(const json::Value& at, std::function<void(SceneObject*)> set) override {
        error(at, "a material file cannot refer to scene objects");
        set(nullptr);
    }
    std::shared_ptr<void> loadAsset(std::type_index type, const std::string& path, const json::Value&) override {
        return Assets::load(type, path);
    }

private:
    std::string m_path;
    std::string m_text;
};

std::shared_ptr<Material> loadMaterialFile(const std::string& path) {
    auto text = Assets::load<TextAsset>(path);
    if (!text || !text->ok) {
        // The text loader has already named the file.
        auto m = Material::create(Shader::get(ShaderKind::Unlit), "missing material");
        m->setColor(Color::magenta());
        return m;
    }
    auto tree = json::parse(text->text, path);
    if (!tree) {
        Log::error(tree.error().message());
        auto m = Material::create(Shader::get(ShaderKind::Unlit), "unreadable material");
        m->setColor(Color::magenta());
        return m;
    }
    MaterialFileContext ctx(path, text->text);
    auto m = readMaterial(*tree, ctx);
    if (!m) m = Material::create(Shader::get(ShaderKind::Lit));
    if (m->name().empty()) m->setName(std::filesystem::path(path).stem().string());
    return m;
}

std::shared_ptr<Mesh> loadMesh(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::error("mesh file not found, drawing a placeholder: " + path);
        return meshassets::missing();
    }
    auto m = Mesh::loadGltf(path);
    if (!m) {
        Log::error(m.error().message());
        return meshassets::unreadable();
    }
    return m.value();
}

} // namespace

// Run by registerHostRenderComponents().
BS_REGISTER_STEP(RenderAssetLoaders) {
    Assets::registerLoader<Texture>([](const std::string& p) { return Texture::load(p); });
    Assets::registerLoader<Sprite>([](const std::string& p) { return std::make_shared<Sprite>(Texture::load(p)); });
    Assets::registerLoader<Mesh>(loadMesh);
    Assets::registerLoader<Material>(loadMaterialFile);
}
