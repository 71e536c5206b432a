/*
 * Records drawing commands for the current frame into one shared list, stamping each with the pen
 * colour and drawing frame in force. Every access to the list or its draw state first compares the
 * frame counter with the stored stamp and starts afresh when it has changed. The screen size is
 * kept apart from this and survives from frame to frame.
 */
#include "host/ui/Overlay.h"

#include <cmath>

#include "host/time/Time.h"

namespace {
int g_width = 1280;
int g_height = 720;
} // namespace

OverlayFrame OverlayFrame::rotatedAbout(float degrees, Vec2 pivot) const {
    const double rad = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const float cs = static_cast<float>(std::cos(rad));
    const float sn = static_cast<float>(std::sin(rad));
    // With y down, the usual rotation matrix turns clockwise on screen.
    // R = [cs -sn; sn cs]; new map p -> M(R p + pivot - R pivot).
    OverlayFrame o;
    // The turn is applied to a point first and the existing map second. From the identity, 90
    // degrees about (10, 0) gives tx = 10 and ty = -10, so (20, 0) lands on (10, 10), below the
    // pivot, while the pivot itself stays put.
    o.a = a * cs + c * sn;
    o.b = b * cs + d * sn;
    o.c = -a * sn + c * cs;
    o.d = -b * sn + d * cs;
    const float px = pivot.x - (cs * pivot.x - sn * pivot.y);
    const float py = pivot.y - (sn * pivot.x + cs * pivot.y);
    o.tx = a * px + c * py + tx;
    o.ty = b * px + d * py + ty;
    return o;
}

Overlay& Overlay::frame() {
    static Overlay o;
    o.refresh();
    return o;
}

void Overlay::refresh() const {
    const uint64_t now = Time::frameCount();
    // m_stamped tells a list that was never used from one stamped in frame 0, as m_stamp starts at
    // 0 too.
    if (m_stamped && m_stamp == now) return;
    m_stamped = true;
    m_stamp = now;
    m_commands.clear();
    m_color = Color{1, 1, 1, 1};
    m_frame = OverlayFrame{};
}

void Overlay::setColor(Color c) {
    refresh();
    m_color = c;
}
Color Overlay::color() const {
    refresh();
    return m_color;
}
void Overlay::rotateFrame(float degrees, Vec2 pivot) {
    refresh();
    m_frame = m_frame.rotatedAbout(degrees, pivot);
}
const OverlayFrame& Overlay::currentFrame() const {
    refresh();
    return m_frame;
}
void Overlay::resetFrame() {
    refresh();
    m_frame = OverlayFrame{};
}

// The reference points into the vector, so it holds only until the next command is added or the
// list is cleared; callers fill in their fields at once.
OverlayCommand& Overlay::add(OverlayCommand::Kind k) const {
    refresh();
    OverlayCommand& c = m_commands.emplace_back();
    c.kind = k;
    c.color = m_color;
    c.frame = m_frame;
    return c;
}

void Overlay::fillRect(OverlayRect r) { add(OverlayCommand::Kind::FillRect).rect = r; }
void Overlay::outlineRect(OverlayRect r, float thickness) {
    OverlayCommand& c = add(OverlayCommand::Kind::OutlineRect);
    c.rect = r;
    c.thickness = thickness;
}
void Overlay::line(Vec2 from, Vec2 to, float width) {
    OverlayCommand& c = add(OverlayCommand::Kind::Line);
    c.from = from;
    c.to = to;
    c.thickness = width;
}
void Overlay::texture(OverlayRect r, std::shared_ptr<const Texture> tex) {
    OverlayCommand& c = add(OverlayCommand::Kind::Texture);
    c.rect = r;
    c.texture = std::move(tex);
}
void Overlay::text(OverlayRect r, std::string text) {
    OverlayCommand& c = add(OverlayCommand::Kind::Text);
    c.rect = r;
    c.text = std::move(text);
}

// Reading also refreshes, so in a frame where nothing was drawn the caller gets an empty list
// rather than the last one.
const std::vector<OverlayCommand>& Overlay::commands() const {
    refresh();
    return m_commands;
}

void Overlay::clear() {
    refresh();
    m_commands.clear();
    m_color = Color{1, 1, 1, 1};
    m_frame = OverlayFrame{};
}

int Overlay::screenWidth() { return g_width; }
int Overlay::screenHeight() { return g_height; }
void Overlay::setScreenSize(int width, int height) {
    // Sizes of zero or less become 1, so code dividing by the width or height never meets zero.
    g_width = width > 0 ? width : 1;
    g_height = height > 0 ? height : 1;
}
