// Scenes shared by the physics benchmarks: an engine with physics and a scene on it.
#pragma once

#include <memory>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/physics/BoxCollider.h"
#include "host/physics/Physics.h"
#include "host/physics/RigidBody.h"
#include "host/physics/SphereCollider.h"

struct PhysicsBenchScene {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Scene* scene = nullptr;
    PhysicsBenchScene() {
        installPhysics(*engine);
        auto s = std::make_unique<Scene>("bench");
        scene = s.get();
        engine->setScene(std::move(s));
    }
    void frame() { engine->frame(0.02, 0); }
};
