// Reads a scene's rendering components into a RenderList: cameras become views (sorted
// by depth; two eye views each in stereo), lights, mesh, sprite, line, trail and
// particle renderers become items, and the screen fader becomes the frame's fade.
// Only live components (active in the tree and enabled) are drawn.
#pragma once

#include "host/render/RenderList.h"

class Scene;

struct CollectOptions {
    int width = 1280; // target size in pixels (for aspect ratios)
    int height = 720;
    bool stereo = false;
    float eyeSeparation = 0.064f; // metres between the eyes
};

class RenderCollector {
public:
    void collect(const Scene& scene, RenderList& out, const CollectOptions& options = {});

private:
    std::vector<Vec3> m_scratch;
};
