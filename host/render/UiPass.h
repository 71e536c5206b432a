// The 2D pass: textured, coloured quads for the UI and the immediate-mode overlay,
// drawn over the frame in screen pixels (origin bottom left) or placed in the world
// (world-space canvases, depth tested against the scene).
//
// The UI side fills a UiDrawList (no GL); UiPass turns it into a few draw calls, one
// per run of quads sharing a texture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/core/Result.h"
#include "host/math/Math.h"
#include "host/render/GlRenderer.h"

class Texture;

struct UiVertex {
    Vec3 position;
    Vec2 uv;
    Color color;
};

struct UiBatch {
    const Texture* texture = nullptr; // none: white
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0; // six per quad
};

class UiDrawList {
public:
    // An axis-aligned quad in pixels; uv (0,0) at the bottom left of the image.
    void rect(Vec2 min, Vec2 max, Color c, const Texture* tex = nullptr, Vec2 uvMin = {0, 0},
              Vec2 uvMax = {1, 1});
    // Any quad, corners in order bottom-left, bottom-right, top-right, top-left.
    void quad(const Vec3 corners[4], const Vec2 uvs[4], Color c, const Texture* tex);
    // A polygon fan around `centre` (radial fills); points in order.
    void fan(Vec3 centre, Vec2 centreUv, const std::vector<Vec3>& rim, const std::vector<Vec2>& rimUv,
             Color c, const Texture* tex);
    void line(Vec2 a, Vec2 b, float width, Color c);
    void clear() {
        vertices.clear();
        batches.clear();
    }
    bool empty() const { return vertices.empty(); }

    std::vector<UiVertex> vertices;
    std::vector<UiBatch> batches;

private:
    void push(const UiVertex& v, const Texture* tex);
};

class UiPass {
public:
    UiPass();
    ~UiPass();
    Result<void> init(); // context current
    // Screen pixels over the whole target.
    void drawScreen(const UiDrawList& list, const RenderTarget& target);
    // World-space quads seen through a view (depth tested unless told not to; never
    // written). The headset's screen panel is drawn over the scene, untested.
    void drawWorld(const UiDrawList& list, const Mat4& viewProjection, const RenderTarget& target,
                   float vx, float vy, float vw, float vh, bool depthTest = true);
    int drawCalls() const { return m_drawCalls; }
    struct Impl; // GL objects

private:
    std::unique_ptr<Impl> m;
    int m_drawCalls = 0;
};
