/*
 * Lays out the UI tree, feeds it input and draws it, at three points of the engine's frame. Layout
 * walks down from each canvas, giving a child its rectangle before descending into it; drawing
 * later walks the tree again, reads those rectangles and fills quad lists. The layout stored by
 * afterFrame serves the next pollInput, so pointer events are tested against current rectangles,
 * and it is redone there when scene, frame or canvases no longer match. In overlay the canvases go
 * into the lists first and the immediate-mode commands follow, and then UiPass draws them.
 */
#include "host/ui/UiSubsystem.h"

#include <algorithm>

#include "host/core/Log.h"
#include "host/time/Time.h"
#include "host/render/Camera.h"
#include "host/render/RenderSubsystem.h"
#include "host/render/UiPass.h"
#include "host/ui/Canvas.h"
#include "host/ui/EventSystem.h"
#include "host/ui/Font.h"
#include "host/ui/Graphic.h"
#include "host/ui/LayoutGroup.h"
#include "host/ui/Overlay.h"
#include "host/ui/Slider.h"

UiSubsystem::UiSubsystem() = default;
UiSubsystem::~UiSubsystem() = default;

void installUi(Engine& engine) { engine.addSubsystem(std::make_unique<UiSubsystem>()); }

namespace {
// Expects the node's own rectangle to be set already, since the children's are computed from it.
// The slider runs first so that what it changes on its fill and handle counts in this same pass.
void layoutNode(UiRect& node) {
    SceneObject& o = node.object();
    if (Slider* s = o.getComponent<Slider>()) s->updateVisuals();
    std::vector<UiRect*> kids;
    for (Transform* c : o.transform().children())
        if (UiRect* r = c->object().getComponent<UiRect>()) {
            if (c->object().getComponent<Canvas>()) continue; // laid out as its own root
            // The flag is left from the last pass. Without clearing it, a child whose group was
            // since removed or disabled would keep its old group rectangle, because the loop below
            // skips driven children.
            r->clearLayoutDriven();
            kids.push_back(r);
        }
    if (kids.empty()) return; // a leaf: no group to arrange (large bar graphs are mostly leaves)
    if (LayoutGroup* g = o.getComponent<LayoutGroup>(); g && g->isActiveAndEnabled()) g->arrange(node);
    // Children the group placed keep that rectangle and the others fall back to their anchors. An
    // inactive child still gets a rectangle, but nothing below it is laid out.
    for (UiRect* k : kids) {
        if (!k->layoutDriven()) k->setRect(k->computeRect(node.rect()));
        if (k->object().isActiveInTree()) layoutNode(*k);
    }
}

// Appends a node's quads before those of its children. An object without a UiRect draws nothing
// itself, yet its children are still visited, while an inactive one cuts off its whole subtree.
void drawNode(SceneObject& o, const Canvas& canvas, UiDrawList& out) {
    if (!o.isActiveInTree()) return;
    UiRect* r = o.getComponent<UiRect>();
    if (r) {
        if (Slider* s = o.getComponent<Slider>(); s && s->isActiveAndEnabled() && !s->fillRect)
            s->populateDefault(out, canvas);
        for (const auto& c : o.components()) // no list per element: bar graphs have hundreds
            if (componentIsA<Graphic>(*c)) {
                auto* g = static_cast<Graphic*>(c.get());
                if (g->isActiveAndEnabled()) g->populate(out, canvas, r->rect());
            }
    }
    for (Transform* c : o.transform().children()) {
        // A nested canvas is drawn from its own entry in the sorted list, with its own order and
        // space; following it here would draw it twice.
        if (c->object().getComponent<Canvas>()) continue;
        drawNode(c->object(), canvas, out);
    }
}

std::vector<Canvas*> sortedCanvases(Scene& scene) {
    auto v = Canvas::liveIn(scene);
    // The stable sort keeps canvases of equal order in the sequence liveIn gave them, so orders 1,
    // 0, 1 become 0, first 1, second 1.
    std::stable_sort(v.begin(), v.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return v;
}
} // namespace

void UiSubsystem::layout(Scene& scene) {
    for (Canvas* c : Canvas::liveIn(scene)) {
        UiRect* r = c->getComponent<UiRect>();
        if (!r) continue;
        r->setRect(c->canvasRect());
        layoutNode(*r);
    }
}

void UiSubsystem::build(Scene& scene, UiDrawList& screen, UiDrawList& world) {
    for (Canvas* c : sortedCanvases(scene)) drawNode(c->object(), *c, c->isWorldSpace() ? world : screen);
}

void UiSubsystem::buildOverlay(UiDrawList& out, int h) {
    const auto& cmds = Overlay::frame().commands();
    if (cmds.empty()) return;
    // Applies the command's frame first and then flips y, since commands count down from the top
    // and the output counts up from the bottom: with h = 1080, y = 100 becomes 980.
    auto P = [h](const OverlayFrame& f, Vec2 p) {
        Vec2 q = f.apply(p);
        return Vec3{q.x, static_cast<float>(h) - q.y, 0};
    };
    static std::shared_ptr<Font> font;
    for (const OverlayCommand& c : cmds) {
        const OverlayRect& r = c.rect;
        Vec2 a{r.x, r.y}, b{r.x + r.width, r.y + r.height};
        // Corners in the command's frame (y down), bottom-left first on screen.
        Vec3 q[4] = {P(c.frame, {a.x, b.y}), P(c.frame, {b.x, b.y}), P(c.frame, {b.x, a.y}), P(c.frame, {a.x, a.y})};
        Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        switch (c.kind) {
        case OverlayCommand::Kind::FillRect: out.quad(q, uv, c.color, nullptr); break;
        case OverlayCommand::Kind::Texture: out.quad(q, uv, c.color, c.texture.get()); break;
        case OverlayCommand::Kind::OutlineRect:
            // The modulo closes the outline: the fourth edge runs from q[3] back to q[0].
            for (int i = 0; i < 4; ++i)
                out.line({q[i].x, q[i].y}, {q[(i + 1) % 4].x, q[(i + 1) % 4].y}, c.thickness, c.color);
            break;
        case OverlayCommand::Kind::Line: {
            Vec3 f = P(c.frame, c.from), t = P(c.frame, c.to);
            out.line({f.x, f.y}, {t.x, t.y}, c.thickness, c.color);
            break;
        }
        // Text starts at the rectangle's top left and breaks at newlines alone; the rectangle's
        // width and height neither wrap nor clip it. The font is fetched at the first text command
        // and then kept, and an invalid font skips this command but not those after it.
        case OverlayCommand::Kind::Text: {
            if (!font) font = Font::defaultFont();
            if (!font->valid()) break;
            // Glyph measures are in baked pixels and s scales them: baked at 28, s is 0.5 and an
            // advance of 20 moves x by 10.
            const float size = 14, s = size / font->bakedSize();
            float x = a.x, baseline = a.y + font->ascent() * s;
            for (uint32_t cp : Font::decodeUtf8(c.text)) {
                if (cp == '\n') {
                    x = a.x;
                    baseline += font->lineHeight() * s;
                    continue;
                }
                const Font::Glyph& g = font->glyph(cp);
                // Glyph box in y-down pixels: top = baseline - (offset.y + size.y) * s.
                float gx = x + g.offset.x * s, gy = baseline - (g.offset.y + g.size.y) * s;
                Vec3 gq[4] = {P(c.frame, {gx, gy + g.size.y * s}), P(c.frame, {gx + g.size.x * s, gy + g.size.y * s}),
                              P(c.frame, {gx + g.size.x * s, gy}), P(c.frame, {gx, gy})};
                Vec2 guv[4] = {g.uvMin, {g.uvMax.x, g.uvMin.y}, g.uvMax, {g.uvMin.x, g.uvMax.y}};
                out.quad(gq, guv, c.color, font->atlas().get());
                x += g.advance * s;
            }
            break;
        }
        }
    }
}

std::vector<std::pair<Canvas*, Rect>> UiSubsystem::canvasState(Scene& scene) {
    std::vector<std::pair<Canvas*, Rect>> v;
    for (Canvas* c : Canvas::liveIn(scene)) v.emplace_back(c, c->canvasRect());
    // Sorted by address so that two snapshots compare equal whatever order liveIn returns. The
    // stored pointers serve for comparison alone and may outlive their canvases, so don't
    // dereference them.
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return v;
}

void UiSubsystem::layoutAndRemember(Scene& scene) {
    layout(scene);
    m_laidOutScene = &scene;
    // A layout stored in frame 41 is accepted by pollInput in frame 42; a larger gap forces a new
    // one.
    m_laidOutFrame = Time::state().frameSerial;
    m_laidOut = canvasState(scene);
}

void UiSubsystem::pollInput() {
    Engine* e = Engine::instance();
    Scene* s = e ? e->scene() : nullptr;
    if (!s) return;
    // The rects are those the last frame laid out after its hooks (and drew). They are
    // laid out again before input only when that layout is not of the frame just gone,
    // of this scene, with the same canvases at the same sizes (a new scene, a canvas
    // made or removed since, a resized output).
    if (m_laidOutScene != s || m_laidOutFrame + 1 != Time::state().frameSerial ||
        m_laidOut != canvasState(*s))
        layoutAndRemember(*s);
    if (EventSystem* es = EventSystem::current(); es && &es->scene() == s) es->process();
}

void UiSubsystem::afterFrame() {
    Engine* e = Engine::instance();
    if (Scene* s = e ? e->scene() : nullptr) layoutAndRemember(*s);
}

void UiSubsystem::overlay() {
    Engine* e = Engine::instance();
    Scene* s = e ? e->scene() : nullptr;
    RenderSubsystem* rs = e ? e->subsystem<RenderSubsystem>() : nullptr;
    if (!s || !rs || !rs->renderedThisFrame()) return;
    // Initialisation is tried once. After a failure the flag stops further attempts and repeated
    // log lines, while layout and input carry on without drawing.
    if (!m_pass && !m_passFailed) {
        m_pass = std::make_unique<UiPass>();
        if (auto r = m_pass->init(); !r) {
            Log::error("UI drawing is off: " + r.error().message());
            m_pass.reset();
            m_passFailed = true;
        }
    }
    if (!m_pass) return;
    RenderTarget target = rs->target();
    // In the headset the screen is a panel hanging in front of the head.
    const RenderSubsystem::ScreenPanel* panel = rs->screenPanel();
    int screenH = panel ? panel->height : target.height;
    Overlay::setScreenSize(panel ? panel->width : target.width, screenH);
    UiDrawList screen, world;
    build(*s, screen, world);
    if (!world.empty())
        for (const RenderView& v : rs->lastList().views)
            m_pass->drawWorld(world, v.projection * v.view, target, v.viewport.x, v.viewport.y, v.viewport.w,
                              v.viewport.h);
    // Appended to the same list as the screen canvases, so the overlay's quads come after theirs.
    buildOverlay(screen, screenH);
    if (panel) {
        // Read from right to left, the product takes panel pixels to the world, then into the
        // view, then to clip space.
        for (const RenderView& v : rs->lastList().views)
            m_pass->drawWorld(screen, v.projection * v.view * panel->toWorld, target, v.viewport.x, v.viewport.y,
                              v.viewport.w, v.viewport.h, false);
    } else {
        m_pass->drawScreen(screen, target);
    }
}
