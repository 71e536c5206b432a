// A capsule along `direction` (0 = X, 1 = Y, 2 = Z): `height` end to end, caps included;
// a height below twice the radius makes a sphere.
#pragma once

#include "host/physics/Collider.h"

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    ShapeDesc shape() const override;
    static void Describe(ComponentType<CapsuleCollider>& t) {
        t.inherit<Collider>()
            .field("radius", &CapsuleCollider::radius)
            .field("height", &CapsuleCollider::height)
            .field("direction", &CapsuleCollider::direction);
    }
};
