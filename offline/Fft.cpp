/*
 * Computes the magnitude spectrum of a real signal through a complex FFT of half the length. The
 * constructor builds the tables that depend on the size, and a transform only reads them.
 * magnitudes() packs the input into m_buf, complexFft() transforms it in place, and a last pass
 * separates the even and odd spectra again. Each call overwrites m_buf, so one object must not be
 * used by two threads at once.
 */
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
    // Reverses the low bits of each index: for n = 16, h is 8 and bits is 3, so 1 (001) maps to 4
    // (100).
    for (int i = 0; i < h; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        m_bitrev[i] = r;
    }
    m_buf.resize(h);
}

// Plain float arithmetic throughout: std::complex multiplication checks for infinities
// on every product, which costs more than the transform itself.
void RealFft::complexFft(std::complex<float>* a) const {
    const int h = m_n / 2;
    // The comparison swaps each pair once; swapping from both ends would undo the reordering.
    for (int i = 0; i < h; ++i)
        if (i < m_bitrev[i]) std::swap(a[i], a[m_bitrev[i]]);
    float* d = reinterpret_cast<float*>(a);
    const float* tw = reinterpret_cast<const float*>(m_twiddle.data());
    for (int len = 2; len <= h; len <<= 1) {
        // The twiddles are spaced for the last stage, where len equals h; shorter stages take
        // every step-th entry.
        const int half = len / 2, step = h / len;
        for (int i = 0; i < h; i += len) {
            for (int j = 0; j < half; ++j) {
                const float wr = tw[2 * j * step], wi = tw[2 * j * step + 1];
                float* u = d + 2 * (i + j);
                float* v = d + 2 * (i + j + half);
                const float vr = v[0] * wr - v[1] * wi, vi = v[0] * wi + v[1] * wr;
                v[0] = u[0] - vr;
                v[1] = u[1] - vi;
                u[0] += vr;
                u[1] += vi;
            }
        }
    }
}

void RealFft::magnitudes(std::span<const float> in, std::span<float> out) {
    const int h = m_n / 2;
    // Pack even/odd samples as one complex sequence of half the length, then split.
    for (int i = 0; i < h; ++i) m_buf[i] = {in[2 * i], in[2 * i + 1]};
    complexFft(m_buf.data());
    const float* z = reinterpret_cast<const float*>(m_buf.data());
    const float* sp = reinterpret_cast<const float*>(m_split.data());
    // Bin 0 holds the even-sample sum as its real part and the odd-sample sum as its imaginary
    // part, so adding gives DC and subtracting gives Nyquist. The loop cannot cover k = 0, whose
    // mirror z[h] lies past the buffer.
    out[0] = std::abs(z[0] + z[1]);
    out[h] = std::abs(z[0] - z[1]);
    for (int k = 1; k < h; ++k) {
        const float zr = z[2 * k], zi = z[2 * k + 1];
        const float cr = z[2 * (h - k)], ci = -z[2 * (h - k) + 1]; // conj(z[h-k])
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        // odd = -0.5i * (z - zc)
        const float dr = zr - cr, di = zi - ci;
        const float orr = 0.5f * di, oi = -0.5f * dr;
        const float wr = sp[2 * k], wi = sp[2 * k + 1];
        const float xr = er + (wr * orr - wi * oi), xi = ei + (wr * oi + wi * orr);
        out[k] = std::sqrt(xr * xr + xi * xi);
    }
}

} // namespace offline
