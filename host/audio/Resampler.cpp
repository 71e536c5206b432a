#include "host/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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
__attribute__((target("avx2"))) float dotAvx2(const float* a, const float* b, int n) { BS_DOT_BODY }
#undef BS_DOT_BODY

using DotFn = float (*)(const float*, const float*, int);
DotFn pickDot() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &dotAvx2 : &dotPlain;
}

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
    for (int64_t i = 0; i < count; ++i) {
        const float* c = m_coef.data() + size_t(phase) * size_t(T);
        const int64_t j0 = top - T + 1 - m_base;
        for (int ch = 0; ch < m_channels; ++ch) *dst++ = dot(c, m_hist[size_t(ch)].data() + j0, T);
        top += stepTop;
        phase += stepPhase;
        if (phase >= m_up) {
            phase -= m_up;
            ++top;
        }
    }
    m_next += count;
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
