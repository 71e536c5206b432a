/*
 * Turns a string into glyph quads: populate() resolves the font, splits the text into lines for
 * the rectangle's width, then walks the lines and their code points, adding a quad per glyph to
 * the draw list. Measuring and drawing share one cached font, which is looked up again when the
 * font path changes. Vertical positions grow upwards, so later lines get smaller y values.
 */
#include "host/ui/Text.h"

#include "host/render/UiPass.h"
#include "host/ui/Canvas.h"
#include "host/ui/Font.h"

BS_COMPONENT(Text)

void Text::Describe(ComponentType<Text>& t) {
    t.field("text", &Text::text)
        .field("font", &Text::font)
        .field("fontSize", &Text::fontSize)
        .field("alignment", &Text::alignment)
        .field("wrap", &Text::wrap)
        .field("lineSpacing", &Text::lineSpacing)
        .field("color", &Text::color)
        .field("raycastTarget", &Text::raycastTarget);
}

// The returned reference is to the cache member itself, so a later call after a path change
// replaces what it refers to.
const std::shared_ptr<Font>& Text::resolvedFont() const {
    if (!m_font || m_fontPath != font) {
        m_font = Font::get(font);
        m_fontPath = font;
    }
    return m_font;
}

std::vector<std::string> Text::layoutLines(float width) const {
    std::vector<std::string> lines;
    const Font& f = *resolvedFont();
    size_t start = 0;
    // The <= lets a final empty paragraph through: "a\n" gives "a" and "", and empty text gives
    // one empty line.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!wrap || f.measure(para, fontSize) <= width) {
            lines.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string candidate = line.empty() ? word : line + " " + word;
                // A line is broken only when it already holds something, so a single word wider
                // than the rectangle stays whole on its own line.
                if (!line.empty() && f.measure(candidate, fontSize) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

void Text::populate(UiDrawList& out, const Canvas& canvas, const Rect& r) const {
    if (text.empty() || !(fontSize > 0)) return;
    const Font& f = *resolvedFont();
    if (!f.valid()) return;
    float s = fontSize / f.bakedSize();
    float lineH = f.lineHeight() * s * lineSpacing;
    std::vector<std::string> lines = layoutLines(r.width);
    float blockH = lineH * static_cast<float>(lines.size());
    // The enum runs row by row, three to a row: MiddleRight is 5, giving column 2 and row 1.
    int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    // With a height of 100 and a block 40 high, the middle row starts at r.y + 70 and ends at r.y
    // + 30.
    float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + blockH) * 0.5f : r.y + blockH;
    Color c = drawColor();
    const Texture* atlas = f.atlas().get();
    for (size_t li = 0; li < lines.size(); ++li) {
        float w = f.measure(lines[li], fontSize);
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
        float baseline = top - f.ascent() * s - lineH * static_cast<float>(li);
        for (uint32_t cp : Font::decodeUtf8(lines[li])) {
            const Font::Glyph& g = f.glyph(cp);
            Vec2 a{x + g.offset.x * s, baseline + g.offset.y * s};
            addCanvasQuad(out, canvas, a, a + g.size * s, g.uvMin, g.uvMax, c, atlas);
            x += g.advance * s;
        }
    }
}
