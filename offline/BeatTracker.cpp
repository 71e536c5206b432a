#include "offline/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "offline/OnsetStrength.h"

namespace offline {

namespace {

// The evidence for a beat at each frame, as log-odds: a = s / (s + kHalfStrength) is
// how likely the frame holds a beat onset (clamped), and the odds are taken against
// the other kRegion - 1 frames of a beat period, so a beat placed on an empty frame
// costs and one on a strong onset pays.
constexpr double kHalfStrength = 1.0;
constexpr double kRegion = 16;

std::vector<double> beatLogOdds(std::span<const float> s) {
    std::vector<double> r(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const double a = std::clamp(double(s[i]) / (double(s[i]) + kHalfStrength), 0.02, 0.98);
        r[i] = std::log((kRegion - 1) * a / (1 - a));
    }
    return r;
}

// Viterbi over the beat-pointer state space. State (L, p): a beat period of L frames
// and the position p in 0..L-1 frames since the last beat. p advances by one each
// frame; from p = L-1 the state moves to (L', 0), a beat, paying the tempo-change cost
// and the level prior and collecting the beat evidence around that frame.
//
// Each period's positions are kept as a ring indexed by (t - p) mod L, so advancing p
// costs nothing: at frame t the only work is the beat transition into slot t mod L'.
// Back-pointers are needed only for those transitions (one small offset per period and
// frame); everything else in the path is implied.
std::vector<size_t> decode(std::span<const double> odds, double fps, double minBpm, double maxBpm, double level,
                           const BeatTrackerOptions& opts) {
    const size_t n = odds.size();
    const int lMin = std::max(2, int(std::floor(60.0 * fps / maxBpm)));
    const int lMax = std::max(lMin + 1, int(std::ceil(60.0 * fps / minBpm)));
    const int periods = lMax - lMin + 1;
    if (n < size_t(lMax) + 2) return {};
    // Beat evidence: the frame itself and the best frame within a region 1/kRegion of
    // the period wide around it (timing within a played beat wanders by a few frames).
    // The region's half-width h takes only a few values across the periods, so the
    // evidence is worked out once per frame for each of them (widest last, each
    // widening the one before), and each period reads its own.
    std::vector<long> widths; // ascending
    std::vector<size_t> widthOf(static_cast<size_t>(periods));
    for (int k = 0; k < periods; ++k) {
        const long h = std::max(1L, std::lround((lMin + k) / (2 * kRegion)));
        if (widths.empty() || widths.back() != h) widths.push_back(h);
        widthOf[size_t(k)] = widths.size() - 1;
    }
    std::vector<double> evidence(widths.size());
    std::vector<size_t> offset(size_t(periods) + 1, 0);
    for (int k = 0; k < periods; ++k) offset[size_t(k) + 1] = offset[size_t(k)] + size_t(lMin + k);
    std::vector<double> score(offset.back(), 0.0);
    std::vector<double> last(static_cast<size_t>(periods)), prior(static_cast<size_t>(periods));
    for (int k = 0; k < periods; ++k) {
        const double d = std::log2(60.0 * fps / double(lMin + k) / level);
        prior[size_t(k)] = -opts.levelWeight * d * d;
    }
    // Tempo changes reach this far (a larger step costs more than any beat can pay).
    auto reach = [&](int L) { return std::max(1, int(std::ceil(0.08 * L))); };
    constexpr int kMaxReach = 32; // back-pointers are int8_t
    // The tempo-change cost of every reachable step, by target period and offset.
    std::vector<double> changeCost(size_t(periods) * size_t(2 * kMaxReach + 1), 0.0);
    for (int k = 0; k < periods; ++k)
        for (int d = -kMaxReach; d <= kMaxReach; ++d)
            if (lMin + k + d >= 1)
                changeCost[size_t(k) * size_t(2 * kMaxReach + 1) + size_t(d + kMaxReach)] =
                    opts.tempoChangeCost * std::abs(double(lMin + k) / double(lMin + k + d) - 1.0);
    // Each period's reachable sources, [from, to].
    std::vector<int> from(static_cast<size_t>(periods)), to(static_cast<size_t>(periods));
    for (int k = 0; k < periods; ++k) {
        const int r = std::min(kMaxReach, reach(lMin + k));
        from[size_t(k)] = std::max(0, k - r);
        to[size_t(k)] = std::min(periods - 1, k + r);
    }
    // slot[k] = t mod (lMin + k), kept up as t advances.
    std::vector<size_t> slot(static_cast<size_t>(periods), 0);
    std::vector<int8_t> back(n * size_t(periods), 0);
    for (size_t t = 0; t < n; ++t) {
        {
            double m = odds[t];
            long a = long(t), b = long(t); // the frames looked at so far: a..b
            for (size_t w = 0; w < widths.size(); ++w) {
                const long wa = std::max(0L, long(t) - widths[w]), wb = std::min(long(n) - 1, long(t) + widths[w]);
                for (; a > wa;) m = std::max(m, odds[size_t(--a)]);
                for (; b < wb;) m = std::max(m, odds[size_t(++b)]);
                evidence[w] = 0.5 * (m + odds[t]);
            }
        }
        for (int k = 0; k < periods; ++k) last[size_t(k)] = score[offset[size_t(k)] + slot[size_t(k)]];
        for (int k = 0; k < periods; ++k) {
            const double* cost = &changeCost[size_t(k) * size_t(2 * kMaxReach + 1) + size_t(kMaxReach)];
            // The best source, the first of equals. The values first, as plain maxima (no
            // branch to mispredict) of the sources below k, of k itself (no change, the
            // usual winner) and of those above; then the first source that has the best.
            const int lo = from[size_t(k)], hi = to[size_t(k)];
            double below = -std::numeric_limits<double>::infinity(), above = below;
            for (int j = lo; j < k; ++j) below = std::max(below, last[size_t(j)] - cost[j - k]);
            for (int j = k + 1; j <= hi; ++j) above = std::max(above, last[size_t(j)] - cost[j - k]);
            const double same = last[size_t(k)] - cost[0];
            const double best = std::max(std::max(below, same), above);
            int arg = 0;
            if (below == best) {
                arg = lo - k;
                while (last[size_t(arg + k)] - cost[arg] != best) ++arg;
            } else if (same != best) {
                arg = 1;
                while (arg + k < hi && last[size_t(arg + k)] - cost[arg] != best) ++arg;
            }
            back[t * size_t(periods) + size_t(k)] = int8_t(arg);
            score[offset[size_t(k)] + slot[size_t(k)]] = best + prior[size_t(k)] + evidence[widthOf[size_t(k)]];
        }
        for (int k = 0; k < periods; ++k)
            if (++slot[size_t(k)] == size_t(lMin + k)) slot[size_t(k)] = 0;
    }
    // The best state at the last frame, then back through the beat transitions.
    int bk = 0;
    size_t bslot = 0;
    double bv = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < periods; ++k)
        for (size_t sl = 0; sl < size_t(lMin + k); ++sl)
            if (score[offset[size_t(k)] + sl] > bv) bv = score[offset[size_t(k)] + sl], bk = k, bslot = sl;
    std::vector<size_t> beats;
    long t = long(n) - 1;
    int k = bk;
    long p = (t - long(bslot)) % long(lMin + k);
    if (p < 0) p += lMin + k;
    while (true) {
        const long beat = t - p;
        if (beat < 0) break;
        beats.push_back(size_t(beat));
        const int prev = k + back[size_t(beat) * size_t(periods) + size_t(k)];
        t = beat - 1;
        k = prev;
        p = lMin + k - 1;
    }
    std::reverse(beats.begin(), beats.end());
    return beats;
}

} // namespace

namespace {

// Onsets around the decoded beats and between them: at the half-way points and at the
// thirds, relative to the beats themselves.
struct PulseProfile {
    double half = 0, third = 0;
    double early = 0, late = 0; // the first and the second third alone
};

// The strongest value within two frames of a point.
double peakNear(std::span<const float> x, double pos) {
    const long c = std::lround(pos);
    double m = 0;
    for (long k = c - 2; k <= c + 2; ++k)
        if (k >= 0 && k < long(x.size())) m = std::max(m, double(x[size_t(k)]));
    return m;
}

PulseProfile pulseProfile(std::span<const float> d, const std::vector<size_t>& frames) {
    PulseProfile p;
    if (frames.size() < 8) return p;
    const auto peak = [&](double pos) { return peakNear(d, pos); };
    double on = 0, half = 0, early = 0, late = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const double a = double(frames[i]), b = double(frames[i + 1]);
        const double v = peak(a);
        on += v;
        half += peak(0.5 * (a + b));
        early += peak(a + (b - a) / 3);
        late += peak(a + 2 * (b - a) / 3);
    }
    if (on <= 0) return p;
    p.half = half / on;
    p.early = early / on;
    p.late = late / on;
    p.third = 0.5 * (p.early + p.late);
    return p;
}

// The tempo of decoded beats: the median interval (the level when there are too few).
double beatsBpm(const std::vector<size_t>& frames, double fps, double fallback) {
    if (frames.size() < 3) return fallback;
    std::vector<double> d;
    for (size_t i = 0; i + 1 < frames.size(); ++i) d.push_back(double(frames[i + 1] - frames[i]));
    std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
    return 60.0 * fps / d[d.size() / 2];
}

// Metrical corrections after a decode. Drum hits a third and two thirds of the way
// between beats (and little half-way) mean the beats span a syncopation of 3 true
// beats in 2: the beat is 1.5x faster. A strong half-way drum pulse under a slow grid
// is the backbeat of a beat twice as fast.
constexpr double kThirds = 0.8, kHalf = 0.5, kSlow = 90;

// Swing: a swung off-beat comes two thirds of the way to the next beat (long-short),
// never one third. Beats followed a third of a period later by strong onsets, clearly
// stronger than any at two thirds, and with little half-way (no straight eighths), sit
// on loud swung off-beats (pitched off-beats often outweigh soft drums in swing): the
// beat is that third later.
constexpr double kSwungEarly = 0.45, kSwungRatio = 1.5, kSwungHalf = 0.5;

bool onSwungOffbeats(const PulseProfile& p) {
    return p.early > kSwungEarly && p.early > kSwungRatio * p.late && p.half < kSwungHalf;
}

// Beats on swung off-beats moved onto the beat. The decoder can slide onto the
// off-beats for a while and back (a few slightly short beats move it a third of a
// period), where the pitched off-beats outweigh the drums, so each beat is judged by
// the kSwingSpan intervals around it; runs of one judgement shorter than a quarter of
// that are dropped as noise, and each remaining change is put at the beat that best
// splits the beats' own leaning (onsets a third on, minus onsets two thirds on) between
// the two sides. A judged beat moves a third of its interval on; the song's first beat
// also gets the beat two thirds before it (the off-beat's own beat) and its last is
// dropped (nothing says the song goes on past it). Moved beats land on the strongest
// frame within one frame of their point, and of two beats closer than half an interval
// the stronger stays.
constexpr size_t kSwingSpan = 48;

std::vector<size_t> swingOntoTheBeat(std::span<const float> s, const std::vector<size_t>& frames) {
    const size_t n = frames.size();
    if (n < 2) return frames;
    std::vector<double> d;
    for (size_t k = 0; k + 1 < n; ++k) d.push_back(double(frames[k + 1] - frames[k]));
    std::vector<double> sorted = d;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto peak = [&](double pos) { return peakNear(s, pos); };
    // Judged beats, and each beat's own leaning.
    std::vector<char> swung(n, 0);
    std::vector<double> lean(n, 0.0);
    const size_t span = std::min(kSwingSpan, n - 1);
    for (size_t i = 0; i < n; ++i) {
        const size_t lo = std::min(i > span / 2 ? i - span / 2 : 0, n - 1 - span);
        const std::vector<size_t> around(frames.begin() + long(lo), frames.begin() + long(lo + span + 1));
        swung[i] = around.size() > 8 && onSwungOffbeats(pulseProfile(s, around));
        const double ibi = i + 1 < n ? d[i] : median;
        lean[i] = peak(double(frames[i]) + ibi / 3) - peak(double(frames[i]) + 2 * ibi / 3);
    }
    // Runs of one judgement shorter than a quarter span are noise: each, shortest
    // first, takes the judgement around it.
    while (true) {
        size_t bestFrom = 0, bestLen = n;
        for (size_t from = 0; from < n;) {
            size_t to = from;
            while (to < n && swung[to] == swung[from]) ++to;
            if (to - from < bestLen && (from > 0 || to < n)) bestFrom = from, bestLen = to - from;
            from = to;
        }
        if (bestLen >= span / 4) break;
        for (size_t k = bestFrom; k < bestFrom + bestLen; ++k) swung[k] = !swung[k];
    }
    // Each change of judgement moved to the best split between the changes before and
    // after it: the split that maximises the leaning on the swung side minus that on
    // the other.
    std::vector<size_t> changes;
    for (size_t b = 1; b < n; ++b)
        if (swung[b] != swung[b - 1]) changes.push_back(b);
    for (size_t j = 0; j < changes.size(); ++j) {
        const size_t lo = j > 0 ? changes[j - 1] : 0, hi = j + 1 < changes.size() ? changes[j + 1] : n;
        const char before = swung[lo], after = swung[hi - 1];
        const double sign = after ? 1.0 : -1.0;
        // Splitting at c judges lo..c-1 as before and c..hi-1 as after.
        double run = 0;
        for (size_t c = lo; c < hi; ++c) run += sign * lean[c];
        size_t best = lo + 1;
        run -= 2 * sign * lean[lo];
        double bestScore = run;
        for (size_t c = lo + 1; c + 1 < hi; ++c) {
            run -= 2 * sign * lean[c];
            if (run > bestScore) bestScore = run, best = c + 1;
        }
        for (size_t c = lo; c < hi; ++c) swung[c] = c < best ? before : after;
        changes[j] = best;
    }
    std::vector<size_t> out;
    const auto place = [&](double pos, bool moved) {
        const long c = std::lround(pos);
        long f = moved ? -1 : c;
        for (long k = c - 1; moved && k <= c + 1; ++k)
            if (k >= 0 && k < long(s.size()) && (f < 0 || s[size_t(k)] > s[size_t(f)])) f = k;
        if (f < 0) return;
        if (!out.empty() && double(f) < double(out.back()) + 0.5 * median) {
            if (s[size_t(f)] <= s[out.back()]) return;
            out.pop_back();
        }
        out.push_back(size_t(f));
    };
    for (size_t k = 0; k < n; ++k) {
        if (!swung[k]) {
            place(double(frames[k]), false);
            continue;
        }
        if (k == 0 && double(frames[0]) >= 2 * median / 3) place(double(frames[0]) - 2 * median / 3, true);
        if (k + 1 < n) place(double(frames[k]) + d[k] / 3, true);
    }
    return out;
}

// The half-beat mend. A figure can be loudest between the beats in every part at
// once (a 3+3+2 or 3+2+3 figure whose stabs fall mostly on off-beats), and then the
// onsets alone put the grid half a beat off all song. What sets the beat there is
// where the harmony moves: new chords and bass notes come on the bar's first beat,
// not half a beat after it. So the decoded grid is set against the grid half a beat
// on: if the best bar position of the other grid (bars of 3 or of 4 beats) brings
// clearly more new sound (OnsetDetector::change()) than the best of the decoded one,
// while its onsets are not much weaker (the onsets leave the phase open), the beats
// move half a beat on. Where drums mark the beat, the onsets between the beats are
// far weaker and the beats stay.
constexpr double kHarmonyRatio = 1.3, kOnsetsOpen = 0.6;
constexpr size_t kHalfMendMin = 16; // beats needed to judge

double downbeatChange(std::span<const float> change, const std::vector<size_t>& frames) {
    double best = 0;
    for (const size_t meter : {size_t(3), size_t(4)})
        for (size_t phase = 0; phase < meter; ++phase) {
            double sum = 0;
            size_t count = 0;
            for (size_t k = phase; k < frames.size(); k += meter, ++count) sum += peakNear(change, double(frames[k]));
            if (count > 0) best = std::max(best, sum / double(count));
        }
    return best;
}

double meanStrength(std::span<const float> s, const std::vector<size_t>& frames) {
    double sum = 0;
    for (const size_t f : frames) sum += peakNear(s, double(f));
    return frames.empty() ? 0 : sum / double(frames.size());
}

std::vector<size_t> halfBeatOn(std::span<const float> s, std::span<const float> change,
                               const std::vector<size_t>& frames) {
    if (change.size() != s.size() || frames.size() < kHalfMendMin) return frames;
    // The other grid: a beat half-way between each two, and one half an interval before
    // the first when the song has room for it; each on the strongest frame within one
    // frame of its point.
    std::vector<size_t> other;
    const auto place = [&](double pos) {
        const long c = std::lround(pos);
        long f = -1;
        for (long k = c - 1; k <= c + 1; ++k)
            if (k >= 0 && k < long(s.size()) && (f < 0 || s[size_t(k)] > s[size_t(f)])) f = k;
        if (f >= 0) other.push_back(size_t(f));
    };
    const double first = double(frames[0]) - 0.5 * double(frames[1] - frames[0]);
    if (first >= 0) place(first);
    for (size_t k = 0; k + 1 < frames.size(); ++k) place(0.5 * double(frames[k] + frames[k + 1]));
    const double harmony = downbeatChange(change, frames), otherHarmony = downbeatChange(change, other);
    const double onsets = meanStrength(s, frames), otherOnsets = meanStrength(s, other);
    if (otherHarmony > kHarmonyRatio * harmony && otherOnsets > kOnsetsOpen * onsets) return other;
    return frames;
}

} // namespace

BeatTrack trackBeats(std::span<const float> s, std::span<const float> drums, std::span<const float> change,
                     double fps, const BeatTrackerOptions& opts) {
    BeatTrack out;
    const size_t n = s.size();
    if (n < 4 || drums.size() != n) return out;
    const TempoEstimate tempo = metricalTempo(s, fps, opts.tempo);
    if (tempo.bpm <= 0) return out;
    double level = tempo.bpm;
    constexpr double kSpan = 1.6; // tempo may wander this far from the level
    const std::vector<double> odds = beatLogOdds(s);
    auto run = [&](double lv) {
        return decode(odds, fps, std::max(opts.tempo.minBpm, lv / kSpan), std::min(opts.tempo.maxBpm, lv * kSpan), lv,
                      opts);
    };
    std::vector<size_t> frames = run(level);
    for (int round = 0; round < 2; ++round) {
        const PulseProfile pp = pulseProfile(drums, frames), all = pulseProfile(s, frames);
        const double beat = beatsBpm(frames, fps, level);
        double factor = 1;
        if (pp.third > kThirds && pp.half < kThirds / 2 && beat * 1.5 <= opts.tempo.maxBpm) factor = 1.5;
        else if (std::max(pp.half, all.half) > kHalf && beat < kSlow && beat * 2 <= opts.tempo.maxBpm) factor = 2;
        if (factor == 1) break;
        level = beat * factor;
        frames = run(level);
    }

    frames = halfBeatOn(s, change, frames);
    frames = swingOntoTheBeat(s, frames);

    // Drop beats placed through silence at either end: the decoder carries the grid
    // on where nothing plays.
    std::vector<double> local(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const size_t c = frames[i];
        const size_t half = size_t(std::lround(30.0 * fps / level));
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
    std::vector<double> ibis;
    for (size_t i = 0; i + 1 < out.beats.size(); ++i) {
        const double ibi = out.beats[i + 1] - out.beats[i];
        ibis.push_back(ibi);
        out.beatBpm.push_back(60.0 / ibi);
    }
    out.phaseChanges = findPhaseChanges(out.beats);
    if (!ibis.empty()) {
        std::nth_element(ibis.begin(), ibis.begin() + long(ibis.size() / 2), ibis.end());
        out.bpm = 60.0 / ibis[ibis.size() / 2];
    } else {
        out.bpm = level;
    }
    return out;
}

std::vector<double> findPhaseChanges(std::span<const double> b) {
    std::vector<double> out;
    size_t from = 0; // first beat of the current grid
    for (size_t i = 0; i < b.size(); ++i) {
        if (i < from + size_t(kPhaseFit)) continue;
        // Least-squares line time = a + p * k through beats i-kPhaseFit .. i-1.
        double sk = 0, st = 0, skk = 0, skt = 0;
        for (int k = 0; k < kPhaseFit; ++k) {
            const double t = b[i - size_t(kPhaseFit) + size_t(k)];
            sk += k, st += t, skk += double(k) * k, skt += k * t;
        }
        const double n = kPhaseFit;
        const double period = (n * skt - sk * st) / (n * skk - sk * sk);
        const double a = (st - period * sk) / n;
        if (period <= 0) continue;
        if (std::abs(b[i] - (a + period * n)) > kPhaseJump * period) {
            out.push_back(b[i]);
            from = i;
        }
    }
    return out;
}

BeatTrack trackBeats(std::span<const float> mono, int sampleRate, const BeatTrackerOptions& opts) {
    const OnsetEnvelopes e = onsetEnvelopes(mono, sampleRate);
    return trackBeats(e.strength, e.drums, e.change, e.frameRate, opts);
}

} // namespace offline
