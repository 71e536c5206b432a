// One seedable generator for every random draw of the engine and the experience.
// Headless runs seed it from --seed so runs repeat exactly.
#pragma once

#include <cstdint>

#include "host/math/Math.h"

class Random {
public:
    static void seed(uint64_t s);
    static uint64_t currentSeed();
    // Uniform integer in [minInclusive, maxExclusive); returns min when the range is empty.
    static int range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    static float range(float minInclusive, float maxInclusive);
    static float value(); // [0, 1]
    static Vec3 insideUnitSphere();
    static Vec3 onUnitSphere();
    static Vec2 insideUnitCircle();
    static Quat rotation();
    static uint64_t next64();
};
