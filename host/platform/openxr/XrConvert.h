// Between the runtime's tracking frame (right-handed, +Y up, -Z forward) and the
// engine's (left-handed, +Y up, +Z forward): a mirror across the XY plane. A position
// flips z; a rotation (and an angular velocity, its axis times its rate) flips x and y,
// because the mirror also turns the sense of every rotation around.
#pragma once

#include <cmath>

#include "host/math/Math.h"

namespace xrconv {
inline Vec3 position(float x, float y, float z) { return {x, y, -z}; }
inline Quat rotation(float x, float y, float z, float w) { return {-x, -y, z, w}; }
inline Vec3 angularVelocity(float x, float y, float z) { return {-x, -y, z}; }
// The way back (the mirror is its own inverse; these spell out which is which).
inline Vec3 toRuntimePosition(Vec3 p) { return {p.x, p.y, -p.z}; }
inline Quat toRuntimeRotation(Quat q) { return {-q.x, -q.y, q.z, q.w}; }

// Recentering: where the app's space must sit (in the runtime's own space, engine
// frame) so that the head, now at `headPos`/`headRot` in the app's space that sits at
// `originPos`/`originRot`, becomes its origin, facing its +Z. Only the heading is taken
// over, so the floor stays level and a head looking down still looks down.
struct Origin {
    Vec3 position;
    Quat rotation;
};
inline Origin recenteredOrigin(Vec3 originPos, Quat originRot, Vec3 headPos, Quat headRot) {
    Vec3 fwd = headRot * Vec3::forward();
    float yaw = std::atan2(fwd.x, fwd.z) * math::RAD2DEG;
    Quat heading = math::angleAxis(yaw, Vec3::up());
    return {originPos + originRot * headPos, math::normalize(originRot * heading)};
}
} // namespace xrconv
