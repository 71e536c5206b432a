/*
 * Places objects on a sphere or a circle, and keeps another object orbiting a target. The sphere
 * and the circle are laid out once, on creation, from the component's position at that moment. The
 * orbit runs each frame, from wherever its object then stands.
 */
#include "visuals/ObjectSphere.h"

#include <cmath>

#include "host/time/Time.h"

BS_COMPONENT(ObjectSphere)
BS_COMPONENT(ObjectCircle)
BS_COMPONENT(CameraCircle)

void ObjectSphere::Describe(ComponentType<ObjectSphere>& t) {
    t.field("objectsToPlace", &ObjectSphere::objectsToPlace).field("radius", &ObjectSphere::radius);
}
void ObjectCircle::Describe(ComponentType<ObjectCircle>& t) {
    t.field("objects", &ObjectCircle::objects).field("radius", &ObjectCircle::radius);
}
void CameraCircle::Describe(ComponentType<CameraCircle>& t) {
    t.field("target", &CameraCircle::target)
        .field("rotationSpeed", &CameraCircle::rotationSpeed)
        .field("rotationAxis", &CameraCircle::rotationAxis);
}

std::vector<Vec3> ObjectSphere::GetPointsOnSphere(int n) {
    std::vector<Vec3> pts;
    if (n <= 0) return pts;
    pts.reserve(static_cast<size_t>(n));
    // The unit sphere's height of 2 is cut into n equal bands with a point at the middle of each:
    // for n = 4 the heights are -0.75, -0.25, 0.25 and 0.75.
    const float off = 2.0f / static_cast<float>(n);
    for (int k = 0; k < n; ++k) {
        float y = static_cast<float>(k) * off - 1 + off / 2;
        // Radius of the horizontal circle at height y; the max keeps rounding from handing sqrt a
        // negative number.
        float r = std::sqrt(std::max(0.0f, 1 - y * y));
        float phi = static_cast<float>(k) * 2.3999631f;
        pts.push_back({std::cos(phi) * r, y, std::sin(phi) * r});
    }
    return pts;
}

void ObjectSphere::PlaceObjectsAroundSphere(const std::vector<Ref<SceneObject>>& objects, Vec3 origin, float radius) {
    std::vector<Vec3> p = GetPointsOnSphere(static_cast<int>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) {
        SceneObject* o = objects[i].get();
        // An empty slot still uses up its point, which leaves a gap on the sphere.
        if (!o) continue;
        Vec3 pos = origin + visuals::safeNormalize(p[i]) * radius;
        o->transform().setPosition(pos);
        Vec3 out = pos - origin;
        // A radius of 0 leaves no outward direction: the object keeps its rotation.
        if (out.lengthSquared() > 0) o->transform().setRotation(math::lookRotation(out, Vec3::up()));
    }
}

void ObjectSphere::onCreate() {
    if (objectsToPlace.empty()) {
        Log::error("ObjectSphere on \"" + name() + "\": no objects to place on the sphere");
        return;
    }
    PlaceObjectsAroundSphere(objectsToPlace, transform().position(), radius);
}

void ObjectCircle::PositionObjects() {
    if (objects.empty()) {
        Log::error("ObjectCircle on \"" + name() + "\": no objects to place on the circle");
        return;
    }
    Vec3 P = transform().position(), R = transform().right(), U = transform().up(), F = transform().forward();
    Quat rot = transform().rotation();
    // Starts again from 0, since an earlier call leaves the angle at the end of its round.
    angle = 0;
    const float step = 360.0f / static_cast<float>(objects.size());
    for (auto& r : objects) {
        SceneObject* o = r.get();
        if (!o) {
            // The angle advances for an empty slot too, so the other objects keep their places.
            angle += step;
            continue;
        }
        // Resetting the rotation first keeps repeated calls from adding up their turns.
        o->transform().setPositionAndRotation(P, rot);
        float a = angle * math::DEG2RAD;
        Vec3 pos = P + R * (std::cos(a) * radius) + U * (std::sin(a) * radius);
        o->transform().setPosition(pos);
        // The pivot is the object's own new position, so this turns it without moving it. With
        // four objects the turns are -90, 0, 90 and 180.
        o->transform().rotateAround(pos, F, angle - 90);
        angle += step;
    }
}

void CameraCircle::onFrame() {
    Transform* t = target.get();
    if (!t) {
        if (m_once.first(this, 0)) Log::error("CameraCircle on \"" + name() + "\": no target to circle");
        return;
    }
    Vec3 c = t->position();
    float deg = visuals::finite(rotationSpeed * Time::smoothDelta());
    if (deg != 0 && rotationAxis.lengthSquared() > 0) transform().rotateAround(c, rotationAxis, deg);
    // Done after the orbit step, so that the object faces the target from its new place; at zero
    // distance there is no direction to look in.
    if ((c - transform().position()).lengthSquared() > 0) transform().lookAt(c);
}
