/*
 * Makes RGBA8 images from files, raw bytes or a single colour, and shares those loaded by path.
 * load() looks in a cache of weak references, decodes through tryLoad() when nothing is alive
 * there, and falls back to missing() on failure. Each texture gets a unique id when built, and
 * setPixels() raises its version, which tells users of the pixels that their copy is stale.
 */
#include "host/render/Texture.h"

#include <stb_image.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "host/core/Log.h"

namespace {
// Atomic because textures may be built on several threads at once. Ids start at 1 and are not
// reused when a texture dies.
std::atomic<uint64_t> g_nextTextureId{1};

std::mutex g_cacheMutex;
// Weak references, so the cache keeps no texture alive. The key is the path as given: two
// spellings of one file make two textures. Hold g_cacheMutex while using the map.
std::unordered_map<std::string, std::weak_ptr<Texture>>& cache() {
    static std::unordered_map<std::string, std::weak_ptr<Texture>> c;
    return c;
}
} // namespace

Texture::Texture(int width, int height, std::vector<uint8_t> rgba, std::string name)
    : m_width(width), m_height(height), m_pixels(std::move(rgba)), m_name(std::move(name)),
      m_id(g_nextTextureId.fetch_add(1)) {
    HOST_ASSERT(m_width > 0 && m_height > 0 &&
                    m_pixels.size() == static_cast<size_t>(m_width) * m_height * 4,
                "Texture needs width * height * 4 bytes of RGBA8");
    if (m_width <= 0 || m_height <= 0 ||
        m_pixels.size() != static_cast<size_t>(m_width) * m_height * 4) {
        // Release builds go on: a 1x1 magenta keeps every later read in bounds.
        m_width = m_height = 1;
        m_pixels = {255, 0, 255, 255};
    }
}

Result<std::shared_ptr<Texture>> Texture::tryLoad(const std::string& path) {
    int w = 0, h = 0, n = 0;
    // The last argument makes stb_image deliver four channels whatever the file holds, so `n` (the
    // file's own count) does not affect the size below.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        return makeError(path, std::string("cannot read texture (") + (why ? why : "unknown") + ")");
    }
    std::vector<uint8_t> px(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return std::make_shared<Texture>(w, h, std::move(px), path);
}

std::shared_ptr<Texture> Texture::load(const std::string& path) {
    {
        // The lock ends with this block, so decoding a file does not hold up loads of other paths.
        std::lock_guard lock(g_cacheMutex);
        auto it = cache().find(path);
        if (it != cache().end())
            if (auto t = it->second.lock()) return t;
    }
    auto r = tryLoad(path);
    if (!r) {
        Log::error("texture not loaded, drawing a placeholder: " + r.error().message());
        // The failure is not cached: the next load of this path tries the file again.
        return missing();
    }
    std::lock_guard lock(g_cacheMutex);
    // Another thread may have loaded the same file meanwhile: keep the first one so all
    // users share it.
    auto& slot = cache()[path];
    if (auto t = slot.lock()) return t;
    slot = r.value();
    return r.value();
}

const std::shared_ptr<Texture>& Texture::white() {
    static const std::shared_ptr<Texture> t =
        std::make_shared<Texture>(1, 1, std::vector<uint8_t>{255, 255, 255, 255}, "white");
    return t;
}

const std::shared_ptr<Texture>& Texture::missing() {
    // 64 x 64 so that a sprite made from a missing picture is still big enough to notice.
    static const std::shared_ptr<Texture> t = [] {
        std::vector<uint8_t> px(64 * 64 * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = 255;
            px[i + 1] = 0;
            px[i + 2] = 255;
            px[i + 3] = 255;
        }
        auto tex = std::make_shared<Texture>(64, 64, std::move(px), "missing");
        tex->filter = Filter::Nearest;
        return tex;
    }();
    return t;
}

std::shared_ptr<Texture> Texture::solid(Color c, std::string name) {
    // Adding 0.5 rounds to nearest instead of truncating: 0.5 becomes 127.5 + 0.5 = 128.
    auto to8 = [](float v) { return static_cast<uint8_t>(math::clamp01(v) * 255.0f + 0.5f); };
    std::vector<uint8_t> px(8 * 8 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = to8(c.r);
        px[i + 1] = to8(c.g);
        px[i + 2] = to8(c.b);
        px[i + 3] = to8(c.a);
    }
    return std::make_shared<Texture>(8, 8, std::move(px), std::move(name));
}

Color Texture::texel(int x, int y) const {
    // Coordinates outside the image read the nearest edge texel, whatever `wrap` says.
    x = math::clamp(x, 0, m_width - 1);
    y = math::clamp(y, 0, m_height - 1);
    const uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::setPixels(int width, int height, std::vector<uint8_t> rgba) {
    HOST_ASSERT(width > 0 && height > 0 && rgba.size() == static_cast<size_t>(width) * height * 4,
                "Texture::setPixels needs width * height * 4 bytes of RGBA8");
    // A size that does not match leaves the old pixels and version as they were.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        return;
    m_width = width;
    m_height = height;
    m_pixels = std::move(rgba);
    ++m_version;
}
