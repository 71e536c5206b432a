// What one frame draws, as plain data: the views, the lights, and every visible item
// with its world placement. The scene side (RenderCollector) fills it from the
// rendering components; GlRenderer turns it into GL calls. Keeping the two apart lets
// tests and benchmarks hand the GPU side exact inputs, and keeps GL out of components.
//
// Pointers in the list (meshes, materials, textures) are borrowed for the one frame.
#pragma once

#include <cstdint>
#include <vector>

#include "host/math/Math.h"
#include "host/render/Material.h"
#include "host/render/Mesh.h"
#include "host/render/Texture.h"

enum class ClearMode { None, DepthOnly, Color, Sky };
enum class LightType { Directional, Point };

// A rectangle in [0, 1] of the target: (0, 0) bottom left.
struct ViewRect {
    float x = 0, y = 0, w = 1, h = 1;
};

struct RenderView {
    Mat4 view;
    Mat4 projection;
    Vec3 position;
    Quat rotation;
    ViewRect viewport;
    ClearMode clear = ClearMode::Color;
    Color clearColor{0.19f, 0.3f, 0.47f, 1};
    // Sky: the colour looking straight up, at the horizon and straight down.
    Color skyTop{0.25f, 0.45f, 0.8f, 1};
    Color skyHorizon{0.75f, 0.82f, 0.9f, 1};
    Color skyBottom{0.3f, 0.3f, 0.32f, 1};
    uint32_t cullingMask = 0xFFFFFFFFu; // layers drawn by this view
};

struct LightItem {
    LightType type = LightType::Directional;
    Vec3 position;
    Vec3 direction{0, -1, 0}; // where the light shines (directional)
    Color color = Color::white();
    float intensity = 1;
    float range = 10; // point lights fade to nothing at this distance
};

struct MeshItem {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    Mat4 model;
    uint32_t layer = 0;
};

struct SpriteItem {
    const Texture* texture = nullptr; // none: white
    const Material* material = nullptr;
    Mat4 model; // the 1x1 quad centred on the origin placed in the world (size and pivot included)
    Vec2 uvMin{0, 0}, uvMax{1, 1};
    Color color = Color::white();
    bool flipX = false, flipY = false;
    int sortingOrder = 0;
    uint32_t layer = 0;
};

struct LinePoint {
    Vec3 position;
    float width = 0.1f;
    Color color = Color::white();
};

// A polyline drawn as a strip that turns to face each view.
struct LineItem {
    const Material* material = nullptr;
    uint32_t firstPoint = 0; // into RenderList::linePoints
    uint32_t pointCount = 0;
    bool loop = false;
    uint32_t layer = 0;
};

struct Particle {
    Vec3 position;
    float size = 0.1f;
    Color color = Color::white();
    float rotation = 0; // degrees, about the view direction
};

struct ParticleBatch {
    const Material* material = nullptr;
    uint32_t first = 0; // into RenderList::particles
    uint32_t count = 0;
    uint32_t layer = 0;
};

struct RenderList {
    std::vector<RenderView> views;
    std::vector<LightItem> lights;
    Color ambient{0.25f, 0.25f, 0.28f, 1};
    std::vector<MeshItem> meshes;
    std::vector<SpriteItem> sprites;
    std::vector<LineItem> lines;
    std::vector<LinePoint> linePoints;
    std::vector<ParticleBatch> particleBatches;
    std::vector<Particle> particles;
    // Drawn over everything in every view: the screen fader. Alpha 0 draws nothing.
    Color fade{0, 0, 0, 0};

    void clear() {
        views.clear();
        lights.clear();
        meshes.clear();
        sprites.clear();
        lines.clear();
        linePoints.clear();
        particleBatches.clear();
        particles.clear();
        fade = {0, 0, 0, 0};
    }
    // A polyline from points with widths and colours blended from start to end by
    // distance along the line.
    void addLine(const Material* material, const std::vector<Vec3>& points, float startWidth,
                 float endWidth, Color startColor, Color endColor, bool loop, uint32_t layer = 0);
};

// Camera placement helpers for views.
RenderView makePerspectiveView(Vec3 position, Quat rotation, float fovYDeg, float aspect,
                               float zNear, float zFar);
// A headset eye as the runtime reports it: where it sits and where it looks relative
// to the head (the camera), and the tangents of its four field-of-view half angles.
struct EyeView {
    Vec3 position;
    Quat rotation;
    float tanLeft = -1, tanRight = 1, tanUp = 1, tanDown = -1;
};
// The view of one eye of a camera at `cameraPosition`/`cameraRotation` (the head).
RenderView makeEyeView(Vec3 cameraPosition, Quat cameraRotation, const EyeView& eye, float zNear, float zFar);
// Two eye views side by side (left eye on the left half), as a headset presents them.
void makeStereoViews(RenderView mono, float eyeSeparation, float fovYDeg, float eyeAspect,
                     float zNear, float zFar, RenderView& left, RenderView& right);
