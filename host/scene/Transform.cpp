/*
 * Keeps local placement as the stored truth and derives the world matrix and rotation from it on
 * demand, caching both until this transform or one above it changes. Setters store a local value
 * and call markDirty, which spreads down the tree; world getters go through localToWorld, which
 * brings the parents up to date first. World-space setters and the moving and turning methods
 * convert to local values and end in the local setters. setParent changes the links and can
 * recompute the local values from the old world placement.
 */
#include "host/scene/Scene.h"

#include <algorithm>

#include "host/core/Log.h"

namespace {
bool finite(Vec3 v) { return math::isFinite(v); }
} // namespace

// Stopping at a dirty transform loses nothing: localToWorld cleans the parents before the child,
// so a clean child never sits below a dirty parent.
void Transform::markDirty() {
    if (m_dirty) return; // invariant: a dirty transform's descendants are dirty
    m_dirty = true;
    for (Transform* c : m_children) c->markDirty();
}

void Transform::setLocalPosition(Vec3 p) {
    if (!finite(p)) return; // a NaN would poison every child for good
    m_localPos = p;
    markDirty();
}

void Transform::setLocalRotation(Quat q) {
    if (!math::isFinite(q)) return;
    // A rotation that is already of unit length (to float precision) is kept as given:
    // normalising it again moves its last bit, so a scene written and read back would not
    // write the same text. Anything further off is normalised.
    const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    m_localRot = std::fabs(n2 - 1.0f) <= 2e-6f ? q : math::normalize(q);
    markDirty();
}

void Transform::setLocalScale(Vec3 s) {
    if (!finite(s)) return;
    m_localScale = s;
    markDirty();
}

const Mat4& Transform::localToWorld() const {
    if (m_dirty) {
        Mat4 local = Mat4::trs(m_localPos, m_localRot, m_localScale);
        if (m_parent) {
            m_world = m_parent->localToWorld() * local;
            // The rotation is cached beside the matrix because the matrix also holds scale.
            // Normalising at each level keeps rounding from growing down a deep chain.
            m_worldRot = math::normalize(m_parent->rotation() * m_localRot);
        } else {
            m_world = local;
            m_worldRot = m_localRot;
        }
        m_dirty = false;
        m_inverseStale = true;
    }
    return m_world;
}

const Mat4& Transform::worldToLocal() const {
    const Mat4& m = localToWorld(); // recomputing it marks the inverse stale
    if (m_inverseStale) {
        m_inverse = m.inverse();
        m_inverseStale = false;
    }
    return m_inverse;
}

Vec3 Transform::position() const {
    const Mat4& m = localToWorld();
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

Quat Transform::rotation() const {
    localToWorld();
    return m_worldRot;
}

// Multiplies axis by axis and ignores the rotations in between, so it is approximate when a turned
// child has an unevenly scaled parent. Local (1, 2, 1) under (2, 2, 2) gives (2, 4, 2).
Vec3 Transform::lossyScale() const {
    Vec3 s = m_localScale;
    for (Transform* p = m_parent; p; p = p->m_parent) s = math::scale(s, p->m_localScale);
    return s;
}

void Transform::setPosition(Vec3 p) {
    if (!finite(p)) return;
    setLocalPosition(m_parent ? m_parent->worldToLocal().transformPoint(p) : p);
}

void Transform::setRotation(Quat q) {
    if (!math::isFinite(q)) return;
    setLocalRotation(m_parent ? math::inverse(m_parent->rotation()) * q : q);
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    setPosition(p);
    setRotation(q);
}

void Transform::translate(Vec3 v, Space space) {
    // Self turns v without scaling it, so the step is in world units: under a parent scaled by 2,
    // a v of length 1 moves the object 1 world unit and its local position by 0.5.
    setPosition(position() + (space == Space::Self ? transformDirection(v) : v));
}

void Transform::translate(Vec3 v, const Transform& relativeTo) {
    setPosition(position() + relativeTo.transformDirection(v));
}

void Transform::rotate(Vec3 eulerDeg, Space space) {
    Quat q = math::euler(eulerDeg);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self) setLocalRotation(m_localRot * q);
    else setRotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float degrees, Space space) {
    if (axis.lengthSquared() < 1e-12f) return;
    Quat q = math::angleAxis(degrees, axis);
    if (space == Space::Self) setLocalRotation(m_localRot * q);
    else setRotation(q * rotation());
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    if (axis.lengthSquared() < 1e-12f || !std::isfinite(degrees)) return;
    Quat q = math::angleAxis(degrees, axis);
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::rotateLocalAxisRadians(Vec3 localAxis, float radians) {
    rotate(localAxis, radians * math::RAD2DEG, Space::Self);
}

void Transform::lookAt(Vec3 worldPoint, Vec3 worldUp) {
    Vec3 d = worldPoint - position();
    if (d.lengthSquared() < 1e-12f) return;
    setRotation(math::lookRotation(d, worldUp));
}

// A transform counts as a child of itself, so setParent refuses itself and its descendants with
// one test. A cycle would keep the loops over m_parent from ending.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->m_parent)
        if (p == &other) return true;
    return false;
}

bool Transform::setParent(Transform* parent, bool keepWorld) {
    if (parent == m_parent) return true;
    if (parent && parent->isChildOf(*this)) {
        Log::error("setParent: \"" + path() + "\" cannot become a child of its own descendant \"" +
                   parent->path() + "\"");
        return false;
    }
    if (parent && &parent->scene() != &scene()) {
        Log::error("setParent: \"" + path() + "\" and \"" + parent->path() +
                   "\" belong to different scenes");
        return false;
    }
    // Read before the links change, since these values are derived through the old parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (m_parent) std::erase(m_parent->m_children, this);
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    m_dirty = false; // force the walk below
    markDirty();
    if (keepWorld) {
        if (parent) {
            m_localPos = parent->worldToLocal().transformPoint(wp);
            m_localRot = math::normalize(math::inverse(parent->rotation()) * wr);
            Vec3 ps = parent->lossyScale();
            // World scale 3 under parent scale 2 becomes local 1.5; a parent axis near zero keeps
            // the world value instead of dividing into infinity.
            auto div = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
            m_localScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
        } else {
            m_localPos = wp;
            m_localRot = wr;
            m_localScale = ws;
        }
        m_dirty = false;
        markDirty();
    }
    // Activity depends on the parent, so it is worked out again here, after the links and
    // placement are final. A root counts as having an active parent.
    SceneObject& o = object();
    if (o.scene().started()) {
        std::vector<Component*> on, off;
        o.refreshActiveInTree(parent ? parent->object().isActiveInTree() : true, on, off);
        o.scene().applyActivation(on, off);
    }
    return true;
}

int Transform::siblingIndex() const {
    if (m_parent) {
        auto& c = m_parent->m_children;
        return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
    }
    int i = 0;
    for (SceneObject* o : scene().objects()) {
        if (&o->transform() == this) return i;
        if (!o->transform().parent()) ++i;
    }
    return 0;
}

void Transform::setSiblingIndex(int i) {
    if (!m_parent) return; // roots keep creation order
    auto& c = m_parent->m_children;
    std::erase(c, this);
    // Clamped after the removal, so i counts places among the other siblings: with three children,
    // 10 becomes 2, the last place.
    i = std::clamp(i, 0, static_cast<int>(c.size()));
    c.insert(c.begin() + i, this);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return t;
}

Transform* Transform::find(std::string_view p) const {
    const Transform* cur = this;
    // "a/b" takes "a", then "b"; an empty path returns this transform. The first match at each
    // level is final: with two children named "a", the second is not searched when the first lacks
    // "b".
    while (!p.empty()) {
        size_t slash = p.find('/');
        std::string_view part = p.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->m_children)
            if (c->object().name() == part && !c->object().isBeingDestroyed()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        p.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

std::string Transform::path() const {
    std::string p = object().name();
    for (Transform* t = m_parent; t; t = t->m_parent) p = t->object().name() + "/" + p;
    return p;
}
