// A triangle mesh: `mesh` when set, else the mesh drawn by the object's MeshRenderer,
// else triangles given in code with setTriangles. Concave meshes suit static and
// kinematic objects; on a moving (dynamic) body the mesh is used as its convex hull
// (one error line says so), as concave dynamic shapes do not collide reliably.
#pragma once

#include "host/physics/Collider.h"

#include "host/render/Mesh.h"

class MeshCollider : public Collider {
public:
    std::shared_ptr<Mesh> mesh;
    bool convex = false;

    void setTriangles(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    ShapeDesc shape() const override;

    static void Describe(ComponentType<MeshCollider>& t) {
        t.inherit<Collider>().field("mesh", &MeshCollider::mesh).field("convex", &MeshCollider::convex);
    }

private:
    // Triangles copied from the mesh (or given), rebuilt when the source changes.
    mutable const void* m_source = nullptr;
    mutable std::shared_ptr<const std::vector<Vec3>> m_vertices;
    mutable std::shared_ptr<const std::vector<uint32_t>> m_indices;
    bool m_given = false;
};
