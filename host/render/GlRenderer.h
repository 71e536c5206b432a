// The OpenGL 3.3 core renderer: draws a RenderList into a render target.
//
// What it does per frame: uploads meshes and textures it has not seen (or that
// changed), draws repeated meshes instanced and batches sprites sharing a texture
// (a thousand identical cells cost one draw call), builds camera-facing strips for
// lines and trails and billboards for particles, and draws each view in three passes: opaque, alpha
// blended (back to front), additive. The screen fade goes over everything.
//
// Every call needs the GL context current on the calling thread. GL objects are freed
// by the destructor (context current) or dropped after a few hundred frames unused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Result.h"
#include "host/render/RenderList.h"

// RGBA8 pixels, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    Color pixel(int x, int y) const; // y = 0 is the top row
};

// Where a frame goes: a framebuffer object (0 = the window's default framebuffer) and
// its size in pixels. Views place themselves inside it with their viewport rectangles.
struct RenderTarget {
    unsigned framebuffer = 0;
    int width = 0;
    int height = 0;
};

struct RenderStats {
    int drawCalls = 0;
    int instances = 0; // mesh + sprite + particle instances drawn
    int triangles = 0;
    int views = 0;
};

// An offscreen colour + depth target that can be read back. With `samples` > 1 it
// draws multisampled (clamped to what the driver offers) and resolve() blits that into
// a single-sample colour buffer, which read() and resolvedTarget() use.
class Framebuffer {
public:
    Framebuffer() = default;
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    Result<void> create(int width, int height, int samples = 1);
    // Where drawing goes.
    RenderTarget target() const { return {m_msFbo ? m_msFbo : m_fbo, m_width, m_height}; }
    // The single-sample picture (after resolve()).
    RenderTarget resolvedTarget() const { return {m_fbo, m_width, m_height}; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int samples() const { return m_samples; }
    // Multisampled: averages the samples into the single-sample buffer. Else nothing.
    void resolve() const;
    // Resolves and reads the colour buffer (waits for the GPU).
    void read(Image& out) const;

private:
    void release();
    unsigned m_fbo = 0, m_color = 0, m_depth = 0;
    unsigned m_msFbo = 0, m_msColor = 0;
    int m_width = 0, m_height = 0, m_samples = 1;
};

// Framebuffers around colour textures made elsewhere (a headset runtime's swapchain
// images), one per texture, sharing one depth buffer of the same size.
class TextureTargets {
public:
    TextureTargets() = default;
    ~TextureTargets();
    TextureTargets(const TextureTargets&) = delete;
    TextureTargets& operator=(const TextureTargets&) = delete;
    Result<void> create(const std::vector<unsigned>& colorTextures, int width, int height);
    size_t size() const { return m_fbos.size(); }
    RenderTarget target(size_t i) const { return {i < m_fbos.size() ? m_fbos[i] : 0u, m_width, m_height}; }
    void release();

private:
    std::vector<unsigned> m_fbos;
    unsigned m_depth = 0;
    int m_width = 0, m_height = 0;
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles and links every program; an error names the program and quotes the
    // driver's log. Shader errors are bugs: a test compiles them all.
    Result<void> init();
    bool ready() const;
    // Names of the GPU programs init() builds.
    static std::vector<std::string> programNames();

    void render(const RenderList& list, const RenderTarget& target);
    const RenderStats& stats() const;
    // The GL driver's own description ("4.5 (Core Profile) Mesa 22.3.6", renderer name).
    std::string glDescription() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Compiles and links a GL program (context current); the error names the program and
// stage and quotes the driver's log. Every program of the renderer and the UI pass is
// built with it.
Result<unsigned> compileGlProgram(const char* name, const char* vertexSource, const char* fragmentSource);

// Reads the currently bound read framebuffer into `out` (rows flipped to top-first).
void readPixels(const RenderTarget& target, Image& out);
