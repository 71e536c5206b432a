// Transform: placement of a scene object and its place in the hierarchy.
// Every SceneObject has exactly one, as its first component.
//
// Local values are stored; world values are derived through the parents and cached.
// Setting a world value of a parented object changes only this object's local values.
#pragma once

#include <string_view>
#include <vector>

#include "host/math/Math.h"
#include "host/scene/Component.h"

enum class Space { World, Self };

class Transform final : public Component {
public:
    Transform() = default;

    // Local (relative to the parent; for a root object local == world).
    Vec3 localPosition() const { return m_localPos; }
    Quat localRotation() const { return m_localRot; }
    Vec3 localScale() const { return m_localScale; }
    Vec3 localEulerAngles() const { return math::toEuler(m_localRot); }
    void setLocalPosition(Vec3 p);
    void setLocalRotation(Quat q);
    void setLocalScale(Vec3 s);
    void setLocalEulerAngles(Vec3 deg) { setLocalRotation(math::euler(deg)); }

    // World.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return math::toEuler(rotation()); }
    Vec3 lossyScale() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    void setEulerAngles(Vec3 deg) { setRotation(math::euler(deg)); }
    void setPositionAndRotation(Vec3 p, Quat q);

    // World-space unit directions of local +Z, +X, +Y.
    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    void setForward(Vec3 f) { setRotation(math::lookRotation(f, Vec3::up())); }

    const Mat4& localToWorld() const;
    // The inverse of localToWorld, kept until the placement changes (setting the world
    // position of many children of one parent inverts the parent once, not per child).
    const Mat4& worldToLocal() const;
    Vec3 transformPoint(Vec3 p) const { return localToWorld().transformPoint(p); }
    Vec3 inverseTransformPoint(Vec3 p) const { return worldToLocal().transformPoint(p); }
    // Rotation and scale (no translation).
    Vec3 transformVector(Vec3 v) const { return localToWorld().transformDirection(v); }
    // Rotation only: directions keep their length.
    Vec3 transformDirection(Vec3 d) const { return rotation() * d; }
    Vec3 inverseTransformDirection(Vec3 d) const { return math::conjugate(rotation()) * d; }

    // Movement and turning.
    void translate(Vec3 v, Space space = Space::Self);
    void translate(Vec3 v, const Transform& relativeTo);
    // Euler degrees about the object's own axes (Self) or the world axes (World).
    void rotate(Vec3 eulerDeg, Space space = Space::Self);
    void rotate(Vec3 axis, float degrees, Space space = Space::Self);
    // Turns position and orientation about a world point and world axis; a zero axis
    // turns nothing.
    void rotateAround(Vec3 worldPoint, Vec3 worldAxis, float degrees);
    // Turns about an axis given in the local frame, by radians.
    void rotateLocalAxisRadians(Vec3 localAxis, float radians);
    void lookAt(Vec3 worldPoint, Vec3 worldUp = Vec3::up());
    void lookAt(const Transform& target, Vec3 worldUp = Vec3::up()) {
        lookAt(target.position(), worldUp);
    }

    // Hierarchy.
    Transform* parent() const { return m_parent; }
    // Re-parents; keeps the world placement unless told otherwise. A null parent makes
    // the object a root. Parenting under oneself or a descendant is refused.
    bool setParent(Transform* parent, bool keepWorldPlacement = true);
    int childCount() const { return static_cast<int>(m_children.size()); }
    Transform* child(int i) const { return m_children[static_cast<size_t>(i)]; }
    const std::vector<Transform*>& children() const { return m_children; }
    int siblingIndex() const;
    void setSiblingIndex(int i);
    Transform* root();
    bool isChildOf(const Transform& other) const;
    // A descendant by path "a/b/c" relative to this transform, or nullptr.
    Transform* find(std::string_view path) const;
    // "Root/Child/Grandchild".
    std::string path() const;

private:
    friend class SceneObject;
    friend class Scene;
    void markDirty();
    Vec3 m_localPos;
    Quat m_localRot;
    Vec3 m_localScale{1, 1, 1};
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    mutable Mat4 m_world;
    mutable Quat m_worldRot;
    mutable Mat4 m_inverse;
    mutable bool m_dirty = true;
    mutable bool m_inverseStale = true;
};
