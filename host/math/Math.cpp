/*
 * Implements the matrix, vector, quaternion, angle and colour maths. Matrices are stored as
 * m[column][row] and multiply column vectors, so in a product the right-hand factor acts first.
 * View space is left-handed with +Z forward, and angles go in and out in degrees. Quaternion
 * functions mostly expect unit input and normalise their results to stop drift. Degenerate input,
 * such as a zero axis, usually yields a neutral value like identity or zero instead of NaN.
 */
#include "host/math/Math.h"

#include <algorithm>

// Only the last column is written; the rest relies on a default Mat4 being the identity.
Mat4 Mat4::translation(Vec3 t) {
    Mat4 r;
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

// Needs a unit quaternion, otherwise the result also scales or skews. For 90 degrees about Z, z
// and w are about 0.7071, so column 0 becomes (0, 1, 0): X turns into Y.
Mat4 Mat4::rotation(Quat q) {
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0][0] = 1 - 2 * (yy + zz);
    r.m[0][1] = 2 * (xy + wz);
    r.m[0][2] = 2 * (xz - wy);
    r.m[1][0] = 2 * (xy - wz);
    r.m[1][1] = 1 - 2 * (xx + zz);
    r.m[1][2] = 2 * (yz + wx);
    r.m[2][0] = 2 * (xz + wy);
    r.m[2][1] = 2 * (yz - wx);
    r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

Mat4 Mat4::scale(Vec3 s) {
    Mat4 r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
    Mat4 r = rotation(q);
    // Scaling the columns of the rotation equals rotation * scale, so a point is scaled first,
    // then rotated, then moved. The translation is set afterwards and is not scaled.
    for (int i = 0; i < 3; ++i) {
        r.m[0][i] *= s.x;
        r.m[1][i] *= s.y;
        r.m[2][i] *= s.z;
    }
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

Mat4 Mat4::perspective(float fovYDeg, float aspect, float n, float f) {
    // Left-handed view space (+Z into the screen) to GL clip space.
    Mat4 r;
    // Cotangent of half the vertical field of view; 90 degrees gives 1.
    float t = 1.0f / std::tan(fovYDeg * math::DEG2RAD * 0.5f);
    r.m[0][0] = t / aspect;
    r.m[1][1] = t;
    // Maps depth n to -1 and f to 1 after the divide by w. With n = 1 and f = 3 the terms are 2
    // and -3: z = 1 gives -1 / 1, and z = 3 gives 3 / 3. n and f must differ.
    r.m[2][2] = (f + n) / (f - n);
    // Copies view z into w, which makes the later divide shrink distant things.
    r.m[2][3] = 1;
    r.m[3][2] = -2 * f * n / (f - n);
    r.m[3][3] = 0;
    return r;
}

Mat4 Mat4::perspectiveTangents(float l, float r, float u, float d, float n, float f) {
    // x/z in [l, r] and y/z in [d, u] land in [-1, 1]; depth as in perspective().
    Mat4 m;
    // The arguments are signed tangents, so an off-centre view is allowed. With l = -1 and r =
    // 0.5, w is 1.5, the scale 1.333 and the offset 0.333, which takes -1 to -1 and 0.5 to 1.
    float w = r - l, h = u - d;
    // Written as a negated comparison so that NaN is replaced too, not just a width near zero.
    if (!(std::fabs(w) > 1e-6f)) w = 1e-6f;
    if (!(std::fabs(h) > 1e-6f)) h = 1e-6f;
    m.m[0][0] = 2 / w;
    m.m[2][0] = -(r + l) / w;
    m.m[1][1] = 2 / h;
    m.m[2][1] = -(u + d) / h;
    m.m[2][2] = (f + n) / (f - n);
    m.m[2][3] = 1;
    m.m[3][2] = -2 * f * n / (f - n);
    m.m[3][3] = 0;
    return m;
}

// w stays 1, so there is no perspective divide; n lands on -1 and f on 1. Each pair of opposite
// bounds must differ.
Mat4 Mat4::orthographic(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    r.m[0][0] = 2 / (rt - l);
    r.m[1][1] = 2 / (t - b);
    r.m[2][2] = 2 / (f - n);
    r.m[3][0] = -(rt + l) / (rt - l);
    r.m[3][1] = -(t + b) / (t - b);
    r.m[3][2] = -(f + n) / (f - n);
    return r;
}

// Inverse of the camera's placement: undo the translation, then the rotation. The conjugate equals
// the inverse only for a unit r.
Mat4 Mat4::view(Vec3 eye, Quat r) {
    Quat inv = math::conjugate(r);
    Vec3 t = inv * (-eye);
    Mat4 m = rotation(inv);
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            // Column c of the result is this matrix applied to column c of o, so (a * b) * v
            // equals a * (b * v).
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[k][row] * o.m[c][k];
            r.m[c][row] = s;
        }
    return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
    Vec4 r;
    for (int row = 0; row < 4; ++row)
        r[row] = m[0][row] * v.x + m[1][row] * v.y + m[2][row] * v.z + m[3][row] * v.w;
    return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    Vec4 r = (*this) * Vec4(p, 1);
    // Projections leave w other than 1 and need the divide. With w = 0 no divide is possible, so
    // xyz is returned as it is.
    if (r.w != 0 && r.w != 1) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return r.xyz();
}

// w = 0 drops the translation. Scale still applies, so the result need not be unit length.
Vec3 Mat4::transformDirection(Vec3 d) const { return ((*this) * Vec4(d, 0)).xyz(); }

Mat4 Mat4::transposed() const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[c][row] = m[row][c];
    return r;
}

Mat4 Mat4::inverse() const {
    // Cofactor expansion on the flat column-major array.
    const float* a = &m[0][0];
    float inv[16];
    // inv collects the adjugate, the transposed cofactors, which becomes the inverse once divided
    // by the determinant. For scale(2, 4, 5), inv[0] is 20 and det is 40, giving 0.5.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the cofactors already computed for one line of the matrix.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A singular matrix returns the default Mat4. Only an exact 0 is caught, so nearly singular
    // input gives very large entries.
    if (det == 0) return r;
    float invDet = 1.0f / det;
    float* o = &r.m[0][0];
    for (int i = 0; i < 16; ++i) o[i] = inv[i] * invDet;
    return r;
}

namespace math {

float inverseLerp(float a, float b, float v) {
    // Avoids 0 / 0. Reversed ends work: inverseLerp(10, 0, 2.5) is 0.75.
    if (a == b) return 0;
    return clamp01((v - a) / (b - a));
}

float repeat(float t, float len) {
    if (len == 0) return 0;
    // floor, unlike fmod, keeps negative input in range: for -30 and 360 the quotient floors to
    // -1, giving 330.
    float r = t - std::floor(t / len) * len;
    if (r >= len) r = 0; // rounding at the top edge
    return r;
}

float deltaAngle(float from, float to) {
    float d = repeat(to - from, 360.0f);
    // The result lies in (-180, 180], the shorter way round: from 10 to 350 the wrapped 340
    // becomes -20. Exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float moveTowards(float current, float target, float maxDelta) {
    // Returning target itself prevents overshoot and lets callers test for arrival with ==. A
    // negative maxDelta moves away from the target.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistanceDelta) {
    Vec3 d = target - current;
    float dist = d.length();
    // The test for 0 matters when the limit is negative, where the division would otherwise be 0 /
    // 0.
    if (dist <= maxDistanceDelta || dist == 0) return target;
    return current + d / dist * maxDistanceDelta;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed) {
    // Critically damped spring (Game Programming Gems 4, 1.10).
    smoothTime = std::max(0.0001f, smoothTime);
    // velocity is the caller's state and must be kept between calls. e is a polynomial
    // approximation of exp(-x), which keeps the step stable for large dt.
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    // target is about to be replaced by a clamped one, and the overshoot test needs the real one.
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // Limits the distance the spring sees: maxSpeed 10 and smoothTime 0.5 allow at most 5.
    change = clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step has passed the target; it then stops there with velocity 0. The dt test
    // avoids 0 / 0.
    if ((original - current > 0) == (out > original)) {
        out = original;
        velocity = dt > 0 ? (out - original) / dt : 0;
    }
    return out;
}

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt,
                float maxSpeed) {
    Vec3 r;
    // Limit the speed on the vector as a whole, then damp each axis.
    Vec3 change = current - target;
    float maxChange = maxSpeed * std::max(0.0001f, smoothTime);
    // Clamping each axis on its own would bend the path; shortening the whole vector keeps its
    // direction.
    change = clampLength(change, maxChange);
    Vec3 clampedTarget = current - change;
    for (int i = 0; i < 3; ++i)
        r[i] = smoothDamp(current[i], clampedTarget[i], velocity[i], smoothTime, dt);
    return r;
}

Vec2 normalize(Vec2 v) {
    float l = v.length();
    return l > 1e-5f ? v / l : Vec2{};
}

Quat normalize(Quat q) {
    float l = std::sqrt(dot(q, q));
    // NaN fails the first comparison, so the isfinite test is what catches it.
    if (l < 1e-12f || !std::isfinite(l)) return Quat::identity();
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

Vec3 clampLength(Vec3 v, float maxLength) {
    float l2 = v.lengthSquared();
    // Compares squares so that the root is taken only when shortening: (3, 4, 0) with limit 2.5 is
    // scaled by 0.5.
    if (l2 > maxLength * maxLength && l2 > 0) return v * (maxLength / std::sqrt(l2));
    return v;
}

Vec3 project(Vec3 v, Vec3 n) {
    float d = dot(n, n);
    // Dividing by n's squared length lets n have any length. A near-zero n gives zero, so
    // projectOnPlane then returns v unchanged.
    if (d < 1e-12f) return {};
    return n * (dot(v, n) / d);
}

Vec3 projectOnPlane(Vec3 v, Vec3 n) { return v - project(v, n); }

// n must be unit length here, as nothing divides by its length.
Vec3 reflect(Vec3 v, Vec3 n) { return v - n * (2 * dot(v, n)); }

float angle(Vec3 a, Vec3 b) {
    if (a.lengthSquared() < 1e-30f || b.lengthSquared() < 1e-30f) return 0;
    // atan2 of |a x b| and a . b keeps small (and near 180) angles exact; acos of the
    // cosine rounds everything below ~0.02 degrees to 0 in float.
    return std::atan2(cross(a, b).length(), dot(a, b)) * RAD2DEG;
}

float angle(Vec2 a, Vec2 b) { return angle(Vec3(a), Vec3(b)); }

float signedAngle(Vec3 from, Vec3 to, Vec3 axis) {
    float a = angle(from, to);
    // Positive when the turn from one vector to the other is about axis: X to Y about +Z is +90.
    // The axis sets only the sign, not the size.
    float s = dot(axis, cross(from, to));
    return s < 0 ? -a : a;
}

float signedAngle(Vec2 from, Vec2 to) {
    float a = angle(from, to);
    // The z part of the cross product gives the sign, so counter-clockwise is positive with y up.
    return (from.x * to.y - from.y * to.x) < 0 ? -a : a;
}

Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

Quat inverse(Quat q) {
    float d = dot(q, q);
    if (d < 1e-12f) return Quat::identity();
    // Dividing by the squared length inverts non-unit quaternions too, which conjugate() does not.
    return {-q.x / d, -q.y / d, -q.z / d, q.w / d};
}

Quat angleAxis(float degrees, Vec3 axis) {
    Vec3 n = normalize(axis);
    if (n.lengthSquared() == 0) return Quat::identity();
    float h = degrees * DEG2RAD * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

void toAngleAxis(Quat q, float& degrees, Vec3& axis) {
    q = normalize(q);
    // q and -q are the same rotation; choosing w >= 0 keeps the angle in 0 to 180. A turn of 270
    // about Y comes back as 90 about -Y.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    degrees = 2.0f * std::acos(clamp(q.w, -1.0f, 1.0f)) * RAD2DEG;
    float s = std::sqrt(std::max(0.0f, 1 - q.w * q.w));
    // Without a turn there is no axis to recover, so X stands in and avoids a division by about 0.
    axis = s < 1e-6f ? Vec3{1, 0, 0} : Vec3{q.x / s, q.y / s, q.z / s};
}

Quat euler(Vec3 d) {
    // q = qY * qX * qZ, expanded.
    float hx = d.x * DEG2RAD * 0.5f, hy = d.y * DEG2RAD * 0.5f, hz = d.z * DEG2RAD * 0.5f;
    float cx = std::cos(hx), sx = std::sin(hx);
    float cy = std::cos(hy), sy = std::sin(hy);
    float cz = std::cos(hz), sz = std::sin(hz);
    Quat qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
    // The rightmost factor acts first: roll about Z, then pitch about X, then yaw about Y.
    // toEuler() relies on this order.
    return qy * qx * qz;
}

static float wrap360(float a) {
    a = repeat(a, 360.0f);
    // Tiny negative angles round to 360 in float; fold them to 0.
    if (a >= 360.0f || a < 0) a = 0;
    return a;
}

Vec3 toEuler(Quat q) {
    q = normalize(q);
    // Elements of R = Ry * Rx * Rz (row, column).
    float r02 = 2 * (q.x * q.z + q.w * q.y);
    float r12 = 2 * (q.y * q.z - q.w * q.x);
    float r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float r10 = 2 * (q.x * q.y + q.w * q.z);
    float r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    float r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    float r20 = 2 * (q.x * q.z - q.w * q.y);
    float sx = clamp(-r12, -1.0f, 1.0f);
    // cos X from the other entries of its column, not from sqrt(1 - sx^2): near the poles
    // asin loses the last tenths of a degree, and a pitch of 89.8 would read back as 90.
    float cx = std::sqrt(r10 * r10 + r11 * r11);
    // cx is not negative, so pitch comes out between -90 and 90, and -30 is returned as 330. Other
    // inputs return an equivalent triple: (120, 0, 0) reads back as (60, 180, 180).
    float x = std::atan2(sx, cx) * RAD2DEG, y, z;
    if (cx < 1e-5f) {
        // Gimbal lock (X at +-90 within 0.001 deg): roll cannot be told from yaw; fold it in.
        z = 0;
        // r02 and r22 both contain cos X and vanish here. With roll 0, r00 is cos Y and r20 is
        // -sin Y.
        y = std::atan2(-r20, r00) * RAD2DEG;
    } else {
        // cos X is a common factor of both arguments and cancels out.
        y = std::atan2(r02, r22) * RAD2DEG;
        z = std::atan2(r10, r11) * RAD2DEG;
    }
    return {wrap360(x), wrap360(y), wrap360(z)};
}

static Quat fromBasis(Vec3 x, Vec3 y, Vec3 z) {
    // Columns x, y, z of a rotation matrix to a quaternion (Shepperd).
    float m00 = x.x, m11 = y.y, m22 = z.z;
    float tr = m00 + m11 + m22;
    Quat q;
    // The axes must be orthonormal. Each branch takes the root for a component that is large
    // enough, so s stays well away from 0. For the identity tr is 3, s is 4 and w is 1; a half
    // turn about X has tr = -1 and takes the next branch.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
    }
    return normalize(q);
}

Quat lookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = normalize(forward);
    if (f.lengthSquared() == 0) return Quat::identity();
    // up only needs to be roughly right: it fixes the sideways axis, and the true up is rebuilt
    // below from forward and right. A zero up ends in the fallback too.
    Vec3 r = cross(up, f);
    if (r.lengthSquared() < 1e-10f) {
        // Forward parallel to up: rotate from +Z straight onto forward.
        return fromToRotation(Vec3::forward(), f);
    }
    r = normalize(r);
    Vec3 u = cross(f, r);
    return fromBasis(r, u, f);
}

Quat fromToRotation(Vec3 from, Vec3 to) {
    Vec3 a = normalize(from), b = normalize(to);
    if (a.lengthSquared() == 0 || b.lengthSquared() == 0) return Quat::identity();
    float d = dot(a, b);
    if (d >= 1.0f - 1e-7f) return Quat::identity();
    // For opposite vectors the cross product and 1 + d both vanish, so a half turn about any
    // perpendicular axis is used. right x a fails when a lies along X, and up replaces it.
    if (d <= -1.0f + 1e-7f) {
        Vec3 axis = cross(Vec3::right(), a);
        if (axis.lengthSquared() < 1e-8f) axis = cross(Vec3::up(), a);
        return angleAxis(180.0f, axis);
    }
    Vec3 c = cross(a, b);
    // The cross product and 1 + d are the half-angle sine and cosine with a common factor, which
    // normalising removes. X to Y gives (0, 0, 1, 1), a 90 degree turn about Z.
    return normalize(Quat{c.x, c.y, c.z, 1.0f + d});
}

Quat slerpUnclamped(Quat a, Quat b, float t) {
    float d = dot(a, b);
    // b and -b are the same rotation; flipping the sign takes the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // sin(th) is close to 0 here and would be a poor divisor. Above 0.9995 the rotations are
    // within about 3.6 degrees, where a straight blend is close enough.
    if (d > 0.9995f) {
        return normalize(Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                              a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
    }
    float th = std::acos(clamp(d, -1.0f, 1.0f));
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return normalize(Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                          a.w * wa + b.w * wb});
}

Quat slerp(Quat a, Quat b, float t) { return slerpUnclamped(a, b, clamp01(t)); }

// Blends along the chord, so it follows the same arc as slerp() without trigonometry but at an
// uneven turning speed.
Quat lerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return normalize(Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t});
}

float angle(Quat a, Quat b) {
    // From the relative rotation with atan2: acos of the dot product cannot tell angles
    // below ~0.2 degrees from zero in float.
    Quat r = conjugate(normalize(a)) * normalize(b);
    float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // fabs treats q and -q alike, which keeps the result in 0 to 180.
    return 2.0f * std::atan2(s, std::fabs(r.w)) * RAD2DEG;
}

Quat rotateTowards(Quat from, Quat to, float maxDegreesDelta) {
    float a = angle(from, to);
    if (a == 0) return to;
    // For 90 degrees apart and a limit of 30, t is 1/3; min stops at the goal. A negative limit
    // makes t negative and turns away from it.
    return slerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / a));
}

Vec3 rotateAroundPoint(Vec3 p, Vec3 pivot, Vec3 axis, float degrees) {
    return pivot + angleAxis(degrees, axis) * (p - pivot);
}

Color hsvToRgb(float h, float s, float v, float a) {
    // Hue is in turns and wraps, so 1 is red again. 0.25 becomes 1.5: sector 1 with f = 0.5, which
    // at full s and v gives (0.5, 1, 0).
    h = repeat(h, 1.0f) * 6.0f;
    int i = static_cast<int>(h);
    float f = h - static_cast<float>(i);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i % 6) {
    case 0: return {v, t, p, a};
    case 1: return {q, v, p, a};
    case 2: return {p, v, t, a};
    case 3: return {p, q, v, a};
    case 4: return {t, p, v, a};
    default: return {v, p, q, a};
    }
}

void rgbToHsv(Color c, float& h, float& s, float& v) {
    float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    v = mx;
    float d = mx - mn;
    s = mx > 0 ? d / mx : 0;
    // Grey has no hue, and returning here avoids dividing by 0.
    if (d == 0) {
        h = 0;
        return;
    }
    // Adding 6 when blue exceeds green keeps the hue positive: (1, 0, 0.5) gives 5.5, which ends
    // as about 0.917.
    if (mx == c.r) h = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
    else if (mx == c.g) h = (c.b - c.r) / d + 2;
    else h = (c.r - c.g) / d + 4;
    h /= 6;
}

} // namespace math
