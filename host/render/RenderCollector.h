// Reads a scene's rendering components into a RenderList: cameras become views (sorted
// by depth; two eye views each in stereo), lights, mesh, sprite, line, trail and
// particle renderers become items, and the screen fader becomes the frame's fade.
// Only live components (active in the tree and enabled) are drawn; they are found
// through their live lists (LiveList.h), not by searching the scene.
#pragma once

#include <span>

#include "host/render/RenderList.h"

class Scene;
class MeshRenderer;
class SpriteRenderer;
class LineRenderer;
class TrailRenderer;
class ParticleEmitter;

struct CollectOptions {
    int width = 1280; // target size in pixels (for aspect ratios)
    int height = 720;
    bool stereo = false;
    float eyeSeparation = 0.064f; // metres between the eyes
    // A headset's eyes: when given, every camera draws one view per eye, side by side in
    // its rectangle (eye i in the i-th slice), placed and shaped as the runtime says.
    std::span<const EyeView> eyes;
};

class RenderCollector {
public:
    void collect(const Scene& scene, RenderList& out, const CollectOptions& options = {});

private:
    void addMesh(MeshRenderer& r, RenderList& out);
    void addSprite(SpriteRenderer& s, RenderList& out);
    void addLine(LineRenderer& l, RenderList& out);
    void addTrail(TrailRenderer& t, RenderList& out, double now);
    void addParticles(ParticleEmitter& e, RenderList& out);
    std::vector<Vec3> m_scratch;
};
