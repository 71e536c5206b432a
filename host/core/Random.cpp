/*
 * Keeps one process-wide 64-bit generator and derives integers, floats, points and rotations from
 * it. All draws advance the same state, so a run repeats only with the same seed and the same
 * order of calls. Until Random::seed is called the stream is that of seed 0. The sphere and circle
 * samplers redraw rejected points, so they use up a varying number of values.
 */
#include "host/core/Random.h"

#include <cmath>

namespace {
// xoshiro256** seeded through splitmix64: fast, good and the same on every platform
// (std:: distributions are not portable across standard libraries).
struct Gen {
    uint64_t s[4];
    uint64_t seedValue = 0;
    // Four different inputs go through a one-to-one mix, so at most one word can become 0. An
    // all-zero state would make next() return 0 for ever.
    void seed(uint64_t v) {
        seedValue = v;
        for (auto& w : s) {
            v += 0x9e3779b97f4a7c15ull;
            uint64_t z = v;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            w = z ^ (z >> 31);
        }
    }
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t next() {
        uint64_t r = rotl(s[1] * 5, 7) * 9;
        uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return r;
    }
};
Gen& gen() {
    static Gen g = [] {
        Gen x;
        x.seed(0);
        return x;
    }();
    return g;
}
// 24 bits fit a float exactly, so the result stays in [0, 1) and cannot round up to 1.
float unit01() { return static_cast<float>(gen().next() >> 40) / static_cast<float>(1 << 24); }
} // namespace

void Random::seed(uint64_t s) { gen().seed(s); }
uint64_t Random::currentSeed() { return gen().seedValue; }
uint64_t Random::next64() { return gen().next(); }

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    // Subtracts in 64 bits, since hi - lo can exceed the range of int.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Rejection keeps the draw unbiased.
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // limit is a multiple of span; for range(0, 6) only the top 4 of the 2^64 values are redrawn.
    uint64_t r;
    do r = gen().next();
    while (r >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

float Random::range(float lo, float hi) {
    // 24-bit draw over [0, 2^24] inclusive so both ends can come up.
    float u = static_cast<float>(gen().next() % ((1u << 24) + 1)) / static_cast<float>(1 << 24);
    return lo + (hi - lo) * u;
}

float Random::value() { return range(0.0f, 1.0f); }

Vec3 Random::insideUnitSphere() {
    for (;;) {
        Vec3 p{unit01() * 2 - 1, unit01() * 2 - 1, unit01() * 2 - 1};
        if (p.lengthSquared() <= 1.0f) return p;
    }
}

Vec3 Random::onUnitSphere() {
    for (;;) {
        Vec3 p = insideUnitSphere();
        float l = p.length();
        // Very short vectors are redrawn, because dividing by a tiny length would magnify rounding
        // errors.
        if (l > 1e-4f) return p / l;
    }
}

Vec2 Random::insideUnitCircle() {
    for (;;) {
        Vec2 p{unit01() * 2 - 1, unit01() * 2 - 1};
        if (p.lengthSquared() <= 1.0f) return p;
    }
}

Quat Random::rotation() {
    // Shoemake's uniform random rotation.
    float u1 = unit01(), u2 = unit01() * 2 * math::PI, u3 = unit01() * 2 * math::PI;
    // a * a + b * b is 1, which makes the quaternion unit length.
    float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return {a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)};
}
