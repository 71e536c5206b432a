// A 2D RGBA8 image that materials and sprites refer to. The pixels stay on the CPU; the
// GL renderer uploads a texture the first time it draws with it (and again when
// `version()` moves on), so textures can be made on a loader thread with no GL context.
//
// Missing or unreadable files never stop a scene: `load` logs one error line naming the
// file and hands back the shared magenta placeholder, which is hard to overlook on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Result.h"
#include "host/math/Math.h"

class Texture {
public:
    enum class Filter { Nearest, Linear };
    enum class Wrap { Clamp, Repeat };

    Texture(int width, int height, std::vector<uint8_t> rgba, std::string name);

    // Decodes PNG or JPG (anything stb_image reads) into RGBA8.
    static Result<std::shared_ptr<Texture>> tryLoad(const std::string& path);
    // Like tryLoad, but on failure logs one error naming the file and returns `missing()`.
    // Repeated loads of one path share one texture while it is alive. Thread-safe.
    static std::shared_ptr<Texture> load(const std::string& path);

    static const std::shared_ptr<Texture>& white();   // 1x1 opaque white
    static const std::shared_ptr<Texture>& missing(); // magenta placeholder
    // 8x8 of one colour; handy for tests and procedural content.
    static std::shared_ptr<Texture> solid(Color c, std::string name = "solid");

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    const std::string& name() const { return m_name; }
    bool isPlaceholder() const { return this == missing().get(); }
    // RGBA of the texel at (x, y), y = 0 at the top row of the image.
    Color texel(int x, int y) const;

    // Replace the pixels (same size or not); the renderer re-uploads on its next draw.
    void setPixels(int width, int height, std::vector<uint8_t> rgba);
    uint64_t id() const { return m_id; }
    uint64_t version() const { return m_version; }

    Filter filter = Filter::Linear;
    Wrap wrap = Wrap::Clamp;

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
    std::string m_name;
    uint64_t m_id;
    uint64_t m_version = 1;
};
