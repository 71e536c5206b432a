// Text: a string drawn in its rectangle with a TrueType font, aligned and wrapped.
#pragma once

#include <memory>
#include <string>

#include "host/ui/Graphic.h"

class Font;

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
BS_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
              "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight")

class Text : public Graphic {
public:
    std::string text;
    std::string font;      // a .ttf path; empty: the default font
    float fontSize = 24;   // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;

    // The lines as laid out in a rectangle this wide (wrapping at spaces).
    std::vector<std::string> layoutLines(float width) const;
    void populate(UiDrawList& out, const Canvas& canvas, const Rect& rect) const override;
    const std::shared_ptr<Font>& resolvedFont() const;
    void onCreate() override { raycastTarget = false; }
    static void Describe(ComponentType<Text>& t);

private:
    mutable std::shared_ptr<Font> m_font;
    mutable std::string m_fontPath;
};
