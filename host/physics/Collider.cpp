/*
 * Describes colliders as plain ShapeDesc values and answers queries about the Bullet objects that
 * stand for them. Enabling a collider registers it with its scene's PhysicsWorld, and disabling it
 * takes it out again. Each shape() fills in just the fields its kind uses and leaves the others at
 * their defaults, so two descriptions can be compared whole to detect a change.
 */
#include "host/physics/Collider.h"

#include "host/physics/BoxCollider.h"
#include "host/physics/CapsuleCollider.h"
#include "host/physics/MeshCollider.h"
#include "host/physics/PhysicsWorld.h"
#include "host/physics/SphereCollider.h"
#include "host/render/MeshRenderer.h"

// Mesh data is compared by pointer, which stays cheap for large meshes; identical triangles held
// in two separate copies count as different.
bool ShapeDesc::operator==(const ShapeDesc& o) const {
    return kind == o.kind && center == o.center && size == o.size && radius == o.radius &&
           height == o.height && direction == o.direction && convex == o.convex &&
           vertices == o.vertices && indices == o.indices;
}

Transform* Collision::transform() const { return object ? &object->transform() : nullptr; }

void Collider::onEnable() {
    if (PhysicsWorld* w = PhysicsWorld::of(scene(), true)) w->addCollider(this);
}

void Collider::onDisable() {
    if (m_world) m_world->removeCollider(this);
}

RigidBody* Collider::attachedRigidbody() const {
    // With an actor present the stored body is the answer, even if null; otherwise the world has
    // to look it up.
    if (m_world && m_actor) return m_body;
    return m_world ? m_world->findBody(this) : nullptr;
}

bool Collider::bounds(Vec3& mn, Vec3& mx) const {
    // On failure mn and mx are left untouched, so callers must check the result.
    if (!m_actor || !m_actor->obj) return false;
    btVector3 a, b;
    if (m_actor->compound && m_child >= 0) {
        auto* comp = static_cast<btCompoundShape*>(m_actor->shape.get());
        if (m_child >= comp->getNumChildShapes()) return false;
        // The child's transform is relative to the compound: an unrotated object at (5, 0, 0) with
        // a child at (0, 2, 0) gives a box around (5, 2, 0).
        btTransform t = m_actor->obj->getWorldTransform() * comp->getChildTransform(m_child);
        comp->getChildShape(m_child)->getAabb(t, a, b);
    } else {
        m_actor->shape->getAabb(m_actor->obj->getWorldTransform(), a, b);
    }
    mn = {a.x(), a.y(), a.z()};
    mx = {b.x(), b.y(), b.z()};
    return true;
}

ShapeDesc BoxCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Box;
    d.center = center;
    d.size = size;
    return d;
}

ShapeDesc SphereCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Sphere;
    d.center = center;
    d.radius = radius;
    return d;
}

ShapeDesc CapsuleCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Capsule;
    d.center = center;
    d.radius = radius;
    d.height = height;
    d.direction = direction;
    return d;
}

void MeshCollider::setTriangles(std::vector<Vec3> vertices, std::vector<uint32_t> indices) {
    m_vertices = std::make_shared<const std::vector<Vec3>>(std::move(vertices));
    m_indices = std::make_shared<const std::vector<uint32_t>>(std::move(indices));
    m_given = true;
    m_source = nullptr;
}

ShapeDesc MeshCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Mesh;
    d.center = center;
    d.convex = convex;
    const Mesh* src = mesh.get();
    // Triangles from setTriangles() take precedence over the renderer's mesh, but an assigned
    // `mesh` beats both.
    if (!src && !m_given)
        if (auto* r = getComponent<MeshRenderer>()) src = r->drawMesh();
    if (src && src != m_source) {
        // Copied once per source mesh; the world compares these pointers to see changes.
        std::vector<Vec3> vs;
        vs.reserve(src->vertices().size());
        for (const Vertex& v : src->vertices()) vs.push_back(v.position);
        m_vertices = std::make_shared<const std::vector<Vec3>>(std::move(vs));
        m_indices = std::make_shared<const std::vector<uint32_t>>(src->indices());
        m_source = src;
    }
    // With no source the description carries no geometry, even if an earlier copy is still held.
    if (src || m_given) {
        d.vertices = m_vertices;
        d.indices = m_indices;
    }
    return d;
}

BS_COMPONENT(BoxCollider)
BS_COMPONENT(SphereCollider)
BS_COMPONENT(CapsuleCollider)
BS_COMPONENT(MeshCollider)
