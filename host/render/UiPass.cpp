/*
 * Collects coloured, textured triangles into batches on the CPU and draws them with OpenGL over a
 * render target. The list half needs no GL context: shapes break down into vertices, and each
 * change of texture opens a new batch. The pass half needs init() first with a context current;
 * both draw entry points then set their target, viewport and depth state and share one routine
 * that uploads the vertices and draws batch by batch. GL copies of textures are cached between
 * draws, refreshed when their version changes and dropped after long disuse.
 */
#include "host/render/UiPass.h"

#include <epoxy/gl.h>

#include <unordered_map>

#include "host/core/Log.h"
#include "host/render/GlMipmaps.h"
#include "host/render/GlStream.h"
#include "host/render/Texture.h"
#include "host/render/shaders/Shaders.h"

// Only neighbouring vertices with the same texture share a batch, so textures A, A, B, A give
// three batches, not two. Merging the two A runs would change which quads lie on top.
void UiDrawList::push(const UiVertex& v, const Texture* tex) {
    if (batches.empty() || batches.back().texture != tex) {
        UiBatch b;
        b.texture = tex;
        b.firstVertex = static_cast<uint32_t>(vertices.size());
        batches.push_back(b);
    }
    vertices.push_back(v);
    batches.back().vertexCount++;
}

// Splits the quad along the diagonal from corner 0 to corner 2; those two corners are stored
// twice, since drawing uses no index buffer.
void UiDrawList::quad(const Vec3 c[4], const Vec2 uv[4], Color col, const Texture* tex) {
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    for (int i : idx) push({c[i], uv[i], col}, tex);
}

// Empty, inverted or fully transparent rectangles add nothing, so they cannot split a batch
// either.
void UiDrawList::rect(Vec2 a, Vec2 b, Color c, const Texture* tex, Vec2 uvMin, Vec2 uvMax) {
    if (b.x <= a.x || b.y <= a.y || c.a <= 0) return;
    Vec3 corners[4] = {{a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0}};
    Vec2 uvs[4] = {uvMin, {uvMax.x, uvMin.y}, uvMax, {uvMin.x, uvMax.y}};
    quad(corners, uvs, c, tex);
}

// A rim of n points gives n - 1 triangles and is not closed: a full disc must repeat its first
// point at the end. `rimUv` needs at least as many entries as `rim`.
void UiDrawList::fan(Vec3 centre, Vec2 centreUv, const std::vector<Vec3>& rim,
                     const std::vector<Vec2>& rimUv, Color c, const Texture* tex) {
    for (size_t i = 0; i + 1 < rim.size(); ++i) {
        push({centre, centreUv, c}, tex);
        push({rim[i], rimUv[i], c}, tex);
        push({rim[i + 1], rimUv[i + 1], c}, tex);
    }
}

void UiDrawList::line(Vec2 a, Vec2 b, float width, Color c) {
    Vec2 d = b - a;
    float len = d.length();
    if (len <= 0 || c.a <= 0) return;
    // The perpendicular of `d`, scaled to half the width. From (0,0) to (10,0) with width 4, n =
    // (0,10) * 0.2 = (0,2), so the quad spans y -2 to 2. The zero-length check above keeps this
    // division valid.
    Vec2 n = Vec2{-d.y, d.x} * (width * 0.5f / len);
    Vec3 corners[4] = {{a.x - n.x, a.y - n.y, 0}, {b.x - n.x, b.y - n.y, 0}, {b.x + n.x, b.y + n.y, 0},
                       {a.x + n.x, a.y + n.y, 0}};
    Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quad(corners, uvs, c, nullptr);
}

// Owns the GL objects, so it must be destroyed while their context is still current. The zero
// checks let a partly initialised instance be destroyed too.
struct UiPass::Impl {
    GLuint program = 0, vao = 0, vbo = 0, white = 0;
    GLint mvpLoc = -1, texLoc = -1;
    struct Tex {
        GLuint id = 0;
        uint64_t version = 0;
        uint64_t lastUse = 0;
    };
    // Keyed by texture id, so entries hold no pointer to a Texture that may be gone.
    std::unordered_map<uint64_t, Tex> textures;
    uint64_t frame = 0;

    ~Impl() {
        for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
        if (white) glDeleteTextures(1, &white);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        if (program) glDeleteProgram(program);
    }

    GLuint texture(const Texture* t) {
        if (!t) return white;
        Tex& e = textures[t->id()];
        // A new entry has id 0 and always uploads; a later version refills the same GL texture.
        if (!e.id || e.version != t->version()) {
            if (!e.id) glGenTextures(1, &e.id);
            glBindTexture(GL_TEXTURE_2D, e.id);
            // Rows are stored top first; the 2D pass samples with v up, so flip on upload.
            std::vector<uint8_t> flipped(t->pixels().size());
            size_t row = static_cast<size_t>(t->width()) * 4;
            for (int y = 0; y < t->height(); ++y)
                std::copy_n(t->pixels().data() + static_cast<size_t>(y) * row, row,
                            flipped.data() + static_cast<size_t>(t->height() - 1 - y) * row);
            // Mipmapped: world-space panels and text seen from afar would shimmer
            // sampling the full-size picture.
            bool linear = t->filter != Texture::Filter::Nearest;
            uploadTexture2D(flipped.data(), t->width(), t->height(), linear);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
            GLint w = t->wrap == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
            e.version = t->version();
        }
        e.lastUse = frame;
        return e.id;
    }

    void sweep() {
        // Textures unused for a while (glyph atlases of a closed scene) are freed.
        for (auto it = textures.begin(); it != textures.end();) {
            // `frame` counts non-empty drawScreen calls. With a sweep at every 300th, a texture
            // last used at 100 survives the sweep at 600 (500) and goes at 900 (800).
            if (frame - it->second.lastUse > 600) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }
};

UiPass::UiPass() = default;
UiPass::~UiPass() = default;

Result<void> UiPass::init() {
    m = std::make_unique<Impl>();
    auto program = compileGlProgram("ui", shaders::uiVert, shaders::uiFrag);
    if (!program) return program.error();
    m->program = *program;
    m->mvpLoc = glGetUniformLocation(m->program, "uMvp");
    m->texLoc = glGetUniformLocation(m->program, "uTex");
    glGenVertexArrays(1, &m->vao);
    glGenBuffers(1, &m->vbo);
    glBindVertexArray(m->vao);
    glBindBuffer(GL_ARRAY_BUFFER, m->vbo);
    glEnableVertexAttribArray(0);
    // The vertex array records the buffer bound at this call, so the vbo must be bound before the
    // attributes are described.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);
    glGenTextures(1, &m->white);
    glBindTexture(GL_TEXTURE_2D, m->white);
    const uint8_t px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // The default minifying filter expects mipmaps; this texture has one level and would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return {};
}

static void drawList(UiPass::Impl& m, const UiDrawList& list, const Mat4& mvp, int& calls) {
    if (list.empty()) return;
    glUseProgram(m.program);
    glUniformMatrix4fv(m.mvpLoc, 1, GL_FALSE, mvp.data());
    glUniform1i(m.texLoc, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(m.vao);
    // Binding the vertex array does not bind GL_ARRAY_BUFFER, which the upload below writes to.
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    streamUpload(GL_ARRAY_BUFFER, list.vertices.size() * sizeof(UiVertex), list.vertices.data());
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's coverage stays right: alpha 0.5 over an
    // opaque pixel gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    for (const UiBatch& b : list.batches) {
        glBindTexture(GL_TEXTURE_2D, m.texture(b.texture));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.firstVertex), static_cast<GLsizei>(b.vertexCount));
        ++calls;
    }
    glBindVertexArray(0);
}

void UiPass::drawScreen(const UiDrawList& list, const RenderTarget& target) {
    if (!m || list.empty()) return;
    ++m->frame;
    // The count restarts here, and drawWorld adds to it.
    m_drawCalls = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // Maps pixels to clip space: on a 1280-wide target x = 0, 640 and 1280 become -1, 0 and 1.
    Mat4 ortho = Mat4::orthographic(0, static_cast<float>(target.width), 0,
                                    static_cast<float>(target.height), -1, 1);
    drawList(*m, list, ortho, m_drawCalls);
    // Depth writes are switched back on because a masked depth buffer also ignores glClear.
    glDepthMask(GL_TRUE);
    if (m->frame % 300 == 0) m->sweep();
}

void UiPass::drawWorld(const UiDrawList& list, const Mat4& vp, const RenderTarget& target, float vx,
                       float vy, float vw, float vh, bool depthTest) {
    if (!m || list.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // The view rectangle is in fractions of the target: vx = 0.5 and vw = 0.5 on 1280 pixels start
    // at 640 and cover 640.
    glViewport(static_cast<GLint>(vx * target.width), static_cast<GLint>(vy * target.height),
               static_cast<GLsizei>(vw * target.width), static_cast<GLsizei>(vh * target.height));
    if (depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // With no depth written, quads of one list never hide each other by depth; later ones blend
    // over earlier ones.
    glDepthMask(GL_FALSE);
    drawList(*m, list, vp, m_drawCalls);
    glDepthMask(GL_TRUE);
}
