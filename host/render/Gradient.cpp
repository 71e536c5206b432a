#include "host/render/Gradient.h"

#include <algorithm>

Gradient::Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas, Mode mode)
    : m_mode(mode) {
    setKeys(std::move(colors), std::move(alphas));
}

Gradient Gradient::twoKey(Color a, Color b) {
    return Gradient({{a, 0.0f}, {b, 1.0f}}, {{a.a, 0.0f}, {b.a, 1.0f}});
}

void Gradient::setKeys(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas) {
    // Authors may list keys in any order; evaluation needs them sorted. stable_sort keeps
    // the authored order of keys that share a time, so a hard edge stays where it was put.
    std::stable_sort(colors.begin(), colors.end(),
                     [](const ColorKey& a, const ColorKey& b) { return a.time < b.time; });
    std::stable_sort(alphas.begin(), alphas.end(),
                     [](const AlphaKey& a, const AlphaKey& b) { return a.time < b.time; });
    m_colors = std::move(colors);
    m_alphas = std::move(alphas);
}

namespace {
// Index i of the first key with time > t, and the blend factor between key i-1 and i.
template <class Key> void locate(const std::vector<Key>& keys, float t, size_t& hi, float& f) {
    hi = 0;
    while (hi < keys.size() && keys[hi].time <= t) ++hi;
    f = 0;
    if (hi == 0 || hi == keys.size()) return;
    float span = keys[hi].time - keys[hi - 1].time;
    f = span > 0 ? (t - keys[hi - 1].time) / span : 1.0f;
}
} // namespace

Color Gradient::evaluate(float t) const {
    t = math::clamp01(t);
    Color out = Color::white();
    if (!m_colors.empty()) {
        size_t hi;
        float f;
        locate(m_colors, t, hi, f);
        Color c;
        if (hi == 0) c = m_colors.front().color;
        else if (hi == m_colors.size()) c = m_colors.back().color;
        else if (m_mode == Mode::Fixed) c = m_colors[hi].color;
        else c = math::lerp(m_colors[hi - 1].color, m_colors[hi].color, f);
        out.r = c.r;
        out.g = c.g;
        out.b = c.b;
    }
    if (!m_alphas.empty()) {
        size_t hi;
        float f;
        locate(m_alphas, t, hi, f);
        if (hi == 0) out.a = m_alphas.front().alpha;
        else if (hi == m_alphas.size()) out.a = m_alphas.back().alpha;
        else if (m_mode == Mode::Fixed) out.a = m_alphas[hi].alpha;
        else out.a = math::lerp(m_alphas[hi - 1].alpha, m_alphas[hi].alpha, f);
    }
    return out;
}
