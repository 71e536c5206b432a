// Scenes shared by the render benchmarks and tests.
//
// busyScene: what the busiest experience scene asks of the renderer, with margin: an
// arc waveform of 1,000 sprite cells, a pad of 20 line rings x 36 points, 8 waveform
// lines, 200 reactive cubes each recoloured through its own material instance, three
// particle emitters, two trails, a sky, a sun and two point lights.
#pragma once

#include <cmath>
#include <memory>

#include "host/render/Camera.h"
#include "host/render/Light.h"
#include "host/render/LineRenderer.h"
#include "host/render/MeshRenderer.h"
#include "host/render/ParticleEmitter.h"
#include "host/render/SpriteRenderer.h"
#include "host/render/TrailRenderer.h"
#include "host/time/Time.h"

namespace renderscenes {

// Builds a fixed scene and advances it in steps of 1/60 s. The caller owns the scene busyScene
// returns, already started, and passes it to stepBusyScene with a frame number that sets the
// global Time and the trail positions before the scene's hooks run. Positions and colours set here
// come from loop indices, so repeated builds get the same layout.
inline std::unique_ptr<Scene> busyScene() {
    auto s = std::make_unique<Scene>("busy");
    SceneObject* camObj = s->createObject("Main Camera", {0, 4, -18}, math::lookRotation(Vec3{0, -4, 18}));
    camObj->setTag("MainCamera");
    auto* cam = camObj->addComponent<Camera>();
    cam->clearFlags = CameraClear::Sky;

    s->createObject("Sun", {}, math::euler(50, -30, 0))->addComponent<Light>();
    for (float x : {-6.0f, 6.0f}) {
        auto* l = s->createObject("Lamp", {x, 2, 0}, {})->addComponent<Light>();
        l->type = LightType::Point;
        l->color = {1, 0.6f, 0.3f, 1};
        l->range = 8;
    }

    auto cellSprite = std::make_shared<Sprite>(Texture::white(), 1.0f);
    SceneObject* arc = s->createObject("Arc", {0, 0, 6}, {});
    for (int c = 0; c < 50; ++c)
        for (int r = 0; r < 20; ++r) {
            // Dividing by 49 rather than 50 puts columns on both ends: c = 0 gives -PI/2 and c =
            // 49 gives PI/2.
            float a = (static_cast<float>(c) / 49 - 0.5f) * math::PI;
            SceneObject* cell = s->createObject("Image_" + std::to_string(r) + "x" + std::to_string(c),
                                                &arc->transform());
            // The -8 brings the middle of the arc to local z 0, while its ends sit at x = -8 and
            // 8, z = -8.
            cell->transform().setLocalPosition({8 * std::sin(a), 0.3f * r, 8 * std::cos(a) - 8});
            cell->transform().setLocalRotation(math::lookRotation({std::sin(a), 0, std::cos(a)}));
            cell->transform().setLocalScale({0.4f, 0.25f, 1});
            auto* sr = cell->addComponent<SpriteRenderer>();
            sr->sprite = cellSprite;
            sr->color = math::hsvToRgb(static_cast<float>(r) / 20, 0.8f, 1);
        }

    auto additive = Material::create(Shader::find("Particles/Additive"));
    for (int ring = 0; ring < 20; ++ring) {
        auto* l = s->createObject("Ring")->addComponent<LineRenderer>();
        l->setSharedMaterial(additive);
        l->loop = true;
        l->startColor = l->endColor = math::hsvToRgb(static_cast<float>(ring) / 20, 1, 1);
        float radius = 0.5f + 0.5f * ring;
        for (int p = 0; p < 36; ++p) {
            // Points are 10 degrees apart and stop at 350, because loop closes the ring without a
            // repeated first point.
            float a = 2 * math::PI * p / 36;
            l->positions.push_back({radius * std::cos(a), 0.2f * std::sin(3 * a + ring), radius * std::sin(a)});
        }
    }
    for (int i = 0; i < 8; ++i) {
        auto* l = s->createObject("Line")->addComponent<LineRenderer>();
        l->setSharedMaterial(additive);
        l->startWidth = 0.05f;
        l->endWidth = 0.2f;
        for (int p = 0; p < 64; ++p)
            l->positions.push_back({-8 + 0.25f * p, 3 + 0.5f * std::sin(p * 0.3f + i), 2.0f + i});
    }

    auto lit = Material::create(Shader::find("Lit"));
    for (int i = 0; i < 200; ++i) {
        SceneObject* cube = s->createObject("Cube", {-10 + (i % 20) * 1.0f, 0.5f, 10 + (i / 20) * 1.0f}, {});
        cube->transform().setLocalScale({0.6f, 0.6f + 0.1f * (i % 7), 0.6f});
        auto* m = cube->addComponent<MeshRenderer>();
        m->setSharedMaterial(lit);
        // The colour goes to this cube's own instance, so it must follow setSharedMaterial and
        // leaves lit unchanged for the others.
        m->material()->setColor(math::hsvToRgb(static_cast<float>(i) / 200, 0.7f, 0.9f));
        m->material()->setFloat("_Blend", 0.3f);
    }
    auto* floor = s->createObject("Floor")->addComponent<MeshRenderer>();
    floor->primitive = PrimitiveKind::Plane;
    // The floor sets its colour on the shared material itself, so it gets a separate one instead
    // of writing into lit.
    floor->setSharedMaterial(Material::create(Shader::find("Lit")));
    floor->sharedMaterial()->setColor({0.15f, 0.17f, 0.2f, 1});
    floor->transform().setLocalScale({4, 1, 4});

    for (int i = 0; i < 3; ++i) {
        SceneObject* o = s->createObject("Sparks", {-5.0f + 5 * i, 1, 0}, math::euler(-90, 0, 0));
        auto* e = o->addComponent<ParticleEmitter>();
        // 150 per second living 2 seconds levels off near 300 particles per emitter, reached after
        // about 120 steps of 1/60 s.
        e->rate = 150;
        e->lifetime = 2;
        e->gravity = 0.3f;
        e->speed = 4;
        e->colorOverLifetime = Gradient::twoKey({1, 0.8f, 0.2f, 1}, {1, 0.1f, 0.4f, 0});
    }
    for (int i = 0; i < 2; ++i) {
        auto* t = s->createObject("Orb", {-2.0f + 4 * i, 2, 0}, {})->addComponent<TrailRenderer>();
        t->minVertexDistance = 0.05f;
        t->time = 1.5f;
    }
    // Started last, once every object and component is configured.
    s->start();
    return s;
}

// Moves the scene's orbs and runs the emitters, as a frame of the experience would.
inline void stepBusyScene(Scene& s, int frame) {
    float t = frame / 60.0f;
    Time::state().delta = 1 / 60.0f;
    // Time is derived from the frame number, not accumulated, so callers should pass consecutive
    // frames to keep now in line with delta.
    Time::state().now = t;
    int i = 0;
    for (TrailRenderer* tr : s.findAll<TrailRenderer>()) {
        // The 3 radian offset keeps the two orbs almost opposite each other. Each step turns them
        // 1/30 radian, about 0.1 units at radius 3, which exceeds the trails' minVertexDistance of
        // 0.05.
        float a = t * 2 + i++ * 3.0f;
        tr->transform().setPosition({3 * std::cos(a), 2 + std::sin(a * 1.7f), 3 * std::sin(a)});
    }
    s.runFirstFrames();
    s.runFrameHooks();
    s.runAfterFrameHooks();
}

} // namespace renderscenes
