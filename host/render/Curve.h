// A float-of-float animation curve: keyframes with in/out tangents, evaluated as cubic
// Hermite segments. Outside the keyed range the curve holds its end values (or repeats,
// with WrapMode::Loop / PingPong). An empty curve means "no curve": callers test
// `empty()` to tell a missing curve from one that evaluates to 0.
#pragma once

#include <vector>

class Curve {
public:
    struct Key {
        float time = 0;
        float value = 0;
        float inTangent = 0;  // slope arriving at the key
        float outTangent = 0; // slope leaving the key
        bool operator==(const Key&) const = default;
    };
    enum class WrapMode { Clamp, Loop, PingPong };

    Curve() = default;
    explicit Curve(std::vector<Key> keys);

    // A straight line from (t0, v0) to (t1, v1); tangents set to the line's slope.
    static Curve linear(float t0, float v0, float t1, float v1);
    static Curve constant(float t0, float t1, float value);
    // Flat tangents at both ends: a smooth start and stop.
    static Curve easeInOut(float t0, float v0, float t1, float v1);

    float evaluate(float t) const;
    float operator()(float t) const { return evaluate(t); }

    bool empty() const { return m_keys.empty(); }
    const std::vector<Key>& keys() const { return m_keys; }
    void setKeys(std::vector<Key> keys);
    void addKey(Key k);
    WrapMode preWrap = WrapMode::Clamp;
    WrapMode postWrap = WrapMode::Clamp;

    bool operator==(const Curve&) const = default;

private:
    std::vector<Key> m_keys;
};
