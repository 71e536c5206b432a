// A colour gradient over t in [0, 1]: colour keys and alpha keys kept apart, so a
// gradient can fade opacity on its own schedule (particles fading out while keeping
// their hue, for instance). Keys are blended linearly, or held with Mode::Fixed.
#pragma once

#include <vector>

#include "host/math/Math.h"

class Gradient {
public:
    struct ColorKey {
        Color color; // alpha ignored: alpha keys carry opacity
        float time = 0;
    };
    struct AlphaKey {
        float alpha = 1;
        float time = 0;
    };
    enum class Mode { Blend, Fixed };

    Gradient() = default; // evaluates to opaque white
    Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas, Mode mode = Mode::Blend);

    // Colour keys (a at 0, b at 1) and alpha keys likewise: evaluate(t) == lerp(a, b, t),
    // alpha included.
    static Gradient twoKey(Color a, Color b);

    // t is clamped to [0, 1]. With no colour keys the colour is white, with no alpha keys
    // the alpha is 1.
    Color evaluate(float t) const;

    void setKeys(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas);
    const std::vector<ColorKey>& colorKeys() const { return m_colors; }
    const std::vector<AlphaKey>& alphaKeys() const { return m_alphas; }
    Mode mode() const { return m_mode; }
    void setMode(Mode m) { m_mode = m; }

    bool operator==(const Gradient&) const = default;

private:
    std::vector<ColorKey> m_colors;
    std::vector<AlphaKey> m_alphas;
    Mode m_mode = Mode::Blend;
};
