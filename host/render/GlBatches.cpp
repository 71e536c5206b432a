// The frame's draws, built once per frame for every view. Opaque draws are grouped by
// what a draw call shares. Blended draws of every kind (surfaces, sprites, lines,
// particles) go back to front together by object depth from the first view; an
// additive instanced group, a line and a particle batch each sort as one unit at the
// centre of its bounds, and neighbours in that order that share kind, pass, layer and
// what the draw binds merge into one call.
#include "host/render/GlRendererImpl.h"
#include "host/render/GlStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace {
// Starts inside out so the first point added sets both corners. Its users add at least one point
// before asking for the centre: groups are never empty, and empty particle batches and lines under
// two points are skipped first.
struct Bounds {
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void add(Vec3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vec3 centre() const { return (lo + hi) * 0.5f; }
};
// Matrices are indexed column first, so m[3] is the translation column, the object's origin in the
// world.
Vec3 translation(const Mat4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
} // namespace

void GlRenderer::Impl::addSurfaceInstance(const MeshItem& item, const Material* mat) {
    SurfaceInstance inst;
    std::memcpy(inst.model, item.model.data(), sizeof inst.model);
    inst.color = mat->color();
    Color e = mat->emissionColor();
    float strength = mat->getFloat("_Emission", 1.0f);
    inst.emission = {e.r * strength, e.g * strength, e.b * strength, 1};
    Color bc = mat->getColor("_BlendColor");
    inst.blend = {bc.r, bc.g, bc.b, mat->getFloat("_Blend", 0.0f)};
    surfaceInst.push_back(inst);
}

// Appends four vertices in the order bottom left, bottom right, top left, top right.
// ensureQuadIndices relies on that order, and batches find a sprite by dividing the vertex count
// by 4, so a sprite must always add exactly four.
void GlRenderer::Impl::addSpriteQuad(const SpriteItem& s, const Material* mat) {
    // The renderer's flipX mirrors one sprite; "_Flip" = -1 on the material mirrors
    // every sprite that uses it. Either asks for a mirror: they do not cancel.
    bool flipX = s.flipX || mat->getInt("_Flip", 1) < 0;
    // The tint is baked into the vertices, so sprites that differ only in colour can share a
    // batch.
    Color c = s.color * mat->color();
    for (int k = 0; k < 4; ++k) {
        float cx = (k & 1) ? 0.5f : -0.5f, cy = (k & 2) ? 0.5f : -0.5f;
        // Corner (-0.5, 0.5) shows the top left of the picture (v grows downwards).
        float tu = cx + 0.5f, tv = 0.5f - cy;
        if (flipX) tu = 1 - tu;
        if (s.flipY) tv = 1 - tv;
        // Maps the 0..1 corner into the sprite's part of the texture: with uvMin.x 0.25 and
        // uvMax.x 0.5, tu = 0 gives 0.25 and tu = 1 gives 0.5. Flipping happens before this, so a
        // mirror stays inside that part.
        Vec2 uv{s.uvMin.x + (s.uvMax.x - s.uvMin.x) * tu, s.uvMin.y + (s.uvMax.y - s.uvMin.y) * tv};
        spriteVerts.push_back({s.model.transformPoint({cx, cy, 0}), c, uv});
    }
}

// What each mesh item draws: nothing when it lies outside every view's frustum (or has
// no triangles); the primitive sphere with fewer triangles when it covers few pixels in
// every view (a shell of distant stars need not cost a main thread thousands of
// vertices on a software rasteriser).
void GlRenderer::Impl::chooseMeshes(const RenderList& list, int targetHeight) {
    // What the culling loop needs from a view, worked out once per view instead of once per mesh.
    // A plane holds (a, b, c, d), and a point is on the inner side when a*x + b*y + c*z + d >= 0.
    struct ViewCull {
        float planes[6][4];
        Vec3 eye;
        float pixelsPerUnitAtOne; // projected size of 1 unit at distance 1, in pixels
        bool perspective;
    };
    std::vector<ViewCull> views;
    for (const RenderView& v : list.views) {
        ViewCull c{};
        Mat4 vp = v.projection * v.view;
        auto row = [&](int r, int k) { return vp.m[k][r]; };
        // Each pair of planes comes from one clip axis, as the w row plus or minus that axis's
        // row: p = 0 is w + x >= 0 (left), p = 1 is w - x >= 0 (right), then y and z likewise.
        for (int p = 0; p < 6; ++p) {
            int axis = p / 2;
            float sign = (p % 2) ? -1.0f : 1.0f;
            float len2 = 0;
            for (int k = 0; k < 4; ++k) {
                c.planes[p][k] = row(3, k) + sign * row(axis, k);
                if (k < 3) len2 += c.planes[p][k] * c.planes[p][k];
            }
            // Dividing by the normal's length turns the plane's result into a world distance,
            // which the test against the radius below needs.
            float inv = len2 > 0 ? 1.0f / std::sqrt(len2) : 0.0f;
            for (float& x : c.planes[p]) x *= inv; // a degenerate plane culls nothing
        }
        c.eye = v.position;
        // A perspective projection has 0 in this corner, an orthographic one has 1.
        c.perspective = v.projection.m[3][3] == 0;
        // With a 90 degree field of view m[1][1] is 1, so a full-height view on a 720 pixel target
        // gives 360 pixels per unit at distance 1.
        c.pixelsPerUnitAtOne = std::fabs(v.projection.m[1][1]) * 0.5f * v.viewport.h * static_cast<float>(targetHeight);
        views.push_back(c);
    }
    const Mesh* fullSphere = Mesh::primitive(PrimitiveKind::Sphere).get();
    // Runs parallel to list.meshes. An entry left null means the item is not drawn, and buildDraws
    // skips it.
    meshOf.assign(list.meshes.size(), nullptr);
    for (size_t i = 0; i < list.meshes.size(); ++i) {
        const MeshItem& m = list.meshes[i];
        if (!m.mesh || m.mesh->indices().empty()) continue;
        Vec3 lo = m.mesh->boundsMin(), hi = m.mesh->boundsMax();
        Vec3 centre = m.model.transformPoint((lo + hi) * 0.5f);
        // The longest of the three axis columns, so a mesh scaled (1, 3, 1) is tested with three
        // times its local radius.
        float scale = 0;
        for (int k = 0; k < 3; ++k)
            scale = std::max(scale, std::sqrt(m.model.m[k][0] * m.model.m[k][0] + m.model.m[k][1] * m.model.m[k][1] +
                                              m.model.m[k][2] * m.model.m[k][2]));
        float radius = (hi - lo).length() * 0.5f * scale;
        // With no views there is nothing to cull against, so every mesh with triangles is kept, at
        // full detail.
        bool seen = views.empty();
        float pixels = views.empty() ? 1e30f : 0.0f;
        for (const ViewCull& v : views) {
            bool inside = true;
            // The item is outside a view only when its whole bounding sphere lies behind one
            // plane. One that straddles a plane is kept.
            for (const auto& p : v.planes)
                if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius) {
                    inside = false;
                    break;
                }
            if (!inside) continue;
            seen = true;
            // Size does not shrink with distance in an orthographic view, so the division below
            // must change nothing.
            float dist = v.perspective ? (centre - v.eye).length() : 1.0f;
            // The size on screen by the largest extent (a sphere's own radius); culling
            // above takes the bounding box's corners into account.
            float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) * 0.5f * scale;
            // The largest size over all views wins, since one mesh choice serves them all. A
            // perspective eye within the radius counts as enormous. With 360 pixels per unit, an
            // extent of 1 at distance 50 covers 7.2 pixels and picks sphere detail 2.
            pixels = std::max(pixels, dist > radius ? extent / dist * v.pixelsPerUnitAtOne : 1e30f);
        }
        if (!seen) continue;
        const Mesh* mesh = m.mesh;
        // By the radius it covers in pixels: under a pixel of error on the outline.
        if (mesh == fullSphere) mesh = Mesh::sphereDetail(pixels >= 20 ? 0 : pixels >= 10 ? 1 : pixels >= 4 ? 2 : 3).get();
        meshOf[i] = mesh;
    }
}

// Opaque items go straight into batches and opaqueDraws; blended ones are first collected as
// units, sorted, and only then turned into batches. Instances and sprite vertices are appended as
// batches are made, so both passes share the same arrays, which uploadInstances must send
// afterwards.
void GlRenderer::Impl::buildDraws(const RenderList& list, Vec3 eye, int targetHeight) {
    chooseMeshes(list, targetHeight);
    surfaceInst.clear();
    spriteVerts.clear();
    surfaceBatches.clear();
    spriteBatches.clear();
    particleBatches.clear();
    lineDraws.clear();
    opaqueDraws.clear();
    blendedDraws.clear();
    auto meshMat = [](const MeshItem& m) { return m.material ? m.material : defaultMaterial(ShaderKind::Lit); };
    auto spriteMat = [](const SpriteItem& s) {
        return s.material ? s.material : defaultMaterial(ShaderKind::Sprite);
    };
    auto meshTex = [](const Material* mat) {
        const Texture* t = mat->texture().get();
        return t ? t : Texture::white().get();
    };
    // A sprite's own texture wins over its material's; white stands in when neither is set.
    auto spriteTex = [](const SpriteItem& s, const Material* mat) {
        const Texture* t = s.texture ? s.texture : mat->texture().get();
        return t ? t : Texture::white().get();
    };
    // Squared distance is enough, because depths are only compared with each other.
    auto dist = [&](Vec3 p) { return (p - eye).lengthSquared(); };

    // What is blended, as units to sort together.
    struct Unit {
        // The meaning of `item` hangs on kind and pass: a surface in pass 1 names one mesh, a
        // surface in pass 2 names an entry of additiveGroups.
        DrawKind kind;
        int pass;
        uint32_t layer;
        int sortingOrder;
        float depth;
        uint32_t item; // mesh, sprite, line or particle batch index; or an additive group
    };
    std::vector<Unit> units;
    std::vector<std::vector<uint32_t>> additiveGroups;

    // ---- surfaces
    order.clear();
    // Only meshes that chooseMeshes kept go on, which is what lets surfaceKey and the batches use
    // meshOf[i] without a null test.
    for (uint32_t i = 0; i < list.meshes.size(); ++i)
        if (meshOf[i]) order.push_back(i);
    // Holds what surfaces must share to be one draw: layer, mesh, lighting and texture. Negating
    // lit() puts lit surfaces ahead of unlit ones, as false sorts before true.
    auto surfaceKey = [&](uint32_t i) {
        const MeshItem& m = list.meshes[i];
        const Material* mat = meshMat(m);
        return std::make_tuple(m.layer, meshOf[i]->id(), !mat->shader()->lit(), texId(meshTex(mat)));
    };
    std::vector<uint32_t> opaque;
    std::map<std::tuple<uint32_t, uint64_t, bool, uint64_t>, size_t> additiveIndex;
    for (uint32_t i : order) {
        const MeshItem& m = list.meshes[i];
        int pass = passOf(meshMat(m)->blend);
        if (pass == 0) {
            opaque.push_back(i);
        } else if (pass == 1) {
            units.push_back({DrawKind::Surface, 1, m.layer, 0, dist(translation(m.model)), i});
        } else {
            // A new key maps to the index its group is about to get. The first key gets 0, the
            // second 1, and meeting the first again returns 0 and adds no group.
            auto [it, fresh] = additiveIndex.try_emplace(surfaceKey(i), additiveGroups.size());
            if (fresh) additiveGroups.emplace_back();
            additiveGroups[it->second].push_back(i);
        }
    }
    // Batches only ever extend the last one made, so equal keys must be neighbours first.
    std::stable_sort(opaque.begin(), opaque.end(),
                     [&](uint32_t a, uint32_t b) { return surfaceKey(a) < surfaceKey(b); });
    for (uint32_t i : opaque) {
        const MeshItem& item = list.meshes[i];
        const Material* mat = meshMat(item);
        bool lit = mat->shader()->lit();
        const Texture* tex = meshTex(mat);
        Batch* b = surfaceBatches.empty() ? nullptr : &surfaceBatches.back();
        if (!b || b->layer != item.layer || b->mesh != meshOf[i] || b->lit != lit || b->texture != tex) {
            // The batch starts at the current instance count, so it has to be pushed before its
            // first instance is added. Items A, A, B give one batch at 0 with count 2 and another
            // at 2 with count 1.
            surfaceBatches.push_back({0, item.layer, meshOf[i], mat, tex, lit, surfaceInst.size(), 0, 0});
            opaqueDraws.push_back({DrawKind::Surface, 0, item.layer, static_cast<uint32_t>(surfaceBatches.size() - 1)});
            // push_back may move the array, so the pointer is taken again.
            b = &surfaceBatches.back();
        }
        addSurfaceInstance(item, mat);
        ++b->count;
    }
    for (uint32_t g = 0; g < additiveGroups.size(); ++g) {
        Bounds bounds;
        for (uint32_t i : additiveGroups[g]) bounds.add(translation(list.meshes[i].model));
        const MeshItem& first = list.meshes[additiveGroups[g].front()];
        // The layer is part of the group's key, so the first member speaks for all of them.
        units.push_back({DrawKind::Surface, 2, first.layer, 0, dist(bounds.centre()), g});
    }

    // ---- sprites
    order.clear();
    for (uint32_t i = 0; i < list.sprites.size(); ++i) {
        const SpriteItem& s = list.sprites[i];
        int pass = passOf(spriteMat(s)->blend);
        if (pass == 0)
            order.push_back(i);
        else
            units.push_back({DrawKind::Sprite, pass, s.layer, s.sortingOrder, dist(translation(s.model)), i});
    }
    // Sorting order comes before texture, so sprites are batched by texture only within one order.
    // The layer is not compared here; a change of layer between neighbours starts a new batch
    // below.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const SpriteItem& x = list.sprites[a];
        const SpriteItem& y = list.sprites[b];
        if (x.sortingOrder != y.sortingOrder) return x.sortingOrder < y.sortingOrder;
        return texId(spriteTex(x, spriteMat(x))) < texId(spriteTex(y, spriteMat(y)));
    });
    for (uint32_t i : order) {
        const SpriteItem& s = list.sprites[i];
        const Material* mat = spriteMat(s);
        const Texture* tex = spriteTex(s, mat);
        Batch* b = spriteBatches.empty() ? nullptr : &spriteBatches.back();
        if (!b || b->layer != s.layer || b->texture != tex) {
            // Counted in quads, not vertices: with 8 vertices stored, the batch starts at quad 2.
            spriteBatches.push_back({0, s.layer, nullptr, mat, tex, false, spriteVerts.size() / 4, 0, 0});
            opaqueDraws.push_back({DrawKind::Sprite, 0, s.layer, static_cast<uint32_t>(spriteBatches.size() - 1)});
            b = &spriteBatches.back();
        }
        addSpriteQuad(s, mat);
        ++b->count;
    }

    // ---- lines
    for (uint32_t i = 0; i < list.lines.size(); ++i) {
        const LineItem& l = list.lines[i];
        // A line needs two points and must lie within linePoints: one starting at 10 with 5 points
        // needs at least 15 there.
        if (l.pointCount < 2 || l.firstPoint + l.pointCount > list.linePoints.size()) continue;
        const Material* mat = l.material ? l.material : defaultMaterial(ShaderKind::Unlit);
        const Texture* tex = mat->texture() ? mat->texture().get() : Texture::white().get();
        int pass = passOf(mat->blend);
        if (pass == 0) {
            // Order does not matter for opaque lines, so any earlier group with the same texture
            // and layer will do. Blended lines join lineDraws only later, so they are never found
            // here.
            auto g = std::find_if(lineDraws.begin(), lineDraws.end(),
                                  [&](const LineDraw& d) { return d.tex == tex && d.layer == l.layer; });
            if (g == lineDraws.end()) {
                lineDraws.push_back({tex, l.layer, {}});
                opaqueDraws.push_back({DrawKind::Line, 0, l.layer, static_cast<uint32_t>(lineDraws.size() - 1)});
                g = lineDraws.end() - 1;
            }
            g->items.push_back(i);
        } else {
            Bounds bounds;
            for (uint32_t k = 0; k < l.pointCount; ++k) bounds.add(list.linePoints[l.firstPoint + k].position);
            units.push_back({DrawKind::Line, pass, l.layer, 0, dist(bounds.centre()), i});
        }
    }

    // ---- particles
    for (uint32_t i = 0; i < list.particleBatches.size(); ++i) {
        const ParticleBatch& pb = list.particleBatches[i];
        if (pb.count == 0 || pb.first + pb.count > list.particles.size()) continue;
        const Material* mat = pb.material ? pb.material : defaultMaterial(ShaderKind::Additive);
        int pass = passOf(mat->blend);
        if (pass == 0) {
            const Texture* tex = mat->texture() ? mat->texture().get() : softDot.get();
            // Particles are not copied: the batch refers to its range in list.particles directly.
            particleBatches.push_back({0, pb.layer, nullptr, mat, tex, false, pb.first, pb.count, 0});
            opaqueDraws.push_back({DrawKind::Particle, 0, pb.layer, static_cast<uint32_t>(particleBatches.size() - 1)});
        } else {
            Bounds bounds;
            for (uint32_t k = pb.first; k < pb.first + pb.count; ++k) bounds.add(list.particles[k].position);
            units.push_back({DrawKind::Particle, pass, pb.layer, 0, dist(bounds.centre()), i});
        }
    }

    // ---- blended, back to front (a sprite's sorting order comes first)
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
        // Everything but sprites carries order 0, so a sprite at -1 draws before all blended
        // surfaces, lines and particles, and one at 1 after them. Equal orders go farthest first,
        // and ties keep the order of collection.
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.depth > b.depth;
    });
    for (const Unit& u : units) {
        Draw* last = blendedDraws.empty() ? nullptr : &blendedDraws.back();
        // Only the draw just before may be extended. Joining an older one would draw this unit
        // ahead of what lies between them.
        bool same = last && last->kind == u.kind && last->pass == u.pass && last->layer == u.layer;
        switch (u.kind) {
        case DrawKind::Surface: {
            auto add = [&](uint32_t i) {
                const MeshItem& item = list.meshes[i];
                const Material* mat = meshMat(item);
                bool lit = mat->shader()->lit();
                const Texture* tex = meshTex(mat);
                Batch* b = same ? &surfaceBatches[last->index] : nullptr;
                if (!b || b->mesh != meshOf[i] || b->lit != lit || b->texture != tex) {
                    surfaceBatches.push_back({u.pass, item.layer, meshOf[i], mat, tex, lit, surfaceInst.size(), 0, u.depth});
                    blendedDraws.push_back({DrawKind::Surface, u.pass, item.layer,
                                            static_cast<uint32_t>(surfaceBatches.size() - 1)});
                    // Both are captured by reference and must follow the push: `last` may point
                    // into moved storage, and `same` lets the next member of an additive group
                    // join this batch.
                    last = &blendedDraws.back();
                    same = true;
                    b = &surfaceBatches.back();
                }
                addSurfaceInstance(item, mat);
                ++b->count;
            };
            if (u.pass == 1) {
                add(u.item);
            } else {
                // Additive instances add up in any order: the group stays one draw.
                for (uint32_t i : additiveGroups[u.item]) add(i);
            }
            break;
        }
        case DrawKind::Sprite: {
            const SpriteItem& s = list.sprites[u.item];
            const Material* mat = spriteMat(s);
            const Texture* tex = spriteTex(s, mat);
            Batch* b = same ? &spriteBatches[last->index] : nullptr;
            if (!b || b->texture != tex) {
                spriteBatches.push_back({u.pass, s.layer, nullptr, mat, tex, false, spriteVerts.size() / 4, 0, u.depth});
                blendedDraws.push_back({DrawKind::Sprite, u.pass, s.layer, static_cast<uint32_t>(spriteBatches.size() - 1)});
                b = &spriteBatches.back();
            }
            addSpriteQuad(s, mat);
            ++b->count;
            break;
        }
        case DrawKind::Line: {
            const LineItem& l = list.lines[u.item];
            const Material* mat = l.material ? l.material : defaultMaterial(ShaderKind::Unlit);
            const Texture* tex = mat->texture() ? mat->texture().get() : Texture::white().get();
            if (same && lineDraws[last->index].tex == tex) {
                // Items stay in sorted order within the draw, so farther lines still come first.
                lineDraws[last->index].items.push_back(u.item);
            } else {
                lineDraws.push_back({tex, l.layer, {u.item}});
                blendedDraws.push_back({DrawKind::Line, u.pass, l.layer, static_cast<uint32_t>(lineDraws.size() - 1)});
            }
            break;
        }
        case DrawKind::Particle: {
            const ParticleBatch& pb = list.particleBatches[u.item];
            const Material* mat = pb.material ? pb.material : defaultMaterial(ShaderKind::Additive);
            const Texture* tex = mat->texture() ? mat->texture().get() : softDot.get();
            // Each unit gets its own batch and draw, as a batch describes a single range of
            // particles.
            particleBatches.push_back({u.pass, pb.layer, nullptr, mat, tex, false, pb.first, pb.count, u.depth});
            blendedDraws.push_back({DrawKind::Particle, u.pass, pb.layer, static_cast<uint32_t>(particleBatches.size() - 1)});
            break;
        }
        }
    }
}

// Quads need six indices each; one shared index buffer serves every quad list.
void GlRenderer::Impl::ensureQuadIndices(size_t quads) {
    // The buffer only grows, since a longer index list also serves fewer quads.
    if (quads <= quadIboQuads) return;
    // At least doubling keeps rebuilds rare: going from 100 quads to 120 allocates 200.
    size_t n = std::max(quads, quadIboQuads * 2);
    std::vector<uint32_t> idx;
    idx.reserve(n * 6);
    for (uint32_t q = 0; q < n; ++q) {
        uint32_t a = q * 4;
        // Two triangles along the diagonal from bottom left to top right, matching addSpriteQuad's
        // corners. Quad 1 gives 4, 5, 7 and 4, 7, 6.
        idx.insert(idx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
    // The index buffer binding belongs to the bound vertex array, so unbinding first keeps that
    // array's own binding untouched.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(uint32_t), idx.data(), GL_STATIC_DRAW);
    quadIboQuads = n;
}

// Call after buildDraws, whose arrays it sends. With nothing to draw, 16 bytes are still allocated
// without data, so neither buffer has size zero.
void GlRenderer::Impl::uploadInstances(const RenderList& list) {
    size_t a = surfaceInst.size() * sizeof(SurfaceInstance);
    surfaceBase = 0;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    streamUpload(GL_ARRAY_BUFFER, std::max<size_t>(a, 16), a ? surfaceInst.data() : nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
    size_t sb = spriteVerts.size() * sizeof(LineVertex);
    streamUpload(GL_ARRAY_BUFFER, std::max<size_t>(sb, 16), sb ? spriteVerts.data() : nullptr);
    // Sprites and particles share the index list, so the larger count is enough, not the sum.
    ensureQuadIndices(std::max(spriteVerts.size() / 4, list.particles.size()));
}
