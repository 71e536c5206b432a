#include "offline/Tempo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace offline {
namespace {

// Unbiased autocorrelation of the mean-removed signal for lags 0..maxLag.
std::vector<double> autocorrelation(std::span<const float> x, int maxLag) {
    const size_t n = x.size();
    double mean = 0;
    for (float v : x) mean += v;
    mean /= std::max<size_t>(1, n);
    std::vector<float> c(n);
    for (size_t i = 0; i < n; ++i) c[i] = float(x[i] - mean);
    std::vector<double> a(size_t(maxLag) + 1, 0.0);
    for (int l = 0; l <= maxLag && size_t(l) < n; ++l) {
        // Eight partial sums, so the products vectorise; each sums a few hundred terms
        // of unit-scale values, well within float precision.
        const float* p = c.data();
        const size_t m = n - l;
        float part[8] = {};
        size_t i = 0;
        for (; i + 8 <= m; i += 8)
            for (int q = 0; q < 8; ++q) part[q] += p[i + q] * p[i + q + l];
        double s = 0;
        for (float v : part) s += v;
        for (; i < m; ++i) s += double(p[i]) * p[i + l];
        a[l] = s / double(m);
    }
    return a;
}

double at(const std::vector<double>& a, double lag) {
    if (lag < 0 || lag > double(a.size() - 1)) return 0;
    const size_t i = size_t(lag);
    const double f = lag - double(i);
    return i + 1 < a.size() ? a[i] * (1 - f) + a[i + 1] * f : a[i];
}

double prior(double bpm, const TempoOptions& o) {
    const double z = std::log2(bpm / o.priorBpm) / o.priorOctaves;
    return std::exp(-0.5 * z * z);
}

} // namespace

TempoEstimate metricalTempo(std::span<const float> strength, double fps, const TempoOptions& opts) {
    TempoEstimate est;
    constexpr int kStepsPerOctave = 96;
    constexpr double kWindowSeconds = 16.0, kHopSeconds = 4.0;
    const size_t n = strength.size();
    const size_t win = std::min(n, size_t(kWindowSeconds * fps));
    const int maxLag = int(0.75 * double(win));
    if (maxLag < int(60.0 * fps / opts.maxBpm) + 2) return est;
    std::vector<double> sum(size_t(maxLag) + 1, 0.0);
    int windows = 0;
    const size_t hop = std::max<size_t>(1, size_t(kHopSeconds * fps));
    for (size_t start = 0; start + win <= n; start += hop) {
        auto w = autocorrelation(strength.subspan(start, win), maxLag);
        if (w[0] <= 1e-12) continue; // a silent stretch says nothing about the tempo
        for (int l = 0; l <= maxLag; ++l) sum[size_t(l)] += w[size_t(l)] / w[0];
        ++windows;
    }
    if (windows == 0) return est;
    // The correlation at a lag, allowing +-2% for drift and the grid; lags beyond the
    // window count as absent evidence, not as a miss (scaled to the mean level).
    // Lags shorter than kShortestLag sit inside one onset's own peak: no evidence.
    const double kShortestLag = 0.12 * fps;
    auto peak = [&](double lag) {
        if (lag > maxLag || lag < kShortestLag) return -1.0;
        double m = at(sum, lag);
        for (int l = int(std::floor(lag * 0.98)); l <= int(std::ceil(lag * 1.02)); ++l)
            if (l >= 1 && l <= maxLag) m = std::max(m, sum[size_t(l)]);
        return std::max(0.0, m / windows);
    };
    struct Level { double factor, weight; };
    constexpr Level kLevels[] = {{1, 1.0}, {2, 0.5}, {4, 0.5}, {0.5, 0.5}, {0.25, 0.25}};
    const int steps = int(std::floor(std::log2(opts.maxBpm / opts.minBpm) * kStepsPerOctave)) + 1;
    for (int j = 0; j < steps; ++j) {
        const double bpm = opts.minBpm * std::exp2(double(j) / kStepsPerOctave);
        const double P = 60.0 * fps / bpm;
        double v = 0, w = 0;
        for (const Level& l : kLevels) {
            const double a = peak(P * l.factor);
            if (a < 0) continue;
            v += l.weight * a;
            w += l.weight;
        }
        est.gridBpm.push_back(bpm);
        est.salience.push_back(w > 0 ? v / w * prior(bpm, opts) : 0.0);
    }
    const size_t best = size_t(std::max_element(est.salience.begin(), est.salience.end()) - est.salience.begin());
    if (est.salience[best] <= 0) return est;
    est.bpm = est.gridBpm[best];
    double rival = 0;
    for (size_t j = 0; j < est.salience.size(); ++j)
        if (std::abs(std::log2(est.gridBpm[j] / est.bpm)) > 0.1) rival = std::max(rival, est.salience[j]);
    est.confidence = rival > 0 ? est.salience[best] / rival : std::numeric_limits<double>::infinity();
    return est;
}

} // namespace offline
