// A box of `size` (local units) centred on `center`.
#pragma once

#include "host/physics/Collider.h"

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    ShapeDesc shape() const override;
    static void Describe(ComponentType<BoxCollider>& t) {
        t.inherit<Collider>().field("size", &BoxCollider::size);
    }
};
