// Pointer tests on the shared test world: physics, the input hub and a controller, plus
// boxes to point at and a receiver that writes what it is told into a journal.
//
//   PointerWorld w;
//   auto* laser = w.laser();                 // a StandardLaserPointer with a reticle
//   w.box("A", {-1.5f, 0, 3});               // a 1 m box with a journalling receiver
//   w.start();
//   w.point({0, -26.6f, 0});                 // one frame with the controller turned
//   EXPECT_EQ(w.journal.lines, ...);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../host/TestWorld.h"
#include "host/physics/BoxCollider.h"
#include "host/render/MeshRenderer.h"
#include "pointers/PointerInputModule.h"
#include "pointers/StandardBaseReceiver.h"
#include "pointers/StandardLaserPointer.h"

// Writes "A.Hover", "A.HoverEnter", "A.HoverExit" (with the object's name).
class JournalReceiver : public StandardBaseReceiver {
public:
    coretest::Journal* journal = nullptr;
    std::string tag; // defaults to the object's name
    Vec3 lastPosition;
    Transform* lastPointer = nullptr;
    void Hover(Vec3 p, Transform& t) override { note("Hover", p, t); }
    void HoverEnter(Vec3 p, Transform& t) override { note("HoverEnter", p, t); }
    void HoverExit(Vec3 p, Transform& t) override { note("HoverExit", p, t); }

private:
    void note(const char* what, Vec3 p, Transform& t) {
        lastPosition = p;
        lastPointer = &t;
        if (journal) journal->add((tag.empty() ? name() : tag) + "." + what);
    }
};

// A UI module whose UI pass "meets" a panel `distance` metres along the ray it was given
// (or nothing when distance is negative), so tests can set where the UI hit falls.
class FakeUiModule : public PointerInputModule {
public:
    float distance = -1;
    Vec3 origin, direction;
    float maxDistance = 0;
    int rays = 0;
    void process(EventSystem&) override {}
    void setUIRay(Vec3 o, Quat r, float d) override {
        origin = o;
        direction = r * Vec3::forward();
        maxDistance = d;
        ++rays;
    }
    Vec3 getuiHitPosition() const override {
        if (distance < 0 || distance > maxDistance) return TactoConstants::NOT_VALID;
        return origin + direction * distance;
    }
};

struct PointerWorld : coretest::TestWorld {
    coretest::Journal journal;

    PointerWorld() {
        withPhysics();
        withHub();
        // Laser hidden until a test aims (a zero position hides it), so set-up frames send
        // nothing.
        controller().position = {};
    }

    // A reticle: a small sphere with a mesh renderer.
    SceneObject* reticle(const std::string& name = "Reticle", Vec3 scale = {0.1f, 0.1f, 0.1f}) {
        SceneObject* r = object(name);
        r->addComponent<MeshRenderer>()->primitive = PrimitiveKind::Sphere;
        r->transform().setLocalScale(scale);
        return r;
    }
    // A straight laser at the origin (parentless) with collider ray and a reticle.
    StandardLaserPointer* laser(bool withReticle = true) {
        auto* p = add<StandardLaserPointer>("Laser");
        p->colliderRaycast = true;
        p->layersToCheck = Physics::kAllLayers;
        if (withReticle) p->reticle = reticle();
        return p;
    }
    // A box of `size` at `at` with a journalling receiver (unless `receiver` is false).
    SceneObject* box(const std::string& name, Vec3 at, Vec3 size = {1, 1, 1}, bool receiver = true) {
        SceneObject* o = object(name);
        o->transform().setPosition(at);
        o->addComponent<BoxCollider>()->size = size;
        if (receiver) o->addComponent<JournalReceiver>()->journal = &journal;
        return o;
    }
    // One more journalling receiver on `o`, journalling as `tag`.
    JournalReceiver* receiver(SceneObject* o, std::string tag) {
        auto* r = o->addComponent<JournalReceiver>();
        r->journal = &journal;
        r->tag = std::move(tag);
        return r;
    }
    // Starts the scene and runs frames until the physics world holds the colliders.
    void begin() {
        start();
        frames(3);
        journal.clear();
    }
    // One frame with the controller at `position` (non-zero shows the laser) turned by
    // Euler degrees.
    void point(Vec3 euler, Vec3 position = {0, 0, 0.001f}) {
        aim(position, euler);
        frame();
    }
    // One frame with the laser hidden (controller position zero).
    void hide() {
        controller().position = {};
        frame();
    }
};

// Vectors equal to a tolerance, with a readable failure.
inline ::testing::AssertionResult Near(Vec3 a, Vec3 b, float tol = 1e-4f) {
    if (math::distance(a, b) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}
