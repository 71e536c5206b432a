// Vectors, quaternions, matrices and colours for the whole engine.
//
// Conventions (every component relies on them):
//  - left-handed, +Y up, +Z forward, +X right;
//  - angles in degrees unless a name says radians;
//  - Euler angles are applied Z, then X, then Y: q = qY * qX * qZ; reading Euler angles
//    back gives each one in [0, 360);
//  - a positive angle turns clockwise when looking along the axis;
//  - `lerp` clamps its factor to [0, 1]; `lerpUnclamped` does not.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace math {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float DEG2RAD = PI / 180.0f;
inline constexpr float RAD2DEG = 180.0f / PI;
inline constexpr float EPSILON = 1e-6f;
} // namespace math

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float lengthSquared() const { return x * x + y * y; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    constexpr Vec2 xy() const { return {x, y}; }

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(Vec3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Vec4 operator+(Vec4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vec4 operator-(Vec4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Vec4&) const = default;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    constexpr Vec3 xyz() const { return {x, y, z}; }
};

// Unit quaternion (x, y, z, w). Hamilton product; q * v rotates v.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat identity() { return {0, 0, 0, 1}; }
    constexpr Quat operator*(Quat o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vec3 operator*(Vec3 v) const {
        // v' = v + 2w(u x v) + 2 u x (u x v), u = (x, y, z)
        Vec3 u{x, y, z};
        Vec3 t{2 * (u.y * v.z - u.z * v.y), 2 * (u.z * v.x - u.x * v.z),
               2 * (u.x * v.y - u.y * v.x)};
        return {v.x + w * t.x + (u.y * t.z - u.z * t.y), v.y + w * t.y + (u.z * t.x - u.x * t.z),
                v.z + w * t.z + (u.x * t.y - u.y * t.x)};
    }
    constexpr bool operator==(const Quat&) const = default;
};

// RGBA, four floats, not clamped.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
};

// Column-major 4x4 matrix: m[col][row]. Points are column vectors (M * p).
struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Mat4 identity() { return {}; }
    static Mat4 translation(Vec3 t);
    static Mat4 rotation(Quat q);
    static Mat4 scale(Vec3 s);
    static Mat4 trs(Vec3 t, Quat r, Vec3 s);
    // Left-handed perspective to OpenGL clip space (z in [-1, 1]); fovY in degrees.
    static Mat4 perspective(float fovYDeg, float aspect, float zNear, float zFar);
    // An off-centre perspective (a headset eye) from the tangents of its four half
    // angles: left and down are negative for a frustum around the view axis.
    static Mat4 perspectiveTangents(float tanLeft, float tanRight, float tanUp, float tanDown, float zNear,
                                    float zFar);
    static Mat4 orthographic(float left, float right, float bottom, float top, float zNear,
                             float zFar);
    // View matrix of a camera at `eye` looking along rotation `r` (inverse of its TRS).
    static Mat4 view(Vec3 eye, Quat r);
    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 v) const;
    Vec3 transformPoint(Vec3 p) const;     // w = 1, with perspective divide
    Vec3 transformDirection(Vec3 d) const; // w = 0
    Mat4 inverse() const;
    Mat4 transposed() const;
    const float* data() const { return &m[0][0]; }
};

namespace math {

constexpr float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
// A number to an integer type, saturating at the type's range; NaN gives 0. For numbers
// from files and scene constants, where a plain cast of an out-of-range value is
// undefined behaviour.
template <class I> constexpr I saturatingCast(double v) {
    static_assert(std::is_integral_v<I>);
    if (!(v == v)) return 0;
    constexpr double lo = double(std::numeric_limits<I>::min());
    // max() may not be exact as a double (2^63 - 1 rounds up to 2^63): compare against
    // the first power of two past it.
    constexpr double hiExclusive = double(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hiExclusive) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}
constexpr float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
constexpr float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * clamp01(t); }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
constexpr Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
constexpr Vec4 lerp(Vec4 a, Vec4 b, float t) { return a + (b - a) * clamp01(t); }
constexpr Color lerp(Color a, Color b, float t) { return a + (b - a) * clamp01(t); }
constexpr Color lerpUnclamped(Color a, Color b, float t) { return a + (b - a) * t; }
// Where v lies between a and b, clamped to [0, 1]; 0 when a == b.
float inverseLerp(float a, float b, float v);
float repeat(float t, float length);     // t wrapped into [0, length)
float deltaAngle(float from, float to);  // shortest signed difference in degrees
float moveTowards(float current, float target, float maxDelta);
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistanceDelta);
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed = INFINITY);
inline bool approximately(float a, float b) {
    return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}
inline bool isFinite(float v) { return std::isfinite(v); }
inline bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool isFinite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float length(Vec3 v) { return v.length(); }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
inline float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
// Unit vector along v; a (near-)zero vector gives zero, never NaN.
Vec2 normalize(Vec2 v);
// Inline: strip and placement code normalises several vectors per point.
inline Vec3 normalize(Vec3 v) {
    float l = v.length();
    return l > 1e-5f ? v / l : Vec3{};
}
Quat normalize(Quat q);
Vec3 clampLength(Vec3 v, float maxLength);
Vec3 project(Vec3 v, Vec3 onNormal);
Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal);
Vec3 reflect(Vec3 v, Vec3 normal);
// Unsigned angle between two vectors in degrees, [0, 180]; 0 if either is zero.
float angle(Vec3 from, Vec3 to);
float angle(Vec2 from, Vec2 to);
// Angle from `from` to `to` in degrees, signed by the turn about `axis`.
float signedAngle(Vec3 from, Vec3 to, Vec3 axis);
float signedAngle(Vec2 from, Vec2 to);
// Component-wise vector equality used for sentinels: squared distance below 1e-10.
inline bool approxEqual(Vec2 a, Vec2 b) { return (a - b).lengthSquared() < 1e-10f; }
inline bool approxEqual(Vec3 a, Vec3 b) { return (a - b).lengthSquared() < 1e-10f; }

Quat conjugate(Quat q);
Quat inverse(Quat q);
// Rotation by `degrees` about `axis` (any length); a zero axis gives identity.
Quat angleAxis(float degrees, Vec3 axis);
void toAngleAxis(Quat q, float& degrees, Vec3& axis);
// Rotation from Euler degrees applied Z, X, Y.
Quat euler(Vec3 degrees);
inline Quat euler(float x, float y, float z) { return euler(Vec3{x, y, z}); }
// Euler degrees of a rotation, each in [0, 360).
Vec3 toEuler(Quat q);
// Rotation whose +Z looks along `forward` with +Y as close to `up` as possible.
// A zero forward gives identity; forward parallel to up picks a stable up.
Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
Quat fromToRotation(Vec3 from, Vec3 to);
Quat slerp(Quat a, Quat b, float t);          // t clamped
Quat slerpUnclamped(Quat a, Quat b, float t);
Quat lerp(Quat a, Quat b, float t);           // normalised lerp, t clamped
Quat rotateTowards(Quat from, Quat to, float maxDegreesDelta);
// Angle in degrees between two rotations, [0, 180].
float angle(Quat a, Quat b);
// Turns point p about `pivot` around `axis` by `degrees`.
Vec3 rotateAroundPoint(Vec3 p, Vec3 pivot, Vec3 axis, float degrees);

Color hsvToRgb(float h, float s, float v, float a = 1);
void rgbToHsv(Color c, float& h, float& s, float& v);
} // namespace math
