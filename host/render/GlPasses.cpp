// Drawing one view: the opaque draws, then the blended ones back to front (surfaces
// instanced, sprites, lines turned towards the eye, particle billboards), and the
// full-screen sky and fade.
#include "host/render/GlRendererImpl.h"
#include "host/render/GlStream.h"

#include <algorithm>
#include <cmath>

// Points the instance attributes at `first` in the frame's instance buffer.
void GlRenderer::Impl::instanceAttribs(size_t base, size_t stride, size_t first,
                                       std::initializer_list<std::pair<GLuint, int>> layout) {
    // Base and the result are bytes, while first counts instances. With base 1000, stride 112 and
    // first 3, the first attribute starts at byte 1336 and a second one, after four floats, at
    // 1352.
    size_t off = base + first * stride;
    for (auto [loc, comps] : layout) {
        glVertexAttribPointer(loc, comps, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                              reinterpret_cast<void*>(off));
        // The layout is read as tightly packed floats in the order given, so it has to follow the
        // member order of the instance struct.
        off += comps * sizeof(float);
    }
}

// Pass 0 is opaque, 1 is alpha blended and other values are additive. Blended passes stop writing
// depth but leave the depth test alone, so opaque surfaces still hide them while they don't hide
// one another.
void GlRenderer::Impl::setBlend(int pass) {
    if (pass == 0) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    } else if (pass == 1) {
        glEnable(GL_BLEND);
        // Alpha gets its own factors so that blending doesn't thin out the target: 0.5 over 1
        // gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    } else {
        glEnable(GL_BLEND);
        // Colour is added, scaled by source alpha; the factors 0 and 1 leave the target's alpha as
        // it was.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
    }
}

// Picks the program variant built for this number of lights and copies it into the P_SURFACE slot,
// where drawSurfaceBatch looks up the lit uniform. Run it before drawing surface batches.
void GlRenderer::Impl::useSurfaceProgram(const RenderList& list, const RenderView& view, const Mat4& viewProj) {
    // Lights beyond MAX_LIGHTS are dropped in list order, which also keeps the index inside the
    // variants that init builds for 0 to MAX_LIGHTS.
    const int lights = static_cast<int>(std::min<size_t>(list.lights.size(), MAX_LIGHTS));
    programs[P_SURFACE] = surfacePrograms[lights];
    u[P_SURFACE] = surfaceUniforms[lights];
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
        // See shaders/surface.frag.glsl: towards a directional light, or a point light's
        // position; the fade by distance as 1 / range (none for a directional light).
        bool directional = l.type == LightType::Directional;
        Vec3 d = directional ? -math::normalize(l.direction) : l.position;
        pos[n * 4 + 0] = d.x;
        pos[n * 4 + 1] = d.y;
        pos[n * 4 + 2] = d.z;
        pos[n * 4 + 3] = directional ? 0.0f : 1.0f;
        col[n * 4 + 0] = l.color.r * l.intensity;
        col[n * 4 + 1] = l.color.g * l.intensity;
        col[n * 4 + 2] = l.color.b * l.intensity;
        // A range of 10 gives 0.1. The floor keeps a zero range from dividing by zero.
        col[n * 4 + 3] = directional ? 0.0f : 1.0f / std::max(l.range, 1e-5f);
        ++n;
    }
    if (n > 0) {
        glUniform4fv(x.lightPos, n, pos);
        glUniform4fv(x.lightColor, n, col);
    }
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_CULL_FACE);
}

void GlRenderer::Impl::useTexturedProgram(const Mat4& viewProj) {
    glUseProgram(programs[P_TEXTURED]);
    glUniformMatrix4fv(u[P_TEXTURED].viewProj, 1, GL_FALSE, viewProj.data());
    glUniform1i(u[P_TEXTURED].tex, 0);
    glActiveTexture(GL_TEXTURE0);
    // Quads and strips can be seen from either side, so they are not culled.
    glDisable(GL_CULL_FACE);
}

// Draws a list in its order, switching program and blending only where the kind or the
// pass changes.
void GlRenderer::Impl::drawList(const std::vector<Draw>& draws, const RenderList& list, const RenderView& view,
                                const Mat4& viewProj) {
    // These starting values match nothing, so the first visible draw sets up blending and program
    // whatever an earlier list or drawScreen left behind.
    enum { NONE, SURFACE, TEXTURED } program = NONE;
    int pass = -1, lit = -1;
    for (const Draw& d : draws) {
        // Masking with 31 keeps the shift within 32 bits, so layer 33 tests bit 1. A mask of 5
        // shows layers 0 and 2.
        if (!(view.cullingMask >> (d.layer & 31) & 1u)) continue;
        if (d.pass != pass) {
            pass = d.pass;
            setBlend(pass);
        }
        if (d.kind == DrawKind::Surface) {
            if (program != SURFACE) {
                useSurfaceProgram(list, view, viewProj);
                program = SURFACE;
                // -1 equals neither 0 nor 1, so the next surface batch has to set the uniform.
                lit = -1;
            }
        } else if (program != TEXTURED) {
            useTexturedProgram(viewProj);
            program = TEXTURED;
        }
        // The index counts within the array of the draw's own kind, so it means nothing without
        // the kind.
        switch (d.kind) {
        case DrawKind::Surface: drawSurfaceBatch(surfaceBatches[d.index], lit); break;
        case DrawKind::Sprite: drawSpriteBatch(spriteBatches[d.index]); break;
        case DrawKind::Line: drawLineDraw(list, view, lineDraws[d.index]); break;
        case DrawKind::Particle: drawParticleBatch(d.index); break;
        }
    }
    glDisable(GL_CULL_FACE);
}

void GlRenderer::Impl::drawSurfaceBatch(const Batch& b, int& lit) {
    GpuMesh& g = gpuMesh(b.mesh);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // Attribute pointers are stored in the mesh's VAO and refer to the buffer bound at that
    // moment, so both binds come first. Batches sharing a mesh start at different instances, hence
    // the new pointers per batch.
    instanceAttribs(surfaceBase, sizeof(SurfaceInstance), b.first,
                    {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}});
    glBindTexture(GL_TEXTURE_2D, gpuTexture(b.texture));
    if (lit != static_cast<int>(b.lit)) {
        lit = b.lit;
        glUniform1i(u[P_SURFACE].lit, lit);
    }
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.count));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(b.count);
    stats.triangles += static_cast<int>(b.count) * g.indexCount / 3;
}

void GlRenderer::Impl::drawSpriteBatch(const Batch& b) {
    glBindVertexArray(spriteVao);
    glBindTexture(GL_TEXTURE_2D, gpuTexture(b.texture));
    // Six indices stand for one quad, so a batch with first 5 and count 3 draws 18 indices from
    // byte 120 of the shared quad index buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(b.first * 6 * sizeof(uint32_t)));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(b.count);
    stats.triangles += static_cast<int>(b.count) * 2;
}

// Billboards face the view: every particle batch's quads are built here per view, in
// one buffer.
void GlRenderer::Impl::buildParticleVerts(const RenderView& view) {
    // render sets frameList before it reaches the first view.
    const RenderList& list = *frameList;
    particleVerts.clear();
    // Hidden batches keep an entry too, so that drawParticleBatch can index by batch number.
    particleFirst.assign(particleBatches.size(), 0);
    Vec3 right = view.rotation * Vec3::right(), up = view.rotation * Vec3::up();
    for (size_t bi = 0; bi < particleBatches.size(); ++bi) {
        const Batch& b = particleBatches[bi];
        if (!(view.cullingMask >> (b.layer & 31) & 1u)) continue;
        // Four vertices make a quad, so this is the batch's first quad in the buffer: after 12
        // vertices it is 3.
        particleFirst[bi] = particleVerts.size() / 4;
        Color tint = b.material->color();
        for (size_t i = b.first; i < b.first + b.count; ++i) {
            const Particle& p = list.particles[i];
            // Clockwise-positive angles, as everywhere in the engine.
            float a = -p.rotation * math::DEG2RAD;
            // Size is folded into the rotation. For 90 degrees and size 2, c is 0 and sn is -2, so
            // the top right corner (0.5, 0.5) moves to (1, -1), a clockwise turn.
            float c = std::cos(a) * p.size, sn = std::sin(a) * p.size;
            Color col = p.color * tint;
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k picks right, bit 1 picks top. The corner order must match the shared
                // quad indices, and the texture's v is 0 at the top.
                float cx = (k & 1) ? 0.5f : -0.5f, cy = (k & 2) ? 0.5f : -0.5f;
                float rx = c * cx - sn * cy, ry = sn * cx + c * cy;
                particleVerts.push_back({p.position + right * rx + up * ry, col, {cx + 0.5f, 0.5f - cy}});
            }
        }
    }
    if (particleVerts.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    // This replaces the previous view's quads, so a view's particle draws must be issued before
    // the next view is built.
    streamUpload(GL_ARRAY_BUFFER, particleVerts.size() * sizeof(LineVertex), particleVerts.data());
}

void GlRenderer::Impl::drawParticleBatch(uint32_t index) {
    const Batch& b = particleBatches[index];
    glBindVertexArray(particleVao);
    glBindTexture(GL_TEXTURE_2D, gpuTexture(b.texture));
    // The offset comes from particleFirst rather than b.first, which counts particles in the
    // render list: batches hidden from this view take no room in the vertex buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(particleFirst[index] * 6 * sizeof(uint32_t)));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(b.count);
    stats.triangles += static_cast<int>(b.count) * 2;
}

// Lines become strips turned towards this view's eye; the lines of one draw go out in
// one call.
void GlRenderer::Impl::drawLineDraw(const RenderList& list, const RenderView& view, const LineDraw& d) {
    lineVerts.clear();
    lineIdx.clear();
    for (uint32_t i : d.items) appendStrip(list, list.lines[i], view.position);
    if (lineIdx.empty()) return;
    // The VAO must be bound before the index upload, because the element buffer binding belongs to
    // the VAO. Otherwise the indices would land in whichever buffer the previous VAO holds.
    glBindVertexArray(lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
    streamUpload(GL_ARRAY_BUFFER, lineVerts.size() * sizeof(LineVertex), lineVerts.data());
    streamUpload(GL_ELEMENT_ARRAY_BUFFER, lineIdx.size() * sizeof(uint32_t), lineIdx.data());
    glBindTexture(GL_TEXTURE_2D, gpuTexture(d.tex));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(lineIdx.size()), GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += static_cast<int>(lineIdx.size() / 3);
}

// Adds two vertices per point and two triangles per segment. Indices start from base, so several
// lines can share one buffer and one draw call.
void GlRenderer::Impl::appendStrip(const RenderList& list, const LineItem& l, Vec3 eye) {
    const LinePoint* pts = &list.linePoints[l.firstPoint];
    uint32_t n = l.pointCount;
    Color tint = (l.material ? l.material : defaultMaterial(ShaderKind::Unlit))->color();
    uint32_t base = static_cast<uint32_t>(lineVerts.size());
    // A loop repeats its first point at the end so the closing segment is a normal one.
    uint32_t count = l.loop ? n + 1 : n;
    // Until a point yields a nonzero side, this zero leaves the strip without width.
    Vec3 lastSide{0, 0, 0};
    // Neighbours by comparison, not remainder: this runs for every point of every line.
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t i = k < n ? k : k - n;
        const LinePoint& p = pts[i];
        Vec3 prev, next;
        if (l.loop) {
            prev = pts[i == 0 ? n - 1 : i - 1].position;
            next = pts[i + 1 < n ? i + 1 : 0].position;
        } else {
            // At the ends of an open line the missing neighbour is the point itself, so the
            // tangent follows the one segment there.
            prev = pts[i == 0 ? 0 : i - 1].position;
            next = pts[i + 1 < n ? i + 1 : n - 1].position;
        }
        // The direction runs from previous to next neighbour, so both segments at a corner share
        // its two vertices and the strip has no gap.
        Vec3 tangent = math::normalize(next - prev);
        Vec3 toEye = math::normalize(eye - p.position);
        Vec3 side = math::normalize(math::cross(tangent, toEye));
        // Coincident points or a line pointing at the eye: keep the previous side
        // rather than collapse the strip.
        if (side.lengthSquared() == 0) side = lastSide;
        lastSide = side;
        Vec3 off = side * (p.width * 0.5f);
        // The texture runs from 0 to 1 by point index, not by length: five points give 0, 0.25,
        // 0.5, 0.75 and 1. A loop's repeated point gets 1 instead of jumping back to 0.
        float t = count > 1 ? static_cast<float>(k) / (count - 1) : 0.0f;
        Color c = p.color * tint;
        lineVerts.push_back({p.position - off, c, {t, 1}});
        lineVerts.push_back({p.position + off, c, {t, 0}});
    }
    size_t at = lineIdx.size();
    // Four points make three segments and 18 indices. The test for zero stops the unsigned
    // subtraction from wrapping.
    lineIdx.resize(at + 6 * size_t(count > 0 ? count - 1 : 0));
    for (uint32_t k = 0; k + 1 < count; ++k, at += 6) {
        uint32_t a = base + 2 * k;
        uint32_t* q = &lineIdx[at];
        // With base 10 and k = 1, a is 12 and the triangles are 12, 13, 15 and 12, 15, 14.
        q[0] = a, q[1] = a + 1, q[2] = a + 3, q[3] = a, q[4] = a + 3, q[5] = a + 2;
    }
}

// render passes mode 0 for the sky and 1 for the fade. Depth and blend state are the caller's job
// and must be set first.
void GlRenderer::Impl::drawScreen(int mode, const Mat4& invViewProj, const RenderView& view, Color color) {
    const Uniforms& x = u[P_SCREEN];
    glUseProgram(programs[P_SCREEN]);
    glUniform1i(x.mode, mode);
    glUniformMatrix4fv(x.invViewProj, 1, GL_FALSE, invViewProj.data());
    glUniform4f(x.color, color.r, color.g, color.b, color.a);
    glUniform4f(x.skyTop, view.skyTop.r, view.skyTop.g, view.skyTop.b, 1);
    glUniform4f(x.skyHorizon, view.skyHorizon.r, view.skyHorizon.g, view.skyHorizon.b, 1);
    glUniform4f(x.skyBottom, view.skyBottom.r, view.skyBottom.g, view.skyBottom.b, 1);
    glBindVertexArray(screenVao);
    // screenVao has no attributes enabled, so the vertex shader has to place the three corners
    // itself; core GL still wants a VAO bound.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
}
