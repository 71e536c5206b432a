// The OpenGL renderer's state and the steps of a frame, shared by the files that
// implement them (internal to host/render; users see GlRenderer.h):
//   GlRenderer.cpp   programs, set-up and tear-down, the frame (views and passes)
//   GlResources.cpp  GPU copies of meshes and textures, dropped when unused
//   GlBatches.cpp    the frame's batches and instance data (view independent)
//   GlPasses.cpp     drawing one view: surfaces, sprites, lines, particles, screen fills
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/render/GlRenderer.h"
#include "host/render/Material.h"
#include "host/render/Mesh.h"
#include "host/render/RenderList.h"
#include "host/render/Shader.h"
#include "host/render/Texture.h"

struct GlRenderer::Impl {
    // The size of the light arrays in shaders/surface.frag.glsl.
    static constexpr int MAX_LIGHTS = 8;
    enum ProgramId { P_SURFACE, P_TEXTURED, P_SCREEN, P_COUNT };

    // Per-instance records (match the attribute layouts of the programs).
    struct SurfaceInstance {
        float model[16];
        Color color;
        Color emission;
        Color blend; // rgb: the "_BlendColor", a: "_Blend"
    };
    struct LineVertex {
        Vec3 pos;
        Color color;
        Vec2 uv;
    };

    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        uint64_t lastUsed = 0;
    };
    struct GpuTexture {
        GLuint tex = 0;
        uint64_t version = 0;
        uint64_t lastUsed = 0;
    };
    // A run of instances drawn with one call.
    struct Batch {
        int pass = 0;
        uint32_t layer = 0;
        const Mesh* mesh = nullptr;      // surface batches
        const Material* material = nullptr;
        const Texture* texture = nullptr;
        bool lit = false;
        size_t first = 0, count = 0;     // into the instance array of its kind
        float sortDepth = 0;             // transparent: distance from the first view
    };

    bool ready = false;
    GLuint programs[P_COUNT] = {};
    struct Uniforms {
        GLint viewProj = -1, tex = -1, lit = -1, ambient = -1, cameraPos = -1, lightPos = -1,
              lightColor = -1, right = -1, up = -1, mode = -1, invViewProj = -1, color = -1,
              skyTop = -1, skyHorizon = -1, skyBottom = -1;
    } u[P_COUNT];
    // The surface program for each number of lights (0 to MAX_LIGHTS), its light loop
    // unrolled; programs[P_SURFACE] and u[P_SURFACE] are the one in use.
    GLuint surfacePrograms[MAX_LIGHTS + 1] = {};
    Uniforms surfaceUniforms[MAX_LIGHTS + 1];
    GLuint instanceVbo = 0;               // mesh instances, per frame
    GLuint lineVao = 0, lineVbo = 0, lineIbo = 0;
    GLuint spriteVao = 0, spriteVbo = 0;     // sprite quads, per frame
    GLuint particleVao = 0, particleVbo = 0; // particle quads, per view
    GLuint quadIbo = 0;                      // 0 1 3, 0 3 2 for every quad
    size_t quadIboQuads = 0;
    GLuint screenVao = 0;
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<uint64_t, GpuTexture> textures;
    std::shared_ptr<Texture> softDot; // default particle picture
    uint64_t frame = 0;
    RenderStats stats;

    // Per-frame scratch, kept to avoid reallocation.
    std::vector<SurfaceInstance> surfaceInst;
    std::vector<LineVertex> spriteVerts;   // 4 per sprite, batch ranges count quads
    std::vector<LineVertex> particleVerts; // 4 per particle, rebuilt per view
    const RenderList* frameList = nullptr;
    std::vector<Batch> surfaceBatches, spriteBatches, particleBatches;
    // One draw call of the frame, in drawing order: kind, pass and layer, and an index
    // into the batches of its kind (or into lineDraws).
    enum class DrawKind { Surface, Sprite, Line, Particle };
    struct Draw {
        DrawKind kind;
        int pass;
        uint32_t layer;
        uint32_t index;
    };
    struct LineDraw {
        const Texture* tex;
        uint32_t layer;
        std::vector<uint32_t> items; // into RenderList::lines
    };
    std::vector<LineDraw> lineDraws;
    std::vector<Draw> opaqueDraws, blendedDraws;
    std::vector<size_t> particleFirst; // per particle batch: its first quad in particleVerts
    std::vector<uint32_t> order;
    std::vector<const Mesh*> meshOf; // per mesh item: what it draws this frame (chooseMeshes)
    std::vector<LineVertex> lineVerts;
    std::vector<uint32_t> lineIdx;
    size_t surfaceBase = 0; // byte offset in instanceVbo

    ~Impl();
    Result<void> init();
    void render(const RenderList& list, const RenderTarget& target);

    // GPU copies (GlResources.cpp)
    static void freeMesh(GpuMesh& g);
    GpuMesh& gpuMesh(const Mesh* mesh);
    GLuint gpuTexture(const Texture* t);
    void evict();

    // The frame's batches (GlBatches.cpp)
    void chooseMeshes(const RenderList& list, int targetHeight);
    void buildDraws(const RenderList& list, Vec3 eye, int targetHeight);
    void addSurfaceInstance(const MeshItem& item, const Material* mat);
    void addSpriteQuad(const SpriteItem& s, const Material* mat);
    void ensureQuadIndices(size_t quads);
    void uploadInstances(const RenderList& list);

    // Drawing one view (GlPasses.cpp)
    static void instanceAttribs(size_t base, size_t stride, size_t first,
                                std::initializer_list<std::pair<GLuint, int>> layout);
    void setBlend(int pass);
    void drawList(const std::vector<Draw>& draws, const RenderList& list, const RenderView& view,
                  const Mat4& viewProj);
    void useSurfaceProgram(const RenderList& list, const RenderView& view, const Mat4& viewProj);
    void useTexturedProgram(const Mat4& viewProj);
    void drawSurfaceBatch(const Batch& b, int& lit);
    void drawSpriteBatch(const Batch& b);
    void buildParticleVerts(const RenderView& view);
    void drawParticleBatch(uint32_t index);
    void drawLineDraw(const RenderList& list, const RenderView& view, const LineDraw& d);
    void appendStrip(const RenderList& list, const LineItem& l, Vec3 eye);
    void drawScreen(int mode, const Mat4& invViewProj, const RenderView& view, Color color);

    static int passOf(BlendMode b) { return b == BlendMode::Opaque ? 0 : (b == BlendMode::Alpha ? 1 : 2); }
    static uint64_t texId(const Texture* t) { return t ? t->id() : 0; }
    static const Material* defaultMaterial(ShaderKind k) {
        static const std::shared_ptr<Material> lit = Material::create(Shader::get(ShaderKind::Lit));
        static const std::shared_ptr<Material> sprite = Material::create(Shader::get(ShaderKind::Sprite));
        static const std::shared_ptr<Material> line = Material::create(Shader::find("Unlit/Transparent"));
        static const std::shared_ptr<Material> particle = Material::create(Shader::get(ShaderKind::Additive));
        switch (k) {
        case ShaderKind::Sprite: return sprite.get();
        case ShaderKind::Unlit: return line.get();
        case ShaderKind::Additive: return particle.get();
        default: return lit.get();
        }
    }
};
