// A sphere of `radius` centred on `center`; scaled by the largest axis of the scale.
#pragma once

#include "host/physics/Collider.h"

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ShapeDesc shape() const override;
    static void Describe(ComponentType<SphereCollider>& t) {
        t.inherit<Collider>().field("radius", &SphereCollider::radius);
    }
};
