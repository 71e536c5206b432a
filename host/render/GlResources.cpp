// GPU copies of the meshes and textures the renderer draws: made on first use, updated
// when a texture changes, dropped after a while unused.
#include "host/render/GlRendererImpl.h"
#include "host/render/GlMipmaps.h"

// Keeps OpenGL copies of meshes and textures in two maps keyed by object id, not by pointer, so an
// entry can outlive its source. Each lookup stamps the entry with the current frame, creating or
// refreshing the GL objects if needed, and evict() compares those stamps with the frame counter to
// delete idle ones.
void GlRenderer::Impl::freeMesh(GpuMesh& g) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
}

GlRenderer::Impl::GpuMesh& GlRenderer::Impl::gpuMesh(const Mesh* mesh) {
    auto [it, fresh] = meshes.try_emplace(mesh->id());
    GpuMesh& g = it->second;
    g.lastUsed = frame;
    // A mesh is uploaded once and has no version check, since meshes don't change once shared.
    if (!fresh) return g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, mesh->vertices().size() * sizeof(Vertex),
                 mesh->vertices().data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be made while g.vao is bound.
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
    // Seven vec4 slots hold one SurfaceInstance: four for the model matrix, then color, emission
    // and blend. Divisor 1 advances them per instance; their pointers aren't set here and must be
    // in place before drawing.
    for (GLuint loc = 3; loc <= 9; ++loc) {
        glEnableVertexAttribArray(loc);
        glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(mesh->indices().size());
    return g;
}

GLuint GlRenderer::Impl::gpuTexture(const Texture* t) {
    // Null shares the white texture's entry.
    if (!t) t = Texture::white().get();
    auto [it, fresh] = textures.try_emplace(t->id());
    GpuTexture& g = it->second;
    g.lastUsed = frame;
    // A hit returns without binding, so callers can't rely on the texture being bound.
    if (!fresh && g.version == t->version()) return g.tex;
    if (fresh) glGenTextures(1, &g.tex);
    glBindTexture(GL_TEXTURE_2D, g.tex);
    bool linear = t->filter == Texture::Filter::Linear;
    uploadTexture2D(t->pixels().data(), t->width(), t->height(), linear);
    // Only the linear case samples mipmaps; GL_NEAREST reads level 0 alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    GLint wrap = t->wrap == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    g.version = t->version();
    return g.tex;
}

// Drops GPU copies nobody drew for a while (their meshes and textures may be gone).
void GlRenderer::Impl::evict() {
    // Counted in frames: an entry last used in frame 100 survives frame 700 and goes in 701.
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
