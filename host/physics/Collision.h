// What a contact callback receives: the other side of a touching pair, seen from the
// component's own object.
#pragma once

#include <vector>

#include "host/math/Math.h"

class Collider;
class RigidBody;
class SceneObject;
class Transform;

struct ContactPoint {
    Vec3 point;        // world position on the surfaces' meeting point
    Vec3 normal;       // unit, pointing from the other collider towards this one
    float separation;  // negative while the shapes overlap
};

struct Collision {
    Collider* collider = nullptr;      // the other collider
    Collider* thisCollider = nullptr;  // the collider of this side that touches it
    RigidBody* rigidBody = nullptr;    // the other collider's body, if it has one
    // The other side's object: its body's object when the collider belongs to a body.
    SceneObject* object = nullptr;
    Vec3 relativeVelocity;             // other's velocity minus this side's, world units/s
    Vec3 impulse;                      // total impulse the solver applied this step
    std::vector<ContactPoint> contacts; // empty in onContactEnd
    Transform* transform() const;
};
