#include "offline/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "offline/OnsetStrength.h"

namespace offline {

namespace {

// Ellis-style dynamic programme: score[t] is the best total of a beat sequence ending
// with a beat at frame t; returns the frames of the best sequence.
std::vector<size_t> placeBeats(std::span<const float> s, double fps, const std::vector<double>& bpm, double tightness) {
    const size_t n = s.size();
    std::vector<double> score(n);
    std::vector<long> back(n, -1);
    for (size_t t = 0; t < n; ++t) {
        const double period = 60.0 * fps / bpm[t];
        const long from = long(t) - long(std::lround(2.0 * period));
        const long to = long(t) - long(std::lround(0.5 * period));
        double best = 0; // or start a new sequence here
        long arg = -1;
        for (long p = std::max(0L, from); p <= to; ++p) {
            const double r = std::log(double(long(t) - p) / period);
            const double v = score[size_t(p)] - tightness * r * r;
            if (v > best) { best = v; arg = p; }
        }
        score[t] = s[t] + best;
        back[t] = arg;
    }
    // The last beat: the best score within the final period (a beat chain ending
    // earlier has simply stopped collecting onsets).
    const double lastPeriod = 60.0 * fps / bpm[n - 1];
    const size_t tail = size_t(std::min<double>(double(n), std::ceil(lastPeriod)));
    size_t end = n - tail;
    for (size_t t = n - tail; t < n; ++t)
        if (score[t] > score[end]) end = t;
    std::vector<size_t> frames;
    for (long t = long(end); t >= 0; t = back[size_t(t)]) frames.push_back(size_t(t));
    std::reverse(frames.begin(), frames.end());
    return frames;
}

// Onset strength around the placed beats and between them: how strong the positions
// halfway and a third of the way between beats are, relative to the beats, and how
// strong the weaker half of alternating beats is relative to the stronger half.
struct PulseProfile {
    double half = 0, third = 0, alternate = 1;
};

PulseProfile pulseProfile(std::span<const float> s, const std::vector<size_t>& frames) {
    PulseProfile p;
    if (frames.size() < 8) return p;
    auto peak = [&](double pos) {
        const long c = long(std::lround(pos));
        double m = 0;
        for (long k = c - 2; k <= c + 2; ++k)
            if (k >= 0 && k < long(s.size())) m = std::max(m, double(s[size_t(k)]));
        return m;
    };
    double on = 0, half = 0, third = 0, even = 0, odd = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const double a = double(frames[i]), b = double(frames[i + 1]);
        const double v = peak(a);
        on += v;
        (i % 2 ? odd : even) += v;
        half += peak(0.5 * (a + b));
        third += 0.5 * (peak(a + (b - a) / 3) + peak(a + 2 * (b - a) / 3));
    }
    if (on <= 0) return p;
    p.half = half / on;
    p.third = third / on;
    p.alternate = std::min(even, odd) / std::max(even, odd);
    return p;
}

} // namespace

BeatTrack trackBeats(std::span<const float> s, double fps, const BeatTrackerOptions& opts) {
    BeatTrack out;
    const size_t n = s.size();
    TempoTrack tempo = trackTempo(s, fps, opts.tempo);
    out.bpm = tempo.bpm;
    if (tempo.bpm <= 0 || n < 4) return out;
    std::vector<double> bpm = opts.followDrift ? std::move(tempo.curve) : std::vector<double>(n, tempo.bpm);
    std::vector<size_t> frames = placeBeats(s, fps, bpm, opts.tightness);
    // Metrical-level check on the placed beats (the autocorrelation cannot see phase):
    // beats that alternate strong/weak are the eighths of a beat twice as slow; strong
    // onsets a third of the way between beats mean the grid runs at 4:3 of the beat
    // (a syncopated 3-3-2 figure); a clear half-way pulse under a slow grid is the
    // beat of a half-time groove.
    // One correction only: each rule reads the grid it was built for.
    for (int round = 0; round < 1; ++round) {
        const PulseProfile pp = pulseProfile(s, frames);
        const double b = out.bpm;
        double factor = 1;
        // Halving must also beat the prior: a sharper log-Gaussian than the tempo
        // stage's, so a strong/weak backbeat at a common tempo is not taken for eighths.
        auto sharp = [&](double bpm) {
            const double z = std::log2(bpm / opts.tempo.priorBpm) / 0.55;
            return std::exp(-0.5 * z * z);
        };
        const double halveThreshold = 0.5 * std::min(1.3, sharp(b / 2) / sharp(b));
        if (pp.alternate < halveThreshold && b / 2 >= std::max(opts.tempo.minBpm, opts.tempo.priorBpm / 2)) factor = 0.5;
        else if (pp.third > 0.3 && b * 0.75 >= opts.tempo.minBpm) factor = 0.75;
        else if (pp.half > 0.25 * std::min(1.0, sharp(b) / sharp(2 * b)) && b * 2 <= opts.tempo.maxBpm &&
                 b * 2 * b < 0.9 * opts.tempo.priorBpm * opts.tempo.priorBpm)
            factor = 2;
        if (factor == 1) break;
        out.bpm = b * factor;
        bpm = opts.followDrift ? tempoCurve(s, fps, out.bpm) : std::vector<double>(n, out.bpm);
        frames = placeBeats(s, fps, bpm, opts.tightness);
    }

    // Drop beats placed through silence at either end: the DP carries the grid on
    // where nothing plays.
    std::vector<double> local(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const size_t c = frames[i];
        const size_t half = size_t(std::lround(30.0 * fps / bpm[c]));
        const size_t lo = c > half ? c - half : 0, hi = std::min(n, c + half + 1);
        double m = 0;
        for (size_t k = lo; k < hi; ++k) m = std::max(m, double(s[k]));
        local[i] = m;
    }
    std::vector<double> sorted = local;
    std::sort(sorted.begin(), sorted.end());
    const double floor = sorted.empty() ? 0 : 0.1 * sorted[sorted.size() / 2];
    size_t first = 0, last = frames.size();
    while (first < last && local[first] < floor) ++first;
    while (last > first && local[last - 1] < floor) --last;

    for (size_t i = first; i < last; ++i) {
        const size_t t = frames[i];
        double pos = double(t);
        // Sub-frame position from a parabola through a local peak.
        if (t > 0 && t + 1 < n && s[t] >= s[t - 1] && s[t] >= s[t + 1]) {
            const double d = double(s[t - 1]) - 2.0 * s[t] + s[t + 1];
            if (d < 0) pos += 0.5 * (double(s[t - 1]) - s[t + 1]) / d;
        }
        out.beats.push_back(pos / fps);
    }
    return out;
}

BeatTrack trackBeats(std::span<const float> mono, int sampleRate, const BeatTrackerOptions& opts) {
    double fps = 0;
    const std::vector<float> s = onsetStrength(mono, sampleRate, &fps);
    return trackBeats(std::span<const float>(s), fps, opts);
}

} // namespace offline
