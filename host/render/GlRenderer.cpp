#include "host/render/GlRenderer.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/core/Log.h"
#include "host/render/shaders/Shaders.h"

namespace {

// ---- programs ---------------------------------------------------------------------------

// The size of the light arrays in shaders/surface.frag.glsl.
constexpr int MAX_LIGHTS = 8;

struct ProgramSource {
    const char* name;
    const char* vs;
    const char* fs;
};
// Lines, sprites and particles are all world-space quads with a colour and texture
// coordinates, built on the CPU: one "textured" program draws them. (Expanding quads
// here costs far less than per-instance overhead in software GL drivers, and still gives
// one draw call per batch.)
const ProgramSource PROGRAMS[] = {
    {"surface", shaders::surfaceVert, shaders::surfaceFrag},
    {"textured", shaders::texturedVert, shaders::texturedFrag},
    {"screen", shaders::screenVert, shaders::screenFrag},
};
enum ProgramId { P_SURFACE, P_TEXTURED, P_SCREEN, P_COUNT };

std::string shaderLog(GLuint s) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

Result<GLuint> compile(const ProgramSource& src) {
    auto stage = [&](GLenum type, const char* text, const char* what) -> Result<GLuint> {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            std::string log = shaderLog(s);
            glDeleteShader(s);
            return makeError(std::string("program \"") + src.name + "\" " + what,
                             "shader does not compile: " + log);
        }
        return s;
    };
    auto vs = stage(GL_VERTEX_SHADER, src.vs, "vertex stage");
    if (!vs) return vs.error();
    auto fs = stage(GL_FRAGMENT_SHADER, src.fs, "fragment stage");
    if (!fs) {
        glDeleteShader(*vs);
        return fs.error();
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, *vs);
    glAttachShader(p, *fs);
    glLinkProgram(p);
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(p, len, nullptr, log.data());
        glDeleteProgram(p);
        return makeError(std::string("program \"") + src.name + "\"", "does not link: " + log);
    }
    return p;
}

// ---- per-instance records (match the attribute layouts above) ---------------------------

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

int passOf(BlendMode b) { return b == BlendMode::Opaque ? 0 : (b == BlendMode::Alpha ? 1 : 2); }

uint64_t texId(const Texture* t) { return t ? t->id() : 0; }

} // namespace

Result<unsigned> compileGlProgram(const char* name, const char* vs, const char* fs) {
    auto p = compile(ProgramSource{name, vs, fs});
    if (!p) return p.error();
    return static_cast<unsigned>(*p);
}

// ---- Image / Framebuffer ------------------------------------------------------------------

Color Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::clear();
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Framebuffer::~Framebuffer() { release(); }

void Framebuffer::release() {
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    if (m_color) glDeleteRenderbuffers(1, &m_color);
    if (m_depth) glDeleteRenderbuffers(1, &m_depth);
    m_fbo = m_color = m_depth = 0;
}

Result<void> Framebuffer::create(int width, int height) {
    release();
    if (width <= 0 || height <= 0)
        return makeError("framebuffer", "size must be positive, got " + std::to_string(width) +
                                            "x" + std::to_string(height));
    m_width = width;
    m_height = height;
    glGenFramebuffers(1, &m_fbo);
    glGenRenderbuffers(1, &m_color);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return makeError("framebuffer", fmt::format("incomplete (status 0x{:x})", status));
    }
    return {};
}

void Framebuffer::read(Image& out) const { readPixels(target(), out); }

void readPixels(const RenderTarget& target, Image& out) {
    out.width = target.width;
    out.height = target.height;
    size_t row = static_cast<size_t>(target.width) * 4;
    out.rgba.resize(row * target.height);
    if (target.width <= 0 || target.height <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL's rows start at the bottom; images start at the top.
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < target.height / 2; ++y) {
        uint8_t* a = &out.rgba[y * row];
        uint8_t* b = &out.rgba[(target.height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

// ---- the renderer ---------------------------------------------------------------------------

struct GlRenderer::Impl {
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
        GLint viewProj = -1, tex = -1, lit = -1, ambient = -1, cameraPos = -1, lightCount = -1,
              lightPos = -1, lightColor = -1, right = -1, up = -1, mode = -1, invViewProj = -1,
              color = -1, skyTop = -1, skyHorizon = -1, skyBottom = -1;
    } u[P_COUNT];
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
    std::vector<uint32_t> order;
    std::vector<LineVertex> lineVerts;
    std::vector<uint32_t> lineIdx;
    size_t surfaceBase = 0; // byte offset in instanceVbo

    ~Impl() {
        if (!ready) return;
        for (GLuint p : programs) glDeleteProgram(p);
        for (auto& [id, g] : meshes) freeMesh(g);
        for (auto& [id, t] : textures) glDeleteTextures(1, &t.tex);
        GLuint vaos[] = {lineVao, spriteVao, particleVao, screenVao};
        glDeleteVertexArrays(4, vaos);
        GLuint bufs[] = {instanceVbo, lineVbo, lineIbo, spriteVbo, particleVbo, quadIbo};
        glDeleteBuffers(6, bufs);
    }

    static void freeMesh(GpuMesh& g) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }

    Result<void> init() {
        for (int i = 0; i < P_COUNT; ++i) {
            auto p = compile(PROGRAMS[i]);
            if (!p) return p.error();
            programs[i] = *p;
            Uniforms& x = u[i];
            GLuint id = *p;
            x.viewProj = glGetUniformLocation(id, "u_viewProj");
            x.tex = glGetUniformLocation(id, "u_tex");
            x.lit = glGetUniformLocation(id, "u_lit");
            x.ambient = glGetUniformLocation(id, "u_ambient");
            x.cameraPos = glGetUniformLocation(id, "u_cameraPos");
            x.lightCount = glGetUniformLocation(id, "u_lightCount");
            x.lightPos = glGetUniformLocation(id, "u_lightPos");
            x.lightColor = glGetUniformLocation(id, "u_lightColor");
            x.right = glGetUniformLocation(id, "u_right");
            x.up = glGetUniformLocation(id, "u_up");
            x.mode = glGetUniformLocation(id, "u_mode");
            x.invViewProj = glGetUniformLocation(id, "u_invViewProj");
            x.color = glGetUniformLocation(id, "u_color");
            x.skyTop = glGetUniformLocation(id, "u_skyTop");
            x.skyHorizon = glGetUniformLocation(id, "u_skyHorizon");
            x.skyBottom = glGetUniformLocation(id, "u_skyBottom");
        }
        glGenBuffers(1, &instanceVbo);

        glGenBuffers(1, &quadIbo);
        auto vertexLayout = [](GLuint vao, GLuint vbo, GLuint ibo) {
            glBindVertexArray(vao);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                                  reinterpret_cast<void*>(offsetof(LineVertex, color)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                                  reinterpret_cast<void*>(offsetof(LineVertex, uv)));
        };
        glGenVertexArrays(1, &lineVao);
        glGenBuffers(1, &lineVbo);
        glGenBuffers(1, &lineIbo);
        vertexLayout(lineVao, lineVbo, lineIbo);
        glGenVertexArrays(1, &spriteVao);
        glGenBuffers(1, &spriteVbo);
        vertexLayout(spriteVao, spriteVbo, quadIbo);
        glGenVertexArrays(1, &particleVao);
        glGenBuffers(1, &particleVbo);
        vertexLayout(particleVao, particleVbo, quadIbo);

        glGenVertexArrays(1, &screenVao);
        glBindVertexArray(0);

        // A soft round dot: particles without a texture of their own look like sparks,
        // not squares.
        const int n = 32;
        std::vector<uint8_t> px(n * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                float a = math::clamp01(1 - std::sqrt(dx * dx + dy * dy));
                a = a * a * (3 - 2 * a);
                uint8_t* p = &px[(y * n + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(a * 255 + 0.5f);
            }
        softDot = std::make_shared<Texture>(n, n, std::move(px), "soft dot");
        ready = true;
        return {};
    }

    GpuMesh& gpuMesh(const Mesh* mesh) {
        auto [it, fresh] = meshes.try_emplace(mesh->id());
        GpuMesh& g = it->second;
        g.lastUsed = frame;
        if (!fresh) return g;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, mesh->vertices().size() * sizeof(Vertex),
                     mesh->vertices().data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh->indices().size() * sizeof(uint32_t),
                     mesh->indices().data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, uv)));
        for (GLuint loc = 3; loc <= 9; ++loc) {
            glEnableVertexAttribArray(loc);
            glVertexAttribDivisor(loc, 1);
        }
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(mesh->indices().size());
        return g;
    }

    GLuint gpuTexture(const Texture* t) {
        if (!t) t = Texture::white().get();
        auto [it, fresh] = textures.try_emplace(t->id());
        GpuTexture& g = it->second;
        g.lastUsed = frame;
        if (!fresh && g.version == t->version()) return g.tex;
        if (fresh) glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, t->pixels().data());
        bool linear = t->filter == Texture::Filter::Linear;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        GLint wrap = t->wrap == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        if (linear) glGenerateMipmap(GL_TEXTURE_2D);
        g.version = t->version();
        return g.tex;
    }

    // Drops GPU copies nobody drew for a while (their meshes and textures may be gone).
    void evict() {
        constexpr uint64_t IDLE = 600;
        for (auto it = meshes.begin(); it != meshes.end();)
            if (frame - it->second.lastUsed > IDLE) {
                freeMesh(it->second);
                it = meshes.erase(it);
            } else ++it;
        for (auto it = textures.begin(); it != textures.end();)
            if (frame - it->second.lastUsed > IDLE) {
                glDeleteTextures(1, &it->second.tex);
                it = textures.erase(it);
            } else ++it;
    }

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

    // ---- building the frame's batches (view independent) ----

    void buildSurfaces(const RenderList& list, Vec3 eye) {
        surfaceInst.clear();
        surfaceBatches.clear();
        order.clear();
        for (uint32_t i = 0; i < list.meshes.size(); ++i)
            if (list.meshes[i].mesh && !list.meshes[i].mesh->indices().empty()) order.push_back(i);
        auto matOf = [&](const MeshItem& m) {
            return m.material ? m.material : defaultMaterial(ShaderKind::Lit);
        };
        auto depthOf = [&](const MeshItem& m) {
            Vec3 p{m.model.m[3][0], m.model.m[3][1], m.model.m[3][2]};
            return (p - eye).lengthSquared();
        };
        // Group by what a draw call needs to share; transparent items go back to front,
        // and only neighbours in that order can share a draw.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const MeshItem& x = list.meshes[a];
            const MeshItem& y = list.meshes[b];
            const Material* mx = matOf(x);
            const Material* my = matOf(y);
            int px = passOf(mx->blend), py = passOf(my->blend);
            if (px != py) return px < py;
            if (px == 1) return depthOf(x) > depthOf(y);
            if (x.layer != y.layer) return x.layer < y.layer;
            if (x.mesh->id() != y.mesh->id()) return x.mesh->id() < y.mesh->id();
            if (mx->shader()->lit() != my->shader()->lit()) return mx->shader()->lit();
            return texId(mx->texture().get()) < texId(my->texture().get());
        });
        for (uint32_t i : order) {
            const MeshItem& item = list.meshes[i];
            const Material* mat = matOf(item);
            int pass = passOf(mat->blend);
            bool lit = mat->shader()->lit();
            const Texture* tex = mat->texture().get();
            if (tex == nullptr) tex = Texture::white().get();
            Batch* b = surfaceBatches.empty() ? nullptr : &surfaceBatches.back();
            if (!b || b->pass != pass || b->layer != item.layer || b->mesh != item.mesh ||
                b->lit != lit || b->texture != tex) {
                surfaceBatches.push_back({pass, item.layer, item.mesh, mat, tex, lit,
                                          surfaceInst.size(), 0, depthOf(item)});
                b = &surfaceBatches.back();
            }
            SurfaceInstance inst;
            std::memcpy(inst.model, item.model.data(), sizeof inst.model);
            inst.color = mat->color();
            Color e = mat->emissionColor();
            float strength = mat->getFloat("_Emission", 1.0f);
            inst.emission = {e.r * strength, e.g * strength, e.b * strength, 1};
            Color bc = mat->getColor("_BlendColor");
            inst.blend = {bc.r, bc.g, bc.b, mat->getFloat("_Blend", 0.0f)};
            surfaceInst.push_back(inst);
            ++b->count;
        }
    }

    void buildSprites(const RenderList& list, Vec3 eye) {
        spriteVerts.clear();
        spriteBatches.clear();
        order.clear();
        for (uint32_t i = 0; i < list.sprites.size(); ++i) order.push_back(i);
        auto matOf = [&](const SpriteItem& s) {
            return s.material ? s.material : defaultMaterial(ShaderKind::Sprite);
        };
        auto depthOf = [&](const SpriteItem& s) {
            Vec3 p{s.model.m[3][0], s.model.m[3][1], s.model.m[3][2]};
            return (p - eye).lengthSquared();
        };
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const SpriteItem& x = list.sprites[a];
            const SpriteItem& y = list.sprites[b];
            int px = passOf(matOf(x)->blend), py = passOf(matOf(y)->blend);
            if (px != py) return px < py;
            if (x.sortingOrder != y.sortingOrder) return x.sortingOrder < y.sortingOrder;
            if (px == 1) return depthOf(x) > depthOf(y);
            return texId(x.texture) < texId(y.texture);
        });
        for (uint32_t i : order) {
            const SpriteItem& s = list.sprites[i];
            const Material* mat = matOf(s);
            int pass = passOf(mat->blend);
            const Texture* tex = s.texture ? s.texture : mat->texture().get();
            if (!tex) tex = Texture::white().get();
            Batch* b = spriteBatches.empty() ? nullptr : &spriteBatches.back();
            if (!b || b->pass != pass || b->layer != s.layer || b->texture != tex) {
                spriteBatches.push_back({pass, s.layer, nullptr, mat, tex, false,
                                         spriteVerts.size() / 4, 0, depthOf(s)});
                b = &spriteBatches.back();
            }
            // The renderer's flipX mirrors one sprite; "_Flip" = -1 on the material mirrors
            // every sprite that uses it. Either asks for a mirror: they do not cancel.
            bool flipX = s.flipX || mat->getInt("_Flip", 1) < 0;
            Color c = s.color * mat->color();
            for (int k = 0; k < 4; ++k) {
                float cx = (k & 1) ? 0.5f : -0.5f, cy = (k & 2) ? 0.5f : -0.5f;
                // Corner (-0.5, 0.5) shows the top left of the picture (v grows downwards).
                float tu = cx + 0.5f, tv = 0.5f - cy;
                if (flipX) tu = 1 - tu;
                if (s.flipY) tv = 1 - tv;
                Vec2 uv{s.uvMin.x + (s.uvMax.x - s.uvMin.x) * tu, s.uvMin.y + (s.uvMax.y - s.uvMin.y) * tv};
                spriteVerts.push_back({s.model.transformPoint({cx, cy, 0}), c, uv});
            }
            ++b->count;
        }
    }

    void buildParticles(const RenderList& list) {
        particleBatches.clear();
        for (const ParticleBatch& pb : list.particleBatches) {
            if (pb.count == 0 || pb.first + pb.count > list.particles.size()) continue;
            const Material* mat = pb.material ? pb.material : defaultMaterial(ShaderKind::Additive);
            const Texture* tex = mat->texture() ? mat->texture().get() : softDot.get();
            particleBatches.push_back({passOf(mat->blend), pb.layer, nullptr, mat, tex, false,
                                       pb.first, pb.count, 0});
        }
    }

    // Quads need six indices each; one shared index buffer serves every quad list.
    void ensureQuadIndices(size_t quads) {
        if (quads <= quadIboQuads) return;
        size_t n = std::max(quads, quadIboQuads * 2);
        std::vector<uint32_t> idx;
        idx.reserve(n * 6);
        for (uint32_t q = 0; q < n; ++q) {
            uint32_t a = q * 4;
            idx.insert(idx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
        }
        glBindVertexArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(uint32_t), idx.data(), GL_STATIC_DRAW);
        quadIboQuads = n;
    }

    void uploadInstances(const RenderList& list) {
        size_t a = surfaceInst.size() * sizeof(SurfaceInstance);
        surfaceBase = 0;
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(a, 16)), surfaceInst.data(),
                     GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(spriteVerts.size() * sizeof(LineVertex), 16)),
                     spriteVerts.data(), GL_STREAM_DRAW);
        ensureQuadIndices(std::max(spriteVerts.size() / 4, list.particles.size()));
    }

    // Points the instance attributes at `first` in the frame's instance buffer.
    static void instanceAttribs(size_t base, size_t stride, size_t first,
                                std::initializer_list<std::pair<GLuint, int>> layout) {
        size_t off = base + first * stride;
        for (auto [loc, comps] : layout) {
            glVertexAttribPointer(loc, comps, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                                  reinterpret_cast<void*>(off));
            off += comps * sizeof(float);
        }
    }

    // ---- drawing one view ----

    void setBlend(int pass) {
        if (pass == 0) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        } else if (pass == 1) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        } else {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            glDepthMask(GL_FALSE);
        }
    }

    void drawSurfaces(const RenderList& list, const RenderView& view, const Mat4& viewProj, int pass) {
        bool any = false;
        for (const Batch& b : surfaceBatches)
            if (b.pass == pass && (view.cullingMask >> (b.layer & 31) & 1u)) any = true;
        if (!any) return;
        const Uniforms& x = u[P_SURFACE];
        glUseProgram(programs[P_SURFACE]);
        glUniformMatrix4fv(x.viewProj, 1, GL_FALSE, viewProj.data());
        glUniform1i(x.tex, 0);
        glUniform3f(x.ambient, list.ambient.r, list.ambient.g, list.ambient.b);
        glUniform3f(x.cameraPos, view.position.x, view.position.y, view.position.z);
        float pos[MAX_LIGHTS * 4] = {}, col[MAX_LIGHTS * 4] = {};
        int n = 0;
        for (const LightItem& l : list.lights) {
            if (n == MAX_LIGHTS) break;
            Vec3 d = math::normalize(l.direction);
            if (l.type == LightType::Directional) {
                pos[n * 4 + 0] = d.x;
                pos[n * 4 + 1] = d.y;
                pos[n * 4 + 2] = d.z;
                pos[n * 4 + 3] = 0;
            } else {
                pos[n * 4 + 0] = l.position.x;
                pos[n * 4 + 1] = l.position.y;
                pos[n * 4 + 2] = l.position.z;
                pos[n * 4 + 3] = 1;
            }
            col[n * 4 + 0] = l.color.r * l.intensity;
            col[n * 4 + 1] = l.color.g * l.intensity;
            col[n * 4 + 2] = l.color.b * l.intensity;
            col[n * 4 + 3] = l.range;
            ++n;
        }
        glUniform1i(x.lightCount, n);
        glUniform4fv(x.lightPos, MAX_LIGHTS, pos);
        glUniform4fv(x.lightColor, MAX_LIGHTS, col);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_CULL_FACE);
        int lit = -1;
        for (const Batch& b : surfaceBatches) {
            if (b.pass != pass || !(view.cullingMask >> (b.layer & 31) & 1u)) continue;
            GpuMesh& g = gpuMesh(b.mesh);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            instanceAttribs(surfaceBase, sizeof(SurfaceInstance), b.first,
                            {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}});
            glBindTexture(GL_TEXTURE_2D, gpuTexture(b.texture));
            if (lit != static_cast<int>(b.lit)) {
                lit = b.lit;
                glUniform1i(x.lit, lit);
            }
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.count));
            ++stats.drawCalls;
            stats.instances += static_cast<int>(b.count);
            stats.triangles += static_cast<int>(b.count) * g.indexCount / 3;
        }
        glDisable(GL_CULL_FACE);
    }

    void drawSprites(const RenderView& view, const Mat4& viewProj, int pass) {
        bool any = false;
        for (const Batch& b : spriteBatches)
            if (b.pass == pass && (view.cullingMask >> (b.layer & 31) & 1u)) any = true;
        if (!any) return;
        glUseProgram(programs[P_TEXTURED]);
        glUniformMatrix4fv(u[P_TEXTURED].viewProj, 1, GL_FALSE, viewProj.data());
        glUniform1i(u[P_TEXTURED].tex, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(spriteVao);
        for (const Batch& b : spriteBatches) {
            if (b.pass != pass || !(view.cullingMask >> (b.layer & 31) & 1u)) continue;
            glBindTexture(GL_TEXTURE_2D, gpuTexture(b.texture));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(b.first * 6 * sizeof(uint32_t)));
            ++stats.drawCalls;
            stats.instances += static_cast<int>(b.count);
            stats.triangles += static_cast<int>(b.count) * 2;
        }
    }

    // Billboards face this view: built here per view, in one buffer for the pass.
    void drawParticles(const RenderView& view, const Mat4& viewProj, int pass) {
        const RenderList& list = *frameList;
        particleVerts.clear();
        std::vector<std::pair<const Batch*, size_t>> draws; // batch, first quad in particleVerts
        Vec3 right = view.rotation * Vec3::right(), up = view.rotation * Vec3::up();
        for (const Batch& b : particleBatches) {
            if (b.pass != pass || !(view.cullingMask >> (b.layer & 31) & 1u)) continue;
            draws.push_back({&b, particleVerts.size() / 4});
            Color tint = b.material->color();
            for (size_t i = b.first; i < b.first + b.count; ++i) {
                const Particle& p = list.particles[i];
                // Clockwise-positive angles, as everywhere in the engine.
                float a = -p.rotation * math::DEG2RAD;
                float c = std::cos(a) * p.size, sn = std::sin(a) * p.size;
                Color col = p.color * tint;
                for (int k = 0; k < 4; ++k) {
                    float cx = (k & 1) ? 0.5f : -0.5f, cy = (k & 2) ? 0.5f : -0.5f;
                    float rx = c * cx - sn * cy, ry = sn * cx + c * cy;
                    particleVerts.push_back({p.position + right * rx + up * ry, col, {cx + 0.5f, 0.5f - cy}});
                }
            }
        }
        if (draws.empty()) return;
        glUseProgram(programs[P_TEXTURED]);
        glUniformMatrix4fv(u[P_TEXTURED].viewProj, 1, GL_FALSE, viewProj.data());
        glUniform1i(u[P_TEXTURED].tex, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glBufferData(GL_ARRAY_BUFFER, particleVerts.size() * sizeof(LineVertex), particleVerts.data(), GL_STREAM_DRAW);
        for (auto [b, first] : draws) {
            glBindTexture(GL_TEXTURE_2D, gpuTexture(b->texture));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b->count * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(first * 6 * sizeof(uint32_t)));
            ++stats.drawCalls;
            stats.instances += static_cast<int>(b->count);
            stats.triangles += static_cast<int>(b->count) * 2;
        }
    }

    // Lines become strips turned towards this view's eye; lines sharing a pass and a
    // texture go out in one draw.
    void drawLines(const RenderList& list, const RenderView& view, const Mat4& viewProj, int pass) {
        struct Group {
            const Texture* tex;
            std::vector<uint32_t> items;
        };
        std::vector<Group> groups;
        for (uint32_t i = 0; i < list.lines.size(); ++i) {
            const LineItem& l = list.lines[i];
            if (l.pointCount < 2 || l.firstPoint + l.pointCount > list.linePoints.size()) continue;
            if (!(view.cullingMask >> (l.layer & 31) & 1u)) continue;
            const Material* mat = l.material ? l.material : defaultMaterial(ShaderKind::Unlit);
            if (passOf(mat->blend) != pass) continue;
            const Texture* tex = mat->texture() ? mat->texture().get() : Texture::white().get();
            auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.tex == tex; });
            if (g == groups.end()) {
                groups.push_back({tex, {}});
                g = groups.end() - 1;
            }
            g->items.push_back(i);
        }
        if (groups.empty()) return;
        glUseProgram(programs[P_TEXTURED]);
        glUniformMatrix4fv(u[P_TEXTURED].viewProj, 1, GL_FALSE, viewProj.data());
        glUniform1i(u[P_TEXTURED].tex, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(lineVao);
        for (const Group& g : groups) {
            lineVerts.clear();
            lineIdx.clear();
            for (uint32_t i : g.items) appendStrip(list, list.lines[i], view.position);
            if (lineIdx.empty()) continue;
            glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
            glBufferData(GL_ARRAY_BUFFER, lineVerts.size() * sizeof(LineVertex), lineVerts.data(),
                         GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, lineIdx.size() * sizeof(uint32_t), lineIdx.data(),
                         GL_STREAM_DRAW);
            glBindTexture(GL_TEXTURE_2D, gpuTexture(g.tex));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(lineIdx.size()), GL_UNSIGNED_INT, nullptr);
            ++stats.drawCalls;
            stats.triangles += static_cast<int>(lineIdx.size() / 3);
        }
    }

    void appendStrip(const RenderList& list, const LineItem& l, Vec3 eye) {
        const LinePoint* pts = &list.linePoints[l.firstPoint];
        uint32_t n = l.pointCount;
        Color tint = (l.material ? l.material : defaultMaterial(ShaderKind::Unlit))->color();
        uint32_t base = static_cast<uint32_t>(lineVerts.size());
        // A loop repeats its first point at the end so the closing segment is a normal one.
        uint32_t count = l.loop ? n + 1 : n;
        Vec3 lastSide{0, 0, 0};
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t i = k % n;
            const LinePoint& p = pts[i];
            Vec3 prev, next;
            if (l.loop) {
                prev = pts[(i + n - 1) % n].position;
                next = pts[(i + 1) % n].position;
            } else {
                prev = pts[i == 0 ? 0 : i - 1].position;
                next = pts[i + 1 < n ? i + 1 : n - 1].position;
            }
            Vec3 tangent = math::normalize(next - prev);
            Vec3 toEye = math::normalize(eye - p.position);
            Vec3 side = math::normalize(math::cross(tangent, toEye));
            // Coincident points or a line pointing at the eye: keep the previous side
            // rather than collapse the strip.
            if (side.lengthSquared() == 0) side = lastSide;
            lastSide = side;
            Vec3 off = side * (p.width * 0.5f);
            float t = count > 1 ? static_cast<float>(k) / (count - 1) : 0.0f;
            Color c = p.color * tint;
            lineVerts.push_back({p.position - off, c, {t, 1}});
            lineVerts.push_back({p.position + off, c, {t, 0}});
        }
        for (uint32_t k = 0; k + 1 < count; ++k) {
            uint32_t a = base + 2 * k;
            lineIdx.insert(lineIdx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
        }
    }

    void drawScreen(int mode, const Mat4& invViewProj, const RenderView& view, Color color) {
        const Uniforms& x = u[P_SCREEN];
        glUseProgram(programs[P_SCREEN]);
        glUniform1i(x.mode, mode);
        glUniformMatrix4fv(x.invViewProj, 1, GL_FALSE, invViewProj.data());
        glUniform4f(x.color, color.r, color.g, color.b, color.a);
        glUniform4f(x.skyTop, view.skyTop.r, view.skyTop.g, view.skyTop.b, 1);
        glUniform4f(x.skyHorizon, view.skyHorizon.r, view.skyHorizon.g, view.skyHorizon.b, 1);
        glUniform4f(x.skyBottom, view.skyBottom.r, view.skyBottom.g, view.skyBottom.b, 1);
        glBindVertexArray(screenVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }

    void render(const RenderList& list, const RenderTarget& target) {
        stats = {};
        ++frame;
        if (!ready || target.width <= 0 || target.height <= 0) return;
        Vec3 eye = list.views.empty() ? Vec3{} : list.views.front().position;
        buildSurfaces(list, eye);
        buildSprites(list, eye);
        buildParticles(list);
        frameList = &list;
        uploadInstances(list);

        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glEnable(GL_SCISSOR_TEST);
        glFrontFace(GL_CW); // engine meshes wind front faces clockwise (left-handed frame)
        glCullFace(GL_BACK);
        for (const RenderView& view : list.views) {
            int x = static_cast<int>(view.viewport.x * target.width + 0.5f);
            int y = static_cast<int>(view.viewport.y * target.height + 0.5f);
            int w = static_cast<int>(view.viewport.w * target.width + 0.5f);
            int h = static_cast<int>(view.viewport.h * target.height + 0.5f);
            if (w <= 0 || h <= 0) continue;
            ++stats.views;
            glViewport(x, y, w, h);
            glScissor(x, y, w, h);
            Mat4 viewProj = view.projection * view.view;
            Mat4 inv = viewProj.inverse();
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
            switch (view.clear) {
            case ClearMode::Color:
                glClearColor(view.clearColor.r, view.clearColor.g, view.clearColor.b, view.clearColor.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            case ClearMode::Sky:
                glClear(GL_DEPTH_BUFFER_BIT);
                glDisable(GL_DEPTH_TEST);
                drawScreen(0, inv, view, {});
                break;
            case ClearMode::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
            case ClearMode::None: break;
            }
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            for (int pass = 0; pass < 3; ++pass) {
                setBlend(pass);
                drawSurfaces(list, view, viewProj, pass);
                drawSprites(view, viewProj, pass);
                drawLines(list, view, viewProj, pass);
                drawParticles(view, viewProj, pass);
            }
            if (list.fade.a > 0) {
                glDisable(GL_DEPTH_TEST);
                setBlend(1);
                drawScreen(1, inv, view, list.fade);
            }
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
        if (frame % 120 == 0) evict();
    }
};

GlRenderer::GlRenderer() : m(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

Result<void> GlRenderer::init() {
    if (m->ready) return {};
    return m->init();
}
bool GlRenderer::ready() const { return m->ready; }

std::vector<std::string> GlRenderer::programNames() {
    std::vector<std::string> v;
    for (const auto& p : PROGRAMS) v.emplace_back(p.name);
    return v;
}

void GlRenderer::render(const RenderList& list, const RenderTarget& target) { m->render(list, target); }
const RenderStats& GlRenderer::stats() const { return m->stats; }

std::string GlRenderer::glDescription() const {
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_VERSION) + ", " + str(GL_RENDERER);
}
