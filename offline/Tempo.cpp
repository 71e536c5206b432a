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
        double s = 0;
        const float* p = c.data();
        const size_t m = n - l;
        for (size_t i = 0; i < m; ++i) s += double(p[i]) * p[i + l];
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

TempoEstimate estimateTempo(std::span<const float> strength, double fps, const TempoOptions& opts) {
    TempoEstimate est;
    constexpr int kStepsPerOctave = 120;
    // Autocorrelation averaged over windows (a tempogram summed over time): a song
    // whose tempo drifts still shows one clear peak, where a single autocorrelation
    // over the whole song smears its long lags away.
    constexpr double kWindowSeconds = 8.0, kHopSeconds = 2.5;
    const size_t n = strength.size();
    const size_t win = std::min(n, size_t(kWindowSeconds * fps));
    const int maxLag = int(std::min(60.0 * fps / opts.minBpm * 2 + 2, 0.6 * double(win)));
    if (maxLag < int(60.0 * fps / opts.maxBpm) + 2) return est;
    std::vector<std::vector<double>> acs;
    for (size_t start = 0; start + win <= n; start += std::max<size_t>(1, size_t(kHopSeconds * fps))) {
        auto w = autocorrelation(strength.subspan(start, win), maxLag);
        if (w[0] <= 1e-12) continue; // a silent stretch says nothing about the tempo
        for (double& v : w) v /= w[0];
        acs.push_back(std::move(w));
    }
    if (acs.empty()) return est;

    auto rawAt = [&](double bpm) {
        double sum = 0;
        for (const auto& w : acs) sum += at(w, 60.0 * fps / bpm);
        return std::max(0.0, sum / double(acs.size()));
    };
    auto comb = [&](double bpm) {
        // The period itself, confirmed by its double (the bar-level repetition).
        return rawAt(bpm) + 0.5 * rawAt(bpm / 2);
    };
    const int steps = int(std::floor(std::log2(opts.maxBpm / opts.minBpm) * kStepsPerOctave)) + 1;
    for (int j = 0; j < steps; ++j) {
        const double bpm = opts.minBpm * std::exp2(double(j) / kStepsPerOctave);
        est.gridBpm.push_back(bpm);
        est.salience.push_back(comb(bpm) * prior(bpm, opts));
    }
    size_t best = size_t(std::max_element(est.salience.begin(), est.salience.end()) - est.salience.begin());
    if (est.salience[best] <= 0) return est;
    // The best grid point near a tempo (+-2.5%).
    auto refine = [&](double bpm) {
        const int c = int(std::lround(std::log2(bpm / opts.minBpm) * kStepsPerOctave));
        int arg = std::clamp(c, 0, steps - 1);
        for (int j = std::max(0, c - 3); j <= std::min(steps - 1, c + 3); ++j)
            if (est.salience[size_t(j)] > est.salience[size_t(arg)]) arg = j;
        return size_t(arg);
    };
    double bpm = est.gridBpm[best];
    if (best > 0 && best + 1 < est.salience.size()) {
        const double l = est.salience[best - 1], m = est.salience[best], r = est.salience[best + 1];
        const double d = l - 2 * m + r;
        if (d < 0) bpm *= std::exp2(0.5 * (l - r) / d / kStepsPerOctave);
    }
    // How clearly the winner beats its octave neighbours (a diagnostic; 1 = a tie).
    double rival = 0;
    for (double f : {0.5, 2.0, 1.5, 2.0 / 3.0}) {
        const double b = bpm * f;
        if (b < opts.minBpm || b > opts.maxBpm) continue;
        rival = std::max(rival, est.salience[refine(b)]);
    }
    est.bpm = bpm;
    est.confidence = rival > 0 ? est.salience[best] / rival : std::numeric_limits<double>::infinity();
    return est;
}

std::vector<double> tempoCurve(std::span<const float> strength, double fps, double globalBpm) {
    const size_t n = strength.size();
    std::vector<double> curve(n, globalBpm);
    if (n == 0 || globalBpm <= 0) return curve;
    constexpr double kRange = 1.2;           // local tempo stays within this factor (4:3 stays out)
    constexpr int kStepsPerOctave = 240;
    constexpr double kWindowSeconds = 10.0;  // about 16 beats at 100 BPM
    constexpr double kStepSeconds = 1.0;
    constexpr double kJumpCost = 4000.0;     // per (octave change)^2 per step: ~1.6% per second is cheap
    const int win = int(kWindowSeconds * fps), hop = int(kStepSeconds * fps);
    if (int(n) < win) return curve; // too short to see drift: the global tempo is the best guess

    const double lo = globalBpm / kRange;
    const int states = int(2 * std::log2(kRange) * kStepsPerOctave) + 1;
    std::vector<double> bpmOf(states);
    for (int s = 0; s < states; ++s) bpmOf[s] = lo * std::exp2(double(s) / kStepsPerOctave);
    const int maxLag = int(60.0 * fps / lo * 2) + 2;

    std::vector<size_t> centres;
    for (size_t c = size_t(win / 2); c + win / 2 <= n; c += size_t(hop)) centres.push_back(c);
    if (centres.empty()) return curve;
    const size_t steps = centres.size();
    std::vector<std::vector<double>> obs(steps, std::vector<double>(states));
    for (size_t w = 0; w < steps; ++w) {
        const auto a = autocorrelation(strength.subspan(centres[w] - win / 2, size_t(win)), maxLag);
        double peak = 1e-12;
        for (int s = 0; s < states; ++s) {
            const double lag = 60.0 * fps / bpmOf[s];
            obs[w][s] = std::max(0.0, at(a, lag) + 0.5 * at(a, 2 * lag));
            peak = std::max(peak, obs[w][s]);
        }
        // A small pull towards the global tempo keeps silent or ambiguous windows put.
        for (int s = 0; s < states; ++s) {
            const double d = std::log2(bpmOf[s] / globalBpm);
            obs[w][s] = std::log(0.05 + obs[w][s] / peak) - 8.0 * d * d;
        }
    }
    // Viterbi over the windows.
    std::vector<double> score = obs[0], next(states);
    std::vector<std::vector<int>> back(steps, std::vector<int>(states, 0));
    constexpr int kMaxJump = 12; // states per step (~3.5% per second)
    for (size_t w = 1; w < steps; ++w) {
        for (int s = 0; s < states; ++s) {
            double best = -std::numeric_limits<double>::infinity();
            int arg = s;
            for (int p = std::max(0, s - kMaxJump); p <= std::min(states - 1, s + kMaxJump); ++p) {
                const double d = double(s - p) / kStepsPerOctave;
                const double v = score[p] - kJumpCost * d * d;
                if (v > best) { best = v; arg = p; }
            }
            next[s] = best + obs[w][s];
            back[w][s] = arg;
        }
        std::swap(score, next);
    }
    std::vector<double> path(steps);
    int s = int(std::max_element(score.begin(), score.end()) - score.begin());
    for (size_t w = steps; w-- > 0;) {
        path[w] = bpmOf[s];
        s = back[w][s];
    }
    // Piecewise-linear between window centres, flat beyond the first and last.
    for (size_t i = 0; i < n; ++i) {
        if (i <= centres.front()) curve[i] = path.front();
        else if (i >= centres.back()) curve[i] = path.back();
        else {
            const size_t w = (i - centres.front()) / size_t(hop);
            const double f = double(i - centres[w]) / double(hop);
            curve[i] = path[w] * (1 - f) + path[std::min(w + 1, steps - 1)] * f;
        }
    }
    return curve;
}

double octaveFactor(std::span<const float> strength, double fps, std::span<const double> curve,
                    const TempoOptions& opts) {
    const size_t n = strength.size();
    if (n == 0 || curve.size() != n) return 1;
    constexpr double kWindowSeconds = 10.0, kHopSeconds = 2.5;
    const size_t win = std::min(n, size_t(kWindowSeconds * fps));
    // Candidates relative to the current beat: the octave above and the 3:2 above.
    struct Cand { double factor, needed; double sum = 0; };
    std::array<Cand, 2> cands{Cand{2.0, 0.7}, Cand{1.5, 0.9}};
    double own = 0;
    int windows = 0;
    for (size_t start = 0; start + win <= n; start += std::max<size_t>(1, size_t(kHopSeconds * fps))) {
        const double bpm = curve[start + win / 2];
        const int maxLag = int(60.0 * fps / bpm * 1.1) + 2;
        const auto a = autocorrelation(strength.subspan(start, win), maxLag);
        if (a[0] <= 1e-12) continue;
        // The window's correlation at a period, allowing +-2% for drift and the grid.
        auto peak = [&](double b) {
            const double lag = 60.0 * fps / b;
            double m = at(a, lag);
            for (int l = int(std::floor(lag * 0.98)); l <= int(std::ceil(lag * 1.02)); ++l)
                if (l >= 1 && l < int(a.size())) m = std::max(m, a[size_t(l)]);
            return std::max(0.0, m / a[0]);
        };
        own += peak(bpm) * prior(bpm, opts);
        for (Cand& c : cands)
            if (bpm * c.factor <= opts.maxBpm) c.sum += peak(bpm * c.factor) * prior(bpm * c.factor, opts);
        ++windows;
    }
    if (windows == 0 || own <= 0) return 1;
    // Repetition at bar level makes slower periods correlate at least as well as the
    // beat itself; a faster pulse whose own correlation (with the prior) comes close
    // is the one a listener taps to.
    for (const Cand& c : cands)
        if (c.sum >= c.needed * own) return c.factor;
    return 1;
}

TempoTrack trackTempo(std::span<const float> strength, double fps, const TempoOptions& opts) {
    TempoTrack t;
    TempoEstimate est = estimateTempo(strength, fps, opts);
    if (est.bpm <= 0) return t;
    double bpm = est.bpm;
    std::vector<double> curve = tempoCurve(strength, fps, bpm);
    for (int round = 0; round < 3; ++round) {
        const double f = octaveFactor(strength, fps, curve, opts);
        if (f == 1) break;
        bpm *= f;
        curve = tempoCurve(strength, fps, bpm);
    }
    std::vector<double> sorted = curve;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    t.bpm = sorted.empty() ? bpm : sorted[sorted.size() / 2];
    t.curve = std::move(curve);
    return t;
}

} // namespace offline
