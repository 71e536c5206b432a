/*
 * Flattens the live components of one scene into a RenderList for a frame: views first, then
 * lights, drawables and the screen fade. The live lists can hold components of other scenes, so
 * each loop filters by scene. Trails and particles append to arrays shared by the whole list and
 * record the range they filled. Meshes, materials and textures are passed as raw pointers without
 * taking ownership, so their owners must keep them alive while the list is in use.
 */
#include "host/render/RenderCollector.h"

#include <algorithm>

#include "host/input/Headset.h"
#include "host/render/Camera.h"
#include "host/render/Light.h"
#include "host/render/LineRenderer.h"
#include "host/render/MeshRenderer.h"
#include "host/render/ParticleEmitter.h"
#include "host/render/SpriteRenderer.h"
#include "host/render/TrailRenderer.h"
#include "host/time/Time.h"

namespace {
ClearMode clearOf(CameraClear c) {
    switch (c) {
    case CameraClear::Sky: return ClearMode::Sky;
    case CameraClear::SolidColor: return ClearMode::Color;
    case CameraClear::DepthOnly: return ClearMode::DepthOnly;
    case CameraClear::Nothing: return ClearMode::None;
    }
    return ClearMode::Color;
}

// The mask keeps the layer within 0 to 31, the bit positions of a 32-bit culling mask; a layer of
// 33 wraps to 1.
uint32_t layerOf(const Component& c) { return static_cast<uint32_t>(c.object().layer()) & 31u; }
} // namespace

void RenderCollector::collect(const Scene& scene, RenderList& out, const CollectOptions& opt) {
    out.clear();
    std::vector<Camera*> cams;
    for (Camera* c : LiveList<Camera>::all())
        if (&c->scene() == &scene) cams.push_back(c);
    // Views are listed by ascending depth; the stable sort leaves cameras of equal depth in
    // live-list order, so their order does not flicker between frames.
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (Camera* c : cams) {
        if (c->cullingMask == 0) continue; // draws nothing (a UI event camera, say)
        const Transform& t = c->transform();
        ViewRect rect{c->viewportRect.x, c->viewportRect.y, c->viewportRect.z, c->viewportRect.w};
        // For a 1280x720 target and a rectangle half as wide and full height this is 640 / 720,
        // about 0.89, and side-by-side stereo halves it to about 0.44. The floor of one pixel
        // keeps a rectangle of zero height from dividing by zero.
        float aspect = (rect.w * opt.width) / std::max(1.0f, rect.h * opt.height);
        if (opt.stereo) aspect *= 0.5f;
        // The far plane is held at least 0.1% beyond the near one, so the depth range cannot
        // collapse or invert: near 10 with far 5 gives far 10.01.
        float n = std::max(c->nearClipPlane, 1e-4f), f = std::max(c->farClipPlane, n * 1.001f);
        float fov = math::clamp(c->fieldOfView, 0.01f, 179.0f);
        RenderView v = makePerspectiveView(t.position(), t.rotation(), fov, aspect, n, f);
        v.viewport = rect;
        v.clear = clearOf(c->clearFlags);
        v.clearColor = c->backgroundColor;
        v.skyTop = c->skyTop;
        v.skyHorizon = c->skyHorizon;
        v.skyBottom = c->skyBottom;
        v.cullingMask = static_cast<uint32_t>(c->cullingMask);
        // Explicit eyes win over opt.stereo. Pose and projection come from the eye, so the
        // camera's field of view does not shape them; clear settings and culling mask are copied
        // from v.
        if (!opt.eyes.empty()) {
            // Each eye gets its slice of the target, and the camera's rectangle within it.
            float k = static_cast<float>(opt.eyes.size());
            for (size_t i = 0; i < opt.eyes.size(); ++i) {
                RenderView e = makeEyeView(t.position(), t.rotation(), opt.eyes[i], n, f);
                RenderView ev = v;
                ev.view = e.view;
                ev.projection = e.projection;
                ev.position = e.position;
                ev.rotation = e.rotation;
                // With two eyes and a rectangle at x 0.5 of width 0.5, the second eye gets x = (1
                // + 0.5) / 2 = 0.75 and width 0.25.
                ev.viewport = {(static_cast<float>(i) + rect.x) / k, rect.y, rect.w / k, rect.h};
                out.views.push_back(ev);
            }
        } else if (opt.stereo) {
            RenderView l, r;
            makeStereoViews(v, opt.eyeSeparation, fov, aspect, n, f, l, r);
            // Each eye gets its half of the camera's own rectangle.
            l.viewport = {rect.x * 0.5f, rect.y, rect.w * 0.5f, rect.h};
            r.viewport = {0.5f + rect.x * 0.5f, rect.y, rect.w * 0.5f, rect.h};
            out.views.push_back(l);
            out.views.push_back(r);
        } else {
            out.views.push_back(v);
        }
    }
    // This is also reached when the scene has cameras but each of them has an empty culling mask.
    if (out.views.empty()) {
        // No camera: a black frame rather than whatever the buffer held.
        RenderView v;
        v.clearColor = Color::black();
        v.cullingMask = 0;
        out.views.push_back(v);
    }

    std::vector<Light*> lights;
    for (Light* l : LiveList<Light>::all())
        if (&l->scene() == &scene) lights.push_back(l);
    // Directional lights first, then the brightest: the GPU side keeps the first eight.
    std::stable_sort(lights.begin(), lights.end(), [](Light* a, Light* b) {
        if (a->type != b->type) return a->type == LightType::Directional;
        return a->intensity > b->intensity;
    });
    for (Light* l : lights) {
        const Transform& t = l->transform();
        out.lights.push_back({l->type, t.position(), t.forward(), l->color, l->intensity, l->range});
    }

    double now = Time::now();
    for (Renderer* base : LiveList<Renderer>::all()) {
        if (&base->scene() != &scene) continue;
        // The casts below are unchecked: a renderer's kind must match its real class, which is why
        // the constructors fix it.
        switch (base->kind()) {
        case RendererKind::Mesh: addMesh(static_cast<MeshRenderer&>(*base), out); break;
        case RendererKind::Sprite: addSprite(static_cast<SpriteRenderer&>(*base), out); break;
        case RendererKind::Line: addLine(static_cast<LineRenderer&>(*base), out); break;
        case RendererKind::Trail: addTrail(static_cast<TrailRenderer&>(*base), out, now); break;
        case RendererKind::Particles: addParticles(static_cast<ParticleEmitter&>(*base), out); break;
        case RendererKind::Other: break;
        }
    }

    float fade = ScreenFader::frameAlpha();
    if (fade > 0) {
        Color c = ScreenFader::frameColor();
        // The colour's own alpha is ignored; the clamped fade amount takes its place.
        out.fade = {c.r, c.g, c.b, math::clamp01(fade)};
    }
}

void RenderCollector::addMesh(MeshRenderer& r, RenderList& out) {
    const Mesh* mesh = r.drawMesh();
    if (!mesh) return;
    const Material* mat = r.drawMaterial();
    if (r.meshMissing()) {
        // Replaces whatever material the renderer has. The static pointer owns the material, so
        // the raw pointer stored in the list stays valid in later frames.
        static const std::shared_ptr<Material> magenta = [] {
            auto m = Material::create(Shader::get(ShaderKind::Unlit), "missing mesh");
            m->setColor(Color::magenta());
            return m;
        }();
        mat = magenta.get();
    }
    out.meshes.push_back({mesh, mat, r.transform().localToWorld(), layerOf(r)});
}

void RenderCollector::addSprite(SpriteRenderer& s, RenderList& out) {
    if (!s.sprite) return;
    SpriteItem item;
    // A sprite without a texture is still drawn, with the missing-texture image; only a renderer
    // without a sprite is skipped.
    item.texture = s.sprite->texture ? s.sprite->texture.get() : Texture::missing().get();
    item.material = s.drawMaterial();
    item.model = s.quadMatrix();
    item.uvMin = s.sprite->uvMin;
    item.uvMax = s.sprite->uvMax;
    item.color = s.color;
    item.flipX = s.flipX;
    item.flipY = s.flipY;
    item.sortingOrder = s.sortingOrder;
    item.layer = layerOf(s);
    out.sprites.push_back(item);
}

void RenderCollector::addLine(LineRenderer& l, RenderList& out) {
    if (l.positions.size() < 2) return;
    const std::vector<Vec3>* pts = &l.positions;
    if (!l.useWorldSpace) {
        // The buffer is reused between lines, so the transformed points last only until the next
        // local-space line refills it.
        m_scratch.clear();
        const Mat4& m = l.transform().localToWorld();
        for (const Vec3& p : l.positions) m_scratch.push_back(m.transformPoint(p));
        pts = &m_scratch;
    }
    out.addLine(l.drawMaterial(), *pts, l.startWidth, l.endWidth, l.startColor, l.endColor, l.loop,
                layerOf(l));
}

void RenderCollector::addTrail(TrailRenderer& tr, RenderList& out, double now) {
    const auto& pts = tr.points();
    Vec3 head = tr.transform().position();
    // The object's current position counts as an extra point unless the newest recorded one is
    // already there. Three points and a moved object give 4; an empty trail gives 1 and is
    // dropped. The same count decides below whether the head is added, so pointCount matches what
    // is pushed.
    size_t n = pts.size() + (pts.empty() || !math::approxEqual(pts.back().position, head) ? 1 : 0);
    if (n < 2) return;
    LineItem item;
    item.material = tr.drawMaterial();
    item.firstPoint = static_cast<uint32_t>(out.linePoints.size());
    item.pointCount = static_cast<uint32_t>(n);
    item.layer = layerOf(tr);
    float life = std::max(tr.time, 1e-4f);
    auto add = [&](Vec3 p, double born) {
        // The age runs from 0 when born to 1 at the end of the trail's time: a point 0.5 s old in
        // a 2 s trail gives 0.25, a quarter of the way from startWidth to endWidth.
        float t = math::clamp01(static_cast<float>((now - born) / life));
        out.linePoints.push_back({p, math::lerpUnclamped(tr.startWidth, tr.endWidth, t),
                                  tr.colorGradient.evaluate(t)});
    };
    // Newest first: the strip starts at the object.
    if (n > pts.size()) add(head, now);
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) add(it->position, it->born);
    out.lines.push_back(item);
}

void RenderCollector::addParticles(ParticleEmitter& e, RenderList& out) {
    if (e.particleCount() == 0) return;
    ParticleBatch b;
    b.material = e.drawMaterial();
    // The start must be read before appending, since the count is the growth of the shared array:
    // with 200 particles already there and 50 added, the batch is first 200, count 50.
    b.first = static_cast<uint32_t>(out.particles.size());
    e.appendParticles(out.particles);
    b.count = static_cast<uint32_t>(out.particles.size()) - b.first;
    b.layer = layerOf(e);
    out.particleBatches.push_back(b);
}
