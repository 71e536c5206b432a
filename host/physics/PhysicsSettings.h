// Process-wide physics settings shared by every scene's world (internal).
#pragma once

#include <cstdint>

#include "host/math/Math.h"

namespace physics_settings {
bool layersCollide(int a, int b);
// Moves on whenever the collision matrix changes, so worlds re-filter their pairs.
uint64_t matrixGeneration();
Vec3 gravity();
} // namespace physics_settings
