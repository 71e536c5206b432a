// Font: a TrueType font baked into a glyph atlas (Latin-1 and the replacement glyph),
// shared by every text that uses it. Text is laid out in pixels of `size`.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/math/Math.h"

class Texture;

class Font {
public:
    struct Glyph {
        Vec2 uvMin, uvMax;  // in the atlas, v up
        Vec2 offset;        // of the quad's bottom-left from the pen, baked pixels, y up
        Vec2 size;          // of the quad, baked pixels
        float advance = 0;  // baked pixels
    };
    // The default font: DejaVu Sans from its Debian path.
    static std::shared_ptr<Font> defaultFont();
    // By file path; a missing or broken file logs one error and gives the default font.
    static std::shared_ptr<Font> get(const std::string& path);

    const Glyph& glyph(uint32_t codepoint) const; // unknown code points: the replacement glyph
    float bakedSize() const { return m_bakedSize; }
    float ascent() const { return m_ascent; }   // baked pixels
    float descent() const { return m_descent; } // baked pixels, negative
    float lineHeight() const { return m_lineHeight; }
    const std::shared_ptr<Texture>& atlas() const { return m_atlas; }
    // Width of a line of text at `size` pixels.
    float measure(std::string_view utf8, float size) const;
    bool valid() const { return m_atlas != nullptr; }

    // Code points of UTF-8 text; malformed bytes become U+FFFD.
    static std::vector<uint32_t> decodeUtf8(std::string_view s);

private:
    bool bake(const std::vector<unsigned char>& ttf);
    std::vector<Glyph> m_latin;  // U+0020..U+00FF
    Glyph m_replacement;
    float m_bakedSize = 48;
    float m_ascent = 0, m_descent = 0, m_lineHeight = 0;
    std::shared_ptr<Texture> m_atlas;
};
