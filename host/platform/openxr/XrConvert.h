// Between the runtime's tracking frame (right-handed, +Y up, -Z forward) and the
// engine's (left-handed, +Y up, +Z forward): a mirror across the XY plane. A position
// flips z; a rotation (and an angular velocity, its axis times its rate) flips x and y,
// because the mirror also turns the sense of every rotation around.
#pragma once

#include "host/math/Math.h"

namespace xrconv {
inline Vec3 position(float x, float y, float z) { return {x, y, -z}; }
inline Quat rotation(float x, float y, float z, float w) { return {-x, -y, z, w}; }
inline Vec3 angularVelocity(float x, float y, float z) { return {-x, -y, z}; }
// The way back (the mirror is its own inverse; these spell out which is which).
inline Vec3 toRuntimePosition(Vec3 p) { return {p.x, p.y, -p.z}; }
inline Quat toRuntimeRotation(Quat q) { return {-q.x, -q.y, q.z, q.w}; }
} // namespace xrconv
