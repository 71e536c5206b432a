#include "host/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <immintrin.h>

namespace {

constexpr double kAttenuationDb = 100.0;
constexpr int kMaxPhases = 4096;
constexpr int kBaseTaps = 64; // per phase when upsampling; more when downsampling

double besselI0(double x) {
    double sum = 1, term = 1, q = x * x / 4;
    for (int k = 1; k < 64; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Sixteen partial sums in a fixed order: enough independent chains to keep the vector
// units busy, and the same floats on every run and every instruction set (no fused
// multiply-add: the build keeps ISO floating-point contraction off). The AVX2 copy is
// picked at run time by hand: ifunc-style dispatch breaks sanitizer builds.
#define BS_DOT_BODY                                                                         \
    float acc[16] = {};                                                                     \
    int i = 0;                                                                              \
    for (; i + 16 <= n; i += 16)                                                            \
        for (int j = 0; j < 16; ++j) acc[j] += a[i + j] * b[i + j];                         \
    for (int j = 0; j < 8; ++j) acc[j] += acc[j + 8];                                       \
    float s = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7])); \
    for (; i < n; ++i) s += a[i] * b[i];                                                    \
    return s;

float dotPlain(const float* a, const float* b, int n) { BS_DOT_BODY }
#undef BS_DOT_BODY

// The same sums in AVX registers: acc[0..7] and acc[8..15] are one register each, and the
// closing additions are those of the plain version, in its order. A stereo frame's two
// products share the coefficient loads.
__attribute__((target("avx2"))) inline float closeSum(__m256 lo, __m256 hi) {
    const __m256 v = _mm256_add_ps(lo, hi);                                              // acc[j] += acc[j + 8]
    const __m128 w = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)); // acc[j] + acc[j + 4]
    const __m128 x = _mm_add_ps(w, _mm_movehdup_ps(w));                                  // (w0 + w1), (w2 + w3)
    return _mm_cvtss_f32(_mm_add_ss(x, _mm_movehl_ps(x, x)));
}
__attribute__((target("avx2"))) float dotAvx2(const float* a, const float* b, int n) {
    __m256 lo = _mm256_setzero_ps(), hi = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        lo = _mm256_add_ps(lo, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
        hi = _mm256_add_ps(hi, _mm256_mul_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8)));
    }
    float s = closeSum(lo, hi);
    for (; i < n; ++i) s += a[i] * b[i];
    return s;
}
__attribute__((target("avx2"))) void dot2Avx2(const float* a, const float* b0, const float* b1, int n, float* out) {
    __m256 lo0 = _mm256_setzero_ps(), hi0 = _mm256_setzero_ps(), lo1 = _mm256_setzero_ps(), hi1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 cl = _mm256_loadu_ps(a + i), ch = _mm256_loadu_ps(a + i + 8);
        lo0 = _mm256_add_ps(lo0, _mm256_mul_ps(cl, _mm256_loadu_ps(b0 + i)));
        hi0 = _mm256_add_ps(hi0, _mm256_mul_ps(ch, _mm256_loadu_ps(b0 + i + 8)));
        lo1 = _mm256_add_ps(lo1, _mm256_mul_ps(cl, _mm256_loadu_ps(b1 + i)));
        hi1 = _mm256_add_ps(hi1, _mm256_mul_ps(ch, _mm256_loadu_ps(b1 + i + 8)));
    }
    float s0 = closeSum(lo0, hi0), s1 = closeSum(lo1, hi1);
    for (; i < n; ++i) s0 += a[i] * b0[i], s1 += a[i] * b1[i];
    out[0] = s0;
    out[1] = s1;
}
// Two stereo frames at once (coefficients a and c, windows starting at b and d): four
// independent sums keep the adder busy while each waits for its last result.
__attribute__((target("avx2"))) void dot4Avx2(const float* a, const float* b0, const float* b1, const float* c,
                                               const float* d0, const float* d1, int n, float* out) {
    __m256 lo0 = _mm256_setzero_ps(), hi0 = lo0, lo1 = lo0, hi1 = lo0, lo2 = lo0, hi2 = lo0, lo3 = lo0, hi3 = lo0;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 al = _mm256_loadu_ps(a + i), ah = _mm256_loadu_ps(a + i + 8);
        const __m256 cl = _mm256_loadu_ps(c + i), chh = _mm256_loadu_ps(c + i + 8);
        lo0 = _mm256_add_ps(lo0, _mm256_mul_ps(al, _mm256_loadu_ps(b0 + i)));
        hi0 = _mm256_add_ps(hi0, _mm256_mul_ps(ah, _mm256_loadu_ps(b0 + i + 8)));
        lo1 = _mm256_add_ps(lo1, _mm256_mul_ps(al, _mm256_loadu_ps(b1 + i)));
        hi1 = _mm256_add_ps(hi1, _mm256_mul_ps(ah, _mm256_loadu_ps(b1 + i + 8)));
        lo2 = _mm256_add_ps(lo2, _mm256_mul_ps(cl, _mm256_loadu_ps(d0 + i)));
        hi2 = _mm256_add_ps(hi2, _mm256_mul_ps(chh, _mm256_loadu_ps(d0 + i + 8)));
        lo3 = _mm256_add_ps(lo3, _mm256_mul_ps(cl, _mm256_loadu_ps(d1 + i)));
        hi3 = _mm256_add_ps(hi3, _mm256_mul_ps(chh, _mm256_loadu_ps(d1 + i + 8)));
    }
    float s0 = closeSum(lo0, hi0), s1 = closeSum(lo1, hi1), s2 = closeSum(lo2, hi2), s3 = closeSum(lo3, hi3);
    for (; i < n; ++i) s0 += a[i] * b0[i], s1 += a[i] * b1[i], s2 += c[i] * d0[i], s3 += c[i] * d1[i];
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
}

void dot2Plain(const float* a, const float* b0, const float* b1, int n, float* out) {
    out[0] = dotPlain(a, b0, n);
    out[1] = dotPlain(a, b1, n);
}

using DotFn = float (*)(const float*, const float*, int);
using Dot2Fn = void (*)(const float*, const float*, const float*, int, float*);
bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
DotFn pickDot() { return hasAvx2() ? &dotAvx2 : &dotPlain; }
Dot2Fn pickDot2() { return hasAvx2() ? &dot2Avx2 : &dot2Plain; }

} // namespace

std::unique_ptr<PolyphaseResampler> PolyphaseResampler::make(int channels, int fromRate, int toRate) {
    if (channels <= 0 || fromRate <= 0 || toRate <= 0) return nullptr;
    int64_t g = std::gcd(int64_t(fromRate), int64_t(toRate));
    int64_t up = toRate / g, down = fromRate / g;
    if (up > kMaxPhases) return nullptr;
    std::unique_ptr<PolyphaseResampler> r(new PolyphaseResampler);
    r->m_channels = channels;
    r->m_up = up;
    r->m_down = down;
    // Downsampling narrows the filter relative to the input: more taps keep the same
    // transition width (in output terms).
    double shrink = std::max(1.0, double(down) / double(up));
    r->m_taps = int(std::ceil(kBaseTaps * shrink / 16.0)) * 16;
    if (r->m_taps > 1024) return nullptr;
    const int T = r->m_taps;
    const int64_t N = up * T;
    r->m_center = N / 2;

    // Prototype low-pass at the upsampled rate: cut at half the lower of the two rates,
    // transition +-5% around it, Kaiser window for the attenuation.
    const double upRate = double(fromRate) * double(up);
    const double fc = 0.5 * std::min(fromRate, toRate) / upRate; // cycles per upsampled sample
    const double beta = 0.1102 * (kAttenuationDb - 8.7);
    const double i0b = besselI0(beta);
    const double half = double(N) / 2.0;
    std::vector<double> proto(static_cast<size_t>(N));
    for (int64_t n = 0; n < N; ++n) {
        double t = double(n - r->m_center);
        double sinc = t == 0 ? 2 * fc : std::sin(2 * M_PI * fc * t) / (M_PI * t);
        double x = t / half;
        double w = std::abs(x) >= 1 ? 0 : besselI0(beta * std::sqrt(1 - x * x)) / i0b;
        proto[size_t(n)] = sinc * w * double(up); // gain `up` restores the level lost to zero stuffing
    }
    r->m_coef.resize(size_t(up) * size_t(T));
    for (int64_t p = 0; p < up; ++p)
        for (int s = 0; s < T; ++s) {
            int64_t n = p + int64_t(T - 1 - s) * up;
            r->m_coef[size_t(p) * size_t(T) + size_t(s)] = float(proto[size_t(n)]);
        }
    // Silence before the first sample, so the first outputs see a full window.
    r->m_hist.assign(size_t(channels), std::vector<float>(size_t(T), 0.0f));
    r->m_base = -T;
    return r;
}

// Produces output frames while their input window lies below `upTo` (exclusive).
void PolyphaseResampler::emit(std::vector<float>& out, int64_t upTo) {
    static const DotFn dot = pickDot();
    const int T = m_taps;
    const int64_t total = (m_inFrames * m_up * 2 + m_down) / (2 * m_down); // round(in * L / M)
    // Output k reads the window ending at input floor((k*M + c) / L), with phase
    // (k*M + c) mod L; both advance by a fixed step, so no division per sample.
    const int64_t u = m_next * m_down + m_center;
    int64_t top = u / m_up, phase = u % m_up;
    const int64_t stepTop = m_down / m_up, stepPhase = m_down % m_up;
    const auto advance = [&] {
        top += stepTop;
        phase += stepPhase;
        if (phase >= m_up) {
            phase -= m_up;
            ++top;
        }
    };
    int64_t count = 0;
    {
        // How many outputs fit: top_k < upTo and k < total (at the end).
        int64_t lastK = upTo == INT64_MAX ? total : ((upTo - 1) * m_up + m_up - 1 - m_center) / m_down + 1;
        if (upTo != INT64_MAX && (upTo - 1) * m_up + m_up - 1 - m_center < 0) lastK = 0;
        count = std::max<int64_t>(std::min(lastK, upTo == INT64_MAX ? total : INT64_MAX) - m_next, 0);
    }
    size_t at = out.size();
    out.resize(at + size_t(count) * size_t(m_channels));
    float* dst = out.data() + at;
    static const Dot2Fn dot2 = pickDot2();
    static const bool avx2 = hasAvx2();
    int64_t i = 0;
    if (m_channels == 2 && avx2) {
        const float* h0 = m_hist[0].data();
        const float* h1 = m_hist[1].data();
        for (; i + 2 <= count; i += 2) {
            const float* c = m_coef.data() + size_t(phase) * size_t(T);
            const int64_t j0 = top - T + 1 - m_base;
            advance();
            const float* c2 = m_coef.data() + size_t(phase) * size_t(T);
            const int64_t j1 = top - T + 1 - m_base;
            advance();
            dot4Avx2(c, h0 + j0, h1 + j0, c2, h0 + j1, h1 + j1, T, dst);
            dst += 4;
        }
    }
    for (; i < count; ++i) {
        const float* c = m_coef.data() + size_t(phase) * size_t(T);
        const int64_t j0 = top - T + 1 - m_base;
        if (m_channels == 2) {
            dot2(c, m_hist[0].data() + j0, m_hist[1].data() + j0, T, dst);
            dst += 2;
        } else {
            for (int ch = 0; ch < m_channels; ++ch) *dst++ = dot(c, m_hist[size_t(ch)].data() + j0, T);
        }
        advance();
    }
    m_next += count;
}

float PolyphaseResampler::worstCaseGain() const {
    double worst = 0;
    for (int64_t p = 0; p < m_up; ++p) {
        double sum = 0;
        for (int t = 0; t < m_taps; ++t) sum += std::abs(double(m_coef[size_t(p * m_taps + t)]));
        worst = std::max(worst, sum);
    }
    return float(worst);
}

void PolyphaseResampler::process(const float* in, int64_t frames, bool last, std::vector<float>& out) {
    const int T = m_taps;
    frames = std::max<int64_t>(frames, 0);
    out.reserve(out.size() + size_t(double(frames) * double(m_up) / double(m_down) + 2) * size_t(m_channels));
    // In pieces, so the history a window reads stays small and in cache.
    constexpr int64_t kPiece = 8192;
    for (int64_t done = 0; done < frames || (done == 0 && frames == 0);) {
        int64_t n = std::min(kPiece, frames - done);
        for (int ch = 0; ch < m_channels; ++ch) {
            auto& h = m_hist[size_t(ch)];
            size_t old = h.size();
            h.resize(old + size_t(n));
            const float* src = in + size_t(done) * size_t(m_channels) + size_t(ch);
            for (int64_t i = 0; i < n; ++i) h[old + size_t(i)] = src[size_t(i) * size_t(m_channels)];
        }
        m_inFrames += n;
        done += n;
        emit(out, m_inFrames);
        // Keep only what future windows can still reach.
        int64_t oldest = (m_next * m_down + m_center) / m_up - T + 1;
        int64_t drop = oldest - m_base;
        if (drop > kPiece) {
            for (auto& h : m_hist) h.erase(h.begin(), h.begin() + long(drop));
            m_base += drop;
        }
        if (frames == 0) break;
    }
    if (last) {
        // Zeros after the end let the last outputs complete their windows.
        for (auto& h : m_hist) h.resize(h.size() + size_t(T) + size_t(m_center / m_up) + 2, 0.0f);
        emit(out, INT64_MAX);
    }
}
