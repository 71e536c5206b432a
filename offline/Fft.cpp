#include "offline/Fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace offline {

RealFft::RealFft(int n) : m_n(n) {
    if (n < 4 || (n & (n - 1)) != 0) throw std::invalid_argument("RealFft size must be a power of two >= 4");
    const int h = n / 2;
    m_twiddle.resize(h / 2 > 0 ? h / 2 : 1);
    for (int i = 0; i < h / 2; ++i)
        m_twiddle[i] = std::polar(1.0f, float(-2.0 * std::numbers::pi * i / h));
    m_split.resize(h);
    for (int k = 0; k < h; ++k)
        m_split[k] = std::polar(1.0f, float(-2.0 * std::numbers::pi * k / n));
    m_bitrev.resize(h);
    int bits = 0;
    while ((1 << bits) < h) ++bits;
    for (int i = 0; i < h; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        m_bitrev[i] = r;
    }
    m_buf.resize(h);
}

void RealFft::complexFft(std::complex<float>* a) const {
    const int h = m_n / 2;
    for (int i = 0; i < h; ++i)
        if (i < m_bitrev[i]) std::swap(a[i], a[m_bitrev[i]]);
    for (int len = 2; len <= h; len <<= 1) {
        const int half = len / 2, step = h / len;
        for (int i = 0; i < h; i += len) {
            for (int j = 0; j < half; ++j) {
                const std::complex<float> w = m_twiddle[j * step];
                const std::complex<float> u = a[i + j];
                const std::complex<float> v = a[i + j + half] * w;
                a[i + j] = u + v;
                a[i + j + half] = u - v;
            }
        }
    }
}

void RealFft::magnitudes(std::span<const float> in, std::span<float> out) {
    const int h = m_n / 2;
    // Pack even/odd samples as one complex sequence of half the length, then split.
    for (int i = 0; i < h; ++i) m_buf[i] = {in[2 * i], in[2 * i + 1]};
    complexFft(m_buf.data());
    out[0] = std::abs(m_buf[0].real() + m_buf[0].imag());
    out[h] = std::abs(m_buf[0].real() - m_buf[0].imag());
    for (int k = 1; k < h; ++k) {
        const std::complex<float> z = m_buf[k];
        const std::complex<float> zc = std::conj(m_buf[h - k]);
        const std::complex<float> even = 0.5f * (z + zc);
        const std::complex<float> odd = std::complex<float>(0, -0.5f) * (z - zc);
        out[k] = std::abs(even + m_split[k] * odd);
    }
}

} // namespace offline
