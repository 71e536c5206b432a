// Colliders: the shapes of an object for the physics world. A collider on an object
// with a RigidBody (on itself or a parent) is part of that body; without one it is
// static and follows its transform when moved by code. A trigger volume (isTrigger)
// takes part in no contact response and reports onVolumeEnter/Stay/Exit instead of
// contacts, exactly when the shapes overlap (not their bounding boxes).
//
// Contacts report begin, stay (every step while either side is an awake moving body)
// and end; volumes enter, stay (every step) and exit. Both sides hear of it, on every
// live component of the collider's object and of its body's object.
//
// Shapes follow the object's world scale (absolute values). Changing a field, the scale
// or the object's layer at run time takes effect at the next physics step.
#pragma once

#include <memory>
#include <vector>

#include "host/physics/Collision.h"
#include "host/scene/Scene.h"

class Mesh;
class PhysicsWorld;
class RigidBody;
struct PhysicsActor;

// A shape as the physics world needs it, in the collider object's local frame.
struct ShapeDesc {
    enum Kind { Box, Sphere, Capsule, Mesh } kind = Box;
    Vec3 center;
    Vec3 size{1, 1, 1};   // Box
    float radius = 0.5f;  // Sphere, Capsule
    float height = 2.0f;  // Capsule, end to end
    int direction = 1;    // Capsule axis: 0 = X, 1 = Y, 2 = Z
    bool convex = false;  // Mesh
    // Mesh: triangles in local coordinates; the shared pointer keeps them alive.
    std::shared_ptr<const std::vector<Vec3>> vertices;
    std::shared_ptr<const std::vector<uint32_t>> indices;
    bool operator==(const ShapeDesc& o) const;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center;
    float friction = 0.6f;
    float bounciness = 0.0f;

    // The body this collider belongs to (itself or a parent's), if any and live.
    RigidBody* attachedRigidbody() const;
    // World-space bounds of the shape as last placed in the world (empty if not placed).
    bool bounds(Vec3& min, Vec3& max) const;

    virtual ShapeDesc shape() const = 0;

    void onEnable() override;
    void onDisable() override;

    static void Describe(ComponentType<Collider>& t) {
        t.field("isTrigger", &Collider::isTrigger)
            .field("center", &Collider::center)
            .field("friction", &Collider::friction)
            .field("bounciness", &Collider::bounciness);
    }

private:
    friend class PhysicsWorld;
    PhysicsWorld* m_world = nullptr;
    PhysicsActor* m_actor = nullptr; // where it is placed now (null while pending)
    RigidBody* m_body = nullptr;     // the body it was attached to when placed
    uint32_t m_id = 0;               // stable per world; orders pairs and events
    int m_child = -1;                // index in the body's compound shape
    ShapeDesc m_placedShape;
    Vec3 m_placedScale;
    bool m_placedTrigger = false;
    bool m_warned = false; // its one error line about the shape was written
};
