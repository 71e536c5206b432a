// The frame's batches, built once per frame for every view: surfaces grouped by what a
// draw call shares (transparent ones back to front), sprite quads, particle runs, and
// their upload.
#include "host/render/GlRendererImpl.h"

#include <algorithm>
#include <cstring>

void GlRenderer::Impl::buildSurfaces(const RenderList& list, Vec3 eye) {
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

void GlRenderer::Impl::buildSprites(const RenderList& list, Vec3 eye) {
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

void GlRenderer::Impl::buildParticles(const RenderList& list) {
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
void GlRenderer::Impl::ensureQuadIndices(size_t quads) {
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

void GlRenderer::Impl::uploadInstances(const RenderList& list) {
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
