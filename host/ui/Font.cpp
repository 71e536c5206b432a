/*
 * Loads TrueType files into fonts whose glyphs share one texture, and turns UTF-8 text into code
 * points and widths. Font::get looks for a live font in a table under a mutex and on a miss reads
 * the file and bakes it: stb_truetype packs the glyphs into an alpha bitmap, and their boxes
 * become Glyph records in baked pixels. Measuring decodes the text, looks up each glyph and scales
 * its advance from the baked size to the wanted one.
 */
#include "host/ui/Font.h"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <fstream>
#include <map>
#include <mutex>

#include "host/core/Log.h"
#include "host/render/Texture.h"

namespace {
constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kAtlas = 1024;

bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    // An empty file counts as unreadable, so bake is not called on an empty buffer.
    return !out.empty();
}

std::mutex g_mutex;
// Weak entries: the table does not keep a font alive, so a path is baked again once its last user
// is gone.
std::map<std::string, std::weak_ptr<Font>> g_fonts;
} // namespace

std::vector<uint32_t> Font::decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp, least;
        // n is the number of continuation bytes and least the smallest code point that needs this
        // length. For C3 A9, n is 1 and cp starts as 3, then (3 << 6) | 0x29 gives 0xE9.
        if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1Fu, least = 0x80;
        else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0Fu, least = 0x800;
        else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07u, least = 0x10000;
        else n = 0, cp = 0, least = 0;
        // The last continuation byte, at i + n, must lie inside the text before the loop may read
        // it.
        bool ok = n > 0 && i + n < s.size();
        for (size_t k = 1; ok && k <= n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Truncated, overlong, surrogate or out-of-range sequences: one replacement glyph
        // per bad byte, and decoding goes on with the next byte.
        if (!ok || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += n + 1;
    }
    return out;
}

// Each failing return comes before the first member is written, so get can bake the default file
// into the same object.
bool Font::bake(const std::vector<unsigned char>& ttf) {
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return false;
    std::vector<unsigned char> alpha(static_cast<size_t>(kAtlas) * kAtlas);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, alpha.data(), kAtlas, kAtlas, 0, 1, nullptr)) return false;
    // Must come before packing. Oversampling doubles the glyph's texels in the atlas but not its
    // offsets, which is why the quad size below comes from xoff and yoff and not from x0 and x1.
    stbtt_PackSetOversampling(&pc, 2, 2);
    std::vector<stbtt_packedchar> latin(224), repl(1);
    stbtt_pack_range ranges[2] = {};
    ranges[0].font_size = m_bakedSize;
    ranges[0].first_unicode_codepoint_in_range = 32;
    ranges[0].num_chars = 224;
    ranges[0].chardata_for_range = latin.data();
    ranges[1].font_size = m_bakedSize;
    ranges[1].first_unicode_codepoint_in_range = 0xFFFD;
    ranges[1].num_chars = 1;
    ranges[1].chardata_for_range = repl.data();
    int ok = stbtt_PackFontRanges(&pc, ttf.data(), 0, ranges, 2);
    // Runs before the result is tested, so the packing context is released on failure too.
    stbtt_PackEnd(&pc);
    if (!ok) return false;
    float scale = stbtt_ScaleForPixelHeight(&info, m_bakedSize);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    m_ascent = static_cast<float>(asc) * scale;
    m_descent = static_cast<float>(desc) * scale;
    // desc is negative, so subtracting it adds the depth below the baseline: 800, -200 and 100
    // give 1100 font units.
    m_lineHeight = static_cast<float>(asc - desc + gap) * scale;
    auto toGlyph = [](const stbtt_packedchar& p) {
        Glyph g;
        // Atlas rows are stored top first; the 2D pass samples with v up.
        g.uvMin = {static_cast<float>(p.x0) / kAtlas, 1.0f - static_cast<float>(p.y1) / kAtlas};
        g.uvMax = {static_cast<float>(p.x1) / kAtlas, 1.0f - static_cast<float>(p.y0) / kAtlas};
        // stb offsets run y down from the baseline. With yoff -35 and yoff2 10, the quad's bottom
        // is at -10 and its height is 45.
        g.offset = {p.xoff, -p.yoff2};
        g.size = {p.xoff2 - p.xoff, p.yoff2 - p.yoff};
        g.advance = p.xadvance;
        return g;
    };
    m_latin.clear();
    for (auto& p : latin) m_latin.push_back(toGlyph(p));
    m_replacement = toGlyph(repl[0]);
    if (m_replacement.advance <= 0) m_replacement = m_latin['?' - 32];
    std::vector<uint8_t> rgba(alpha.size() * 4);
    for (size_t i = 0; i < alpha.size(); ++i) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = alpha[i];
    }
    m_atlas = std::make_shared<Texture>(kAtlas, kAtlas, std::move(rgba), "font atlas");
    return true;
}

std::shared_ptr<Font> Font::defaultFont() { return get(""); }

std::shared_ptr<Font> Font::get(const std::string& path) {
    // Held through reading and baking, so two threads asking for one path cannot both bake it.
    std::lock_guard lock(g_mutex);
    const std::string key = path.empty() ? kDefaultPath : path;
    if (auto f = g_fonts[key].lock()) return f;
    auto f = std::make_shared<Font>();
    std::vector<unsigned char> ttf;
    if (!readFile(key, ttf) || !f->bake(ttf)) {
        Log::error("Font: cannot load \"" + key + "\"; using " + kDefaultPath);
        if (key != kDefaultPath && readFile(kDefaultPath, ttf) && f->bake(ttf)) {
            g_fonts[key] = f;
            return f;
        }
        return f; // no atlas: texts draw nothing rather than crash
    }
    g_fonts[key] = f;
    return f;
}

const Font::Glyph& Font::glyph(uint32_t cp) const {
    if (cp >= 32 && cp < 256 && !m_latin.empty()) return m_latin[cp - 32];
    return m_replacement;
}

float Font::measure(std::string_view utf8, float size) const {
    // Advances are in baked pixels: at size 24 with a baked size of 48, an advance of 20 adds 10.
    float w = 0, s = size / m_bakedSize;
    for (uint32_t cp : decodeUtf8(utf8)) w += glyph(cp).advance * s;
    return w;
}
