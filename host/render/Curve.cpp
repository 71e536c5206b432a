/*
 * Keeps a list of keys ordered by time and turns a time into a value by blending the two keys
 * around it. Both setKeys() and addKey() preserve that order, and the binary search in evaluate()
 * depends on it. A time outside the keyed range is first brought back into it by wrap(), then
 * looked up like one inside.
 */
#include "host/render/Curve.h"

#include <algorithm>
#include <cmath>

Curve::Curve(std::vector<Key> keys) { setKeys(std::move(keys)); }

Curve Curve::linear(float t0, float v0, float t1, float v1) {
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

Curve Curve::constant(float t0, float t1, float value) {
    return Curve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

Curve Curve::easeInOut(float t0, float v0, float t1, float v1) {
    return Curve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

void Curve::setKeys(std::vector<Key> keys) {
    // Stable, so keys at the same time keep their given order. Such a pair makes a jump: times
    // just before it blend towards the first, and the shared time itself already reads the second.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
    m_keys = std::move(keys);
}

void Curve::addKey(Key k) {
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), k.time,
                               [](float t, const Key& key) { return t < key.time; });
    m_keys.insert(it, k);
}

namespace {
float wrap(float t, float start, float end, Curve::WrapMode mode) {
    float len = end - start;
    if (len <= 0 || mode == Curve::WrapMode::Clamp) return std::clamp(t, start, end);
    float u = std::fmod(t - start, len);
    // fmod keeps the sign of its input: 0.5 before the start of a range of length 2 gives -0.5,
    // which becomes 1.5.
    if (u < 0) u += len;
    if (mode == Curve::WrapMode::Loop) return start + u;
    // PingPong: even passes run forward, odd passes backward.
    float pass = std::floor((t - start) / len);
    // Over the range 0 to 2, t = 2.5 is pass 1 with u = 0.5 and reads 1.5. Negative odd passes
    // leave -1, hence the test against 0 and not 1.
    bool backward = static_cast<long long>(pass) % 2 != 0;
    return backward ? end - u : start + u;
}
} // namespace

float Curve::evaluate(float t) const {
    if (m_keys.empty()) return 0.0f;
    if (m_keys.size() == 1) return m_keys[0].value;
    const float start = m_keys.front().time, end = m_keys.back().time;
    if (!std::isfinite(t)) t = t > 0 ? end : start; // NaN and -inf read the start
    if (t < start) t = wrap(t, start, end, preWrap);
    else if (t > end) t = wrap(t, start, end, postWrap);

    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), t,
                               [](float v, const Key& key) { return v < key.time; });
    if (it == m_keys.begin()) return m_keys.front().value;
    if (it == m_keys.end()) return m_keys.back().value;
    const Key& a = *(it - 1);
    const Key& b = *it;
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float s = (t - a.time) / dt;
    // Infinite tangents are the authoring convention for a step: hold the left value.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}
