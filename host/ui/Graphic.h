// Graphic: a UI element that draws (an image, a text) and can be hit by the pointer.
#pragma once

#include "host/ui/UiRect.h"

class UiDrawList;
class Canvas;

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    // Adds this element's quads to `out` (canvas units mapped through `canvas`).
    virtual void populate(UiDrawList& out, const Canvas& canvas, const Rect& rect) const = 0;
    // Colour tint applied by a selectable's transition (pressed, highlighted ...).
    Color tint = Color::white();
    Color drawColor() const { return color * tint; }

    static void describeGraphic(ComponentType<Graphic>& t);
};

// Maps a canvas-space rectangle corner to the output and adds the quad.
void addCanvasQuad(UiDrawList& out, const Canvas& canvas, Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax,
                   Color c, const class Texture* tex);
