// Immediate-mode screen drawing for overlays (debug read-outs, diagnostics): components
// record draw commands from their onOverlay hook, in screen pixels with y growing
// downwards, and the UI pass rasterises the list after the overlay hooks have run.
//
// The list belongs to the frame it was recorded in: the first use in a new frame
// (Time::frameCount) starts an empty list with the draw state reset (white, no frame
// rotation), so nothing has to clear it and a frame never shows the previous frame's
// commands. Main thread only.
//
// Draw state works like a pen: setColor stays in effect for every later command, and
// rotateFrame turns the drawing frame about a pivot until it is turned back; each
// command stores the colour and the frame (an affine map from its own pixels to the
// screen) that were current when it was recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/math/Math.h"

class Texture;

struct OverlayRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (screen pixels, y down).
struct OverlayFrame {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    // This frame followed by a turn of `degrees` about `pivot` (given in this frame's
    // coordinates). Positive degrees turn clockwise on screen.
    OverlayFrame rotatedAbout(float degrees, Vec2 pivot) const;
};

struct OverlayCommand {
    enum class Kind : uint8_t { FillRect, OutlineRect, Line, Texture, Text };
    Kind kind = Kind::FillRect;
    OverlayRect rect;   // FillRect, OutlineRect, Texture, Text: in the command's frame
    Vec2 from, to;      // Line: in the command's frame
    float thickness = 1; // OutlineRect border, Line width, in pixels
    Color color{1, 1, 1, 1};
    std::shared_ptr<const Texture> texture; // Texture: nullptr draws plain white
    std::string text;                       // Text: the host's default font and size
    OverlayFrame frame;
};

class Overlay {
public:
    // The list of the current frame.
    static Overlay& frame();

    void setColor(Color c);
    Color color() const;
    // Turns the drawing frame by `degrees` (clockwise on screen) about `pivot`; call
    // again with -degrees and the same pivot to turn it back.
    void rotateFrame(float degrees, Vec2 pivot);
    const OverlayFrame& currentFrame() const;
    void resetFrame();

    void fillRect(OverlayRect r);
    void outlineRect(OverlayRect r, float thickness = 1);
    void line(Vec2 from, Vec2 to, float width = 1);
    void texture(OverlayRect r, std::shared_ptr<const Texture> tex);
    void text(OverlayRect r, std::string text);

    const std::vector<OverlayCommand>& commands() const;
    void clear(); // empties the list and resets the draw state

    // Screen size in pixels, set by the window or the headless frame writer.
    static int screenWidth();
    static int screenHeight();
    static void setScreenSize(int width, int height);

private:
    void refresh() const; // starts a new list when the frame has moved on
    OverlayCommand& add(OverlayCommand::Kind k) const;

    mutable std::vector<OverlayCommand> m_commands;
    mutable Color m_color{1, 1, 1, 1};
    mutable OverlayFrame m_frame;
    mutable uint64_t m_stamp = 0;
    mutable bool m_stamped = false;
};
