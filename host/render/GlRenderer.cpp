/*
 * Builds the GL programs, manages the framebuffers that frames are drawn into or read from, and
 * runs a frame from start to finish. Initialisation has to succeed before rendering does anything:
 * it compiles the programs and creates the shared buffers and vertex layouts. A frame then
 * prepares its draws and instances once and replays them for the views, in the order clear,
 * opaque, sky, blended, fade. GL state carries over between these steps, so much of the code sets
 * it again at the point where it matters. Setup failures come back as results after the objects of
 * the failed step are deleted.
 */
#include "host/render/GlRenderer.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/core/Log.h"
#include "host/render/GlRendererImpl.h"
#include "host/render/shaders/Shaders.h"

namespace {

// ---- programs ---------------------------------------------------------------------------

struct ProgramSource {
    const char* name;
    // Both stages are source text, not paths. The pointers are borrowed and must stay valid until
    // compile returns.
    const char* vs;
    const char* fs;
};
// Lines, sprites and particles are all world-space quads with a colour and texture
// coordinates, built on the CPU: one "textured" program draws them. (Expanding quads
// here costs far less than per-instance overhead in software GL drivers, and still gives
// one draw call per batch.)
// In ProgramId order (GlRendererImpl.h).
const ProgramSource PROGRAMS[] = {
    {"surface", shaders::surfaceVert, shaders::surfaceFrag},
    {"textured", shaders::texturedVert, shaders::texturedFrag},
    {"screen", shaders::screenVert, shaders::screenFrag},
};

std::string shaderLog(GLuint s) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // GL's length includes the terminating null and is 0 when there is no log, so at least one
    // byte is kept; the padding is trimmed below.
    std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// Compiles both stages, then links. A failing step deletes what was made before it, so the caller
// owns a program on success and nothing on error.
Result<GLuint> compile(const ProgramSource& src) {
    auto stage = [&](GLenum type, const char* text, const char* what) -> Result<GLuint> {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // The log has to be read before the shader is deleted.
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
    // While attached, a shader is merely marked for deletion and goes away together with the
    // program.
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

} // namespace

// Returns a plain unsigned so that the header needs no GL types. The caller owns the program.
Result<unsigned> compileGlProgram(const char* name, const char* vs, const char* fs) {
    auto p = compile(ProgramSource{name, vs, fs});
    if (!p) return p.error();
    return static_cast<unsigned>(*p);
}

// ---- Image / Framebuffer ------------------------------------------------------------------

Color Image::pixel(int x, int y) const {
    // Coordinates outside the image give the clear colour instead of an error.
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::clear();
    // The cast makes the product size_t, so large images don't overflow int. In an image 4 wide,
    // pixel (2, 1) starts at byte (4 + 2) * 4 = 24.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Framebuffer::~Framebuffer() { release(); }

// Names are set back to 0, so calling this again is harmless, and an object that was never created
// makes no GL calls when destroyed.
void Framebuffer::release() {
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    if (m_msFbo) glDeleteFramebuffers(1, &m_msFbo);
    if (m_color) glDeleteRenderbuffers(1, &m_color);
    if (m_msColor) glDeleteRenderbuffers(1, &m_msColor);
    if (m_depth) glDeleteRenderbuffers(1, &m_depth);
    m_fbo = m_color = m_depth = m_msFbo = m_msColor = 0;
    m_samples = 1;
}

Result<void> Framebuffer::create(int width, int height, int samples) {
    // The old target goes first, so it is gone even when the arguments are rejected below.
    release();
    if (width <= 0 || height <= 0)
        return makeError("framebuffer", "size must be positive, got " + std::to_string(width) +
                                            "x" + std::to_string(height));
    if (samples < 1) return makeError("framebuffer", "samples must be at least 1, got " + std::to_string(samples));
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Asking for 16 where the driver offers 8 gives 8, and samples() reports the 8.
    m_samples = std::max(1, std::min(samples, static_cast<int>(maxSamples)));
    m_width = width;
    m_height = height;
    auto check = [&](const char* what) -> Result<void> {
        // The status is taken before unbinding, since it describes the bound framebuffer.
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) return {};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        release();
        return makeError("framebuffer", fmt::format("{} incomplete (status 0x{:x})", what, status));
    };
    glGenFramebuffers(1, &m_fbo);
    glGenRenderbuffers(1, &m_color);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    // Attachments of one framebuffer need equal sample counts, so the depth buffer follows the one
    // that is drawn into: m_msFbo when multisampled, else m_fbo. A multisampled target's m_fbo
    // therefore holds colour alone.
    if (m_samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_DEPTH24_STENCIL8, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
    if (m_samples == 1) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    if (auto r = check("colour target"); !r) return r;
    if (m_samples > 1) {
        glGenFramebuffers(1, &m_msFbo);
        glGenRenderbuffers(1, &m_msColor);
        glBindRenderbuffer(GL_RENDERBUFFER, m_msColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, m_msFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        if (auto r = check("multisampled target"); !r) return r;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return {};
}

void Framebuffer::resolve() const {
    if (!m_msFbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    // A multisample resolve needs source and destination rectangles of the same size. Depth is not
    // copied.
    glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TextureTargets::~TextureTargets() { release(); }

// The colour textures belong to the caller and are left alone; the framebuffers around them and
// the depth buffer are deleted.
void TextureTargets::release() {
    if (!m_fbos.empty()) glDeleteFramebuffers(static_cast<GLsizei>(m_fbos.size()), m_fbos.data());
    if (m_depth) glDeleteRenderbuffers(1, &m_depth);
    m_fbos.clear();
    m_depth = 0;
}

Result<void> TextureTargets::create(const std::vector<unsigned>& textures, int width, int height) {
    release();
    if (width <= 0 || height <= 0 || textures.empty())
        return makeError("swapchain framebuffers", fmt::format("need textures and a positive size, got {} of {}x{}",
                                                               textures.size(), width, height));
    m_width = width;
    m_height = height;
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    m_fbos.resize(textures.size());
    glGenFramebuffers(static_cast<GLsizei>(m_fbos.size()), m_fbos.data());
    for (size_t i = 0; i < textures.size(); ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
        // Depth left by one image is still there when the next is drawn, so views that need a
        // fresh depth buffer must clear it.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            // One incomplete image fails the whole set; no partly usable list is kept.
            release();
            return makeError("swapchain framebuffers", fmt::format("image {} incomplete (status 0x{:x})", i, status));
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return {};
}

void Framebuffer::read(Image& out) const {
    // Without this, a multisampled target would hand back the picture of the last resolve.
    resolve();
    readPixels(resolvedTarget(), out);
}

// Binds the target's framebuffer for reading itself and leaves it bound. A multisampled
// framebuffer can't be read this way, which is why Framebuffer::read passes the resolved one.
void readPixels(const RenderTarget& target, Image& out) {
    out.width = target.width;
    out.height = target.height;
    size_t row = static_cast<size_t>(target.width) * 4;
    out.rgba.resize(row * target.height);
    // A zero width or height gives an empty image without any GL call.
    if (target.width <= 0 || target.height <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    // Rows must arrive without padding, since the buffer is sized as width * 4 bytes per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL's rows start at the bottom; images start at the top.
    std::vector<uint8_t> tmp(row);
    // Rows are swapped in pairs up to the middle: with height 5, 0 with 4 and 1 with 3, while row
    // 2 stays.
    for (int y = 0; y < target.height / 2; ++y) {
        uint8_t* a = &out.rgba[y * row];
        uint8_t* b = &out.rgba[(target.height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

// ---- the renderer ---------------------------------------------------------------------------

GlRenderer::Impl::~Impl() {
    if (!ready) return;
    // The P_SURFACE slot merely repeats one of surfacePrograms, which the next loop deletes, so it
    // is skipped here.
    for (int i = 0; i < P_COUNT; ++i)
        if (i != P_SURFACE) glDeleteProgram(programs[i]);
    for (GLuint p : surfacePrograms) glDeleteProgram(p);
    for (auto& [id, g] : meshes) freeMesh(g);
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.tex);
    GLuint vaos[] = {lineVao, spriteVao, particleVao, screenVao};
    glDeleteVertexArrays(4, vaos);
    GLuint bufs[] = {instanceVbo, lineVbo, lineIbo, spriteVbo, particleVbo, quadIbo};
    glDeleteBuffers(6, bufs);
}

Result<void> GlRenderer::Impl::init() {
    static_assert(std::size(PROGRAMS) == P_COUNT, "one program per ProgramId");
    // A name that a program doesn't use gets location -1, which glUniform calls ignore. That lets
    // one Uniforms struct serve different programs.
    auto locate = [](GLuint id, Uniforms& x) {
        x.viewProj = glGetUniformLocation(id, "u_viewProj");
        x.tex = glGetUniformLocation(id, "u_tex");
        x.lit = glGetUniformLocation(id, "u_lit");
        x.ambient = glGetUniformLocation(id, "u_ambient");
        x.cameraPos = glGetUniformLocation(id, "u_cameraPos");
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
    };
    auto keep = [](Result<GLuint> p, GLuint& slot) -> Result<void> {
        if (!p) return p.error();
        slot = *p;
        return {};
    };
    for (int i = 0; i < P_COUNT; ++i) {
        if (i == P_SURFACE) continue;
        if (auto r = keep(compile(PROGRAMS[i]), programs[i]); !r) return r;
        locate(programs[i], u[i]);
    }
    // The bound is inclusive: the index is the light count itself, so there are MAX_LIGHTS + 1
    // variants, the first for no lights.
    for (int n = 0; n <= MAX_LIGHTS; ++n) {
        // The count goes right after the #version line, which must stay first.
        std::string fs = PROGRAMS[P_SURFACE].fs;
        fs.insert(fs.find('\n') + 1, "#define LIGHT_COUNT " + std::to_string(n) + "\n");
        // src points into fs, which lives until the end of this iteration, after compile is done
        // with it.
        ProgramSource src{PROGRAMS[P_SURFACE].name, PROGRAMS[P_SURFACE].vs, fs.c_str()};
        if (auto r = keep(compile(src), surfacePrograms[n]); !r) return r;
        locate(surfacePrograms[n], surfaceUniforms[n]);
    }
    // Gives the slot a valid program until useSurfaceProgram picks the variant for a frame.
    programs[P_SURFACE] = surfacePrograms[0];
    u[P_SURFACE] = surfaceUniforms[0];
    glGenBuffers(1, &instanceVbo);

    glGenBuffers(1, &quadIbo);
    // The VAO records the index buffer and, with each pointer call, the bound vertex buffer.
    // Drawing later needs just the VAO. Locations 0, 1 and 2 are position, colour and texture
    // coordinates of LineVertex.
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
    // Sprites and particles are both quads of four vertices, so they share one index buffer; lines
    // have their own because their indices change with each draw.
    vertexLayout(spriteVao, spriteVbo, quadIbo);
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    vertexLayout(particleVao, particleVbo, quadIbo);

    glGenVertexArrays(1, &screenVao);
    // Unbinding keeps later index buffer binds from changing the last VAO.
    glBindVertexArray(0);

    // A soft round dot: particles without a texture of their own look like sparks,
    // not squares.
    const int n = 32;
    std::vector<uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Pixel centres map to -1..1: column 0 gives -0.96875 and column 16 gives 0.03125.
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            float a = math::clamp01(1 - std::sqrt(dx * dx + dy * dy));
            // Eases the linear falloff so it is flat at the centre and the rim: 0.25 becomes
            // 0.15625, stored as 40, and 0.5 stays 0.5. Corners lie beyond distance 1 and were
            // clamped to 0.
            a = a * a * (3 - 2 * a);
            uint8_t* p = &px[(y * n + x) * 4];
            // White leaves the particle's own colour unchanged when multiplied.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(a * 255 + 0.5f);
        }
    softDot = std::make_shared<Texture>(n, n, std::move(px), "soft dot");
    // Set last, because render does nothing while this is false.
    ready = true;
    return {};
}

void GlRenderer::Impl::render(const RenderList& list, const RenderTarget& target) {
    // Reset before the early return, so a frame that draws nothing reports zeros.
    stats = {};
    ++frame;
    if (!ready || target.width <= 0 || target.height <= 0) return;
    // Draws are built once per frame with the first view's position and reused by the others, so
    // the eye given to buildDraws is not that of later views. Without views it is the origin.
    Vec3 eye = list.views.empty() ? Vec3{} : list.views.front().position;
    buildDraws(list, eye, target.height);
    // buildParticleVerts reads the list through this pointer. It refers to the caller's list and
    // is not cleared afterwards, so use it during render alone.
    frameList = &list;
    uploadInstances(list);

    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // glClear ignores the viewport; the scissor rectangle is what keeps one view's clear from
    // wiping its neighbours.
    glEnable(GL_SCISSOR_TEST);
    glFrontFace(GL_CW); // engine meshes wind front faces clockwise (left-handed frame)
    glCullFace(GL_BACK);
    for (const RenderView& view : list.views) {
        // Viewports are fractions of the target, rounded to whole pixels: 0.3 of 1279 is 383.7 and
        // becomes 384. In GL, y counts from the bottom.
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
        // Clearing depth obeys the depth mask, and the previous view's blended pass may have
        // turned it off. Without this line the clears below would leave old depth in place.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        switch (view.clear) {
        case ClearMode::Color:
            glClearColor(view.clearColor.r, view.clearColor.g, view.clearColor.b, view.clearColor.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case ClearMode::Sky:
            // Drawn after the opaque surfaces (below), only where they left the far plane.
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        // Keeps the colour already there, so this view is drawn on top of earlier ones.
        case ClearMode::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
        case ClearMode::None: break;
        }
        // Set per view, because the fade at the end of the previous one turns it off.
        glEnable(GL_DEPTH_TEST);
        // Cleared depth is 1, so a sky at the far plane needs the equal case to pass.
        glDepthFunc(GL_LEQUAL);
        // Both draw lists below take their particles from this buffer, so it comes before them.
        buildParticleVerts(view);
        drawList(opaqueDraws, list, view, viewProj);
        if (view.clear == ClearMode::Sky) {
            setBlend(0);
            // Must follow setBlend(0), which turns depth writes on.
            glDepthMask(GL_FALSE);
            drawScreen(0, inv, view, {});
        }
        // Blended draws write no depth, so a sky drawn after them would paint over them.
        drawList(blendedDraws, list, view, viewProj);
        // The fade covers one view's rectangle at a time. Black with alpha 0.25 leaves 75 percent
        // of the picture.
        if (list.fade.a > 0) {
            glDisable(GL_DEPTH_TEST);
            setBlend(1);
            drawScreen(1, inv, view, list.fade);
        }
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // A scissor left on would also clip later clears and blits, Framebuffer::resolve among them.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    // Looks for resources to drop once in 120 frames instead of on each one.
    if (frame % 120 == 0) evict();
}

GlRenderer::GlRenderer() : m(std::make_unique<Impl>()) {}
// Defaulted here rather than in the header because unique_ptr needs the full Impl to delete it.
GlRenderer::~GlRenderer() = default;

Result<void> GlRenderer::init() {
    // A repeated call after success does nothing, so programs are not built twice.
    if (m->ready) return {};
    return m->init();
}
bool GlRenderer::ready() const { return m->ready; }

std::vector<std::string> GlRenderer::programNames() {
    std::vector<std::string> v;
    // Comes from the table, so it needs no GL context; the surface program appears once despite
    // its variants.
    for (const auto& p : PROGRAMS) v.emplace_back(p.name);
    return v;
}

void GlRenderer::render(const RenderList& list, const RenderTarget& target) { m->render(list, target); }
const RenderStats& GlRenderer::stats() const { return m->stats; }

std::string GlRenderer::glDescription() const {
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        // glGetString returns null on an error, and a std::string can't be built from null.
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_VERSION) + ", " + str(GL_RENDERER);
}
