#include "offline/OnsetStrength.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace offline {
namespace {
// Roughly 10 ms frames and a 43 ms window: short enough to place a beat well inside the
// 70 ms tolerance, long enough to resolve the bass from the kick.
constexpr double kHopSeconds = 0.01;
constexpr double kWindowSeconds = 0.04;
constexpr double kLogGain = 1000.0; // log(1 + g*m): ~60 dB of useful range
constexpr int kBandsPerOctave = 4;
constexpr double kLowestHz = 40.0, kHighestHz = 11000.0;
// Band groups: below kMidHz the kick and bass, up to kHighHz snare body and the
// harmony, above it hi-hats, cymbals and the snare's rattle.
constexpr double kMidHz = 200.0, kHighHz = 3000.0;
// Weights of the groups once each is on its own scale.
constexpr std::array<float, OnsetDetector::kGroups> kGroupWeight{1.0f, 0.8f, 0.35f};
} // namespace

OnsetDetector::OnsetDetector(int sampleRate)
    : m_decim(std::max(1, int(std::lround(sampleRate / 24000.0)))),
      m_rate(sampleRate / m_decim),
      m_window([&] {
          int w = 4;
          while (w < kWindowSeconds * (sampleRate / m_decim)) w <<= 1;
          return w;
      }()),
      m_hop(std::max(1, int(std::lround(kHopSeconds * m_rate)))),
      m_frameRate(double(m_rate) / m_hop),
      m_fft(m_window) {
    m_hann.resize(m_window);
    double sum = 0;
    for (int i = 0; i < m_window; ++i) {
        m_hann[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / m_window));
        sum += m_hann[i];
    }
    // Amplitude-normalised, so the log gain means the same thing at every rate.
    for (float& w : m_hann) w = float(w * 2.0 / sum);

    const int bins = m_window / 2 + 1;
    m_bandOfBin.assign(bins, -1);
    const double binHz = double(m_rate) / m_window;
    int lastBand = -1, band = -1;
    for (int k = 1; k < bins; ++k) {
        const double f = k * binHz;
        if (f < kLowestHz || f > kHighestHz) continue;
        const int b = int(std::floor(std::log2(f / kLowestHz) * kBandsPerOctave));
        if (b != lastBand) { ++band; lastBand = b; } // merge empty low bands away
        m_bandOfBin[k] = band;
    }
    m_bands = band + 1;
    m_bandCount.assign(m_bands, 0.0f);
    m_groupOfBand.assign(m_bands, 0);
    m_groupBands.assign(kGroups, 0.0f);
    for (int k = 1; k < bins; ++k)
        if (m_bandOfBin[k] >= 0) {
            const int b = m_bandOfBin[k];
            m_bandCount[b] += 1;
            const double f = k * binHz;
            // A band straddling a boundary belongs to the group of its lowest bin.
            if (m_bandCount[b] == 1) m_groupOfBand[b] = f < kMidHz ? 0 : f < kHighHz ? 1 : 2;
        }
    for (int b = 0; b < m_bands; ++b) m_groupBands[m_groupOfBand[b]] += 1;
    m_ring.assign(m_window, 0.0f);
    m_frame.resize(m_window);
    m_mag.resize(bins);
    m_bandNow.resize(m_bands);
    m_bandPrev.resize(m_bands);
    // Blocks of a quarter second: the held level is then a maximum over a dozen blocks
    // per band instead of over every frame.
    m_holdFrames = std::max(1, int(std::lround(0.25 * m_frameRate)));
    m_holdBlocks = std::max(1, int(std::lround(kChangeHold * m_frameRate / m_holdFrames)));
    // The low and mid bands come first (bands ascend in frequency).
    while (m_toneBands < m_bands && m_groupOfBand[m_toneBands] < 2) ++m_toneBands;
    m_held.assign(size_t(m_holdBlocks) * size_t(m_toneBands), 0.0f);
    m_holding.assign(size_t(m_toneBands), 0.0f);
    m_heldMax.assign(size_t(m_toneBands), 0.0f);
    // Frame i is centred on analysed sample i*hop: lead in with half a window of zeros.
    m_written = m_window / 2;
}

void OnsetDetector::push(std::span<const float> mono) {
    // Whole groups of m_decim samples before the next frame is due go through a tight
    // loop; a group cut by the block's end and the sample that completes a frame go one
    // by one. Both form each analysed sample the same way, summed from 0.
    const size_t mask = size_t(m_window - 1), decim = size_t(m_decim);
    for (size_t at = 0; at < mono.size();) {
        if (m_accumCount == 0) {
            const size_t due = frames() * size_t(m_hop) + size_t(m_window) - m_written; // >= 1
            const size_t groups = std::min((mono.size() - at) / decim, due - 1);
            if (groups > 0) {
                const float* x = mono.data() + at;
                if (decim == 2) {
                    for (size_t i = 0; i < groups; ++i)
                        m_ring[(m_written + i) & mask] = ((0.0f + x[2 * i]) + x[2 * i + 1]) / 2.0f;
                } else {
                    for (size_t i = 0; i < groups; ++i) {
                        float sum = 0;
                        for (size_t k = 0; k < decim; ++k) sum += x[i * decim + k];
                        m_ring[(m_written + i) & mask] = sum / float(m_decim);
                    }
                }
                m_written += groups;
                at += groups * decim;
                continue;
            }
        }
        m_accum += mono[at++];
        if (++m_accumCount < m_decim) continue;
        const float y = m_accum / float(m_decim);
        m_accum = 0;
        m_accumCount = 0;
        m_ring[m_written & mask] = y; // the window is a power of two
        ++m_written;
        // The window of frame i ends (in ring terms, lead-in included) at i*hop + window.
        if (m_written == frames() * size_t(m_hop) + size_t(m_window)) analyseFrame();
    }
}

void OnsetDetector::finish() {
    // Pad with zeros until the frame centred on the last real sample has been analysed.
    if (m_written <= size_t(m_window / 2)) return; // nothing was pushed
    const size_t lastReal = m_written - m_window / 2 - 1;
    const std::vector<float> zeros(size_t(m_decim), 0.0f);
    while (frames() * size_t(m_hop) <= lastReal) push(zeros);
}

void OnsetDetector::analyseFrame() {
    const size_t start = m_written - m_window;
    // The window's samples in time order: the ring from `start` to its end, then its head.
    const size_t at = start & size_t(m_window - 1), tail = size_t(m_window) - at;
    for (size_t i = 0; i < tail; ++i) m_frame[i] = m_ring[at + i] * m_hann[i];
    for (size_t i = tail; i < size_t(m_window); ++i) m_frame[i] = m_ring[i - tail] * m_hann[i];
    m_fft.magnitudes(m_frame, m_mag);
    std::fill(m_bandNow.begin(), m_bandNow.end(), 0.0f);
    for (size_t k = 0; k < m_mag.size(); ++k)
        if (m_bandOfBin[k] >= 0) m_bandNow[m_bandOfBin[k]] += m_mag[k];
    const float gain = float(kLogGain);
    for (int b = 0; b < m_bands; ++b) m_bandNow[b] = std::log1p(gain * m_bandNow[b] / m_bandCount[b]);
    std::array<float, kGroups> f{};
    if (m_havePrev)
        for (int b = 0; b < m_bands; ++b) f[m_groupOfBand[b]] += std::max(0.0f, m_bandNow[b] - m_bandPrev[b]);
    // New sound: each low or mid band's rise over its held level (the most of the
    // finished blocks, kept in m_heldMax, and of the block being filled). Levels are
    // >= 0, so the zeros a song starts with hold nothing.
    const size_t tone = size_t(m_toneBands);
    float change = 0;
    for (size_t b = 0; b < tone; ++b) {
        change += std::max(0.0f, m_bandNow[b] - std::max(m_heldMax[b], m_holding[b]));
        m_holding[b] = std::max(m_holding[b], m_bandNow[b]);
    }
    m_change.push_back(tone > 0 ? change / float(tone) : 0.0f);
    if (++m_holdFill == m_holdFrames) {
        std::copy(m_holding.begin(), m_holding.end(), m_held.begin() + long(m_holdAt * tone));
        m_holdAt = (m_holdAt + 1) % size_t(m_holdBlocks);
        std::fill(m_holding.begin(), m_holding.end(), 0.0f);
        m_holdFill = 0;
        std::fill(m_heldMax.begin(), m_heldMax.end(), 0.0f);
        for (int k = 0; k < m_holdBlocks; ++k) {
            const float* h = &m_held[size_t(k) * tone];
            for (size_t b = 0; b < tone; ++b) m_heldMax[b] = std::max(m_heldMax[b], h[b]);
        }
    }
    std::swap(m_bandNow, m_bandPrev);
    m_havePrev = true;
    for (int g = 0; g < kGroups; ++g) m_flux[g].push_back(m_groupBands[g] > 0 ? f[g] / m_groupBands[g] : 0.0f);
}

namespace {
// Flux minus its local mean over +-0.15 s (prefix sums), rectified: removes slow
// loudness changes so a quiet verse counts as much as a loud chorus.
std::vector<float> aboveLocalMean(const std::vector<float>& flux, double fps) {
    const size_t n = flux.size();
    std::vector<float> out(n, 0.0f);
    const int half = std::max(1, int(std::lround(0.15 * fps)));
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + flux[i];
    for (size_t i = 0; i < n; ++i) {
        const size_t lo = i >= size_t(half) ? i - half : 0;
        const size_t hi = std::min(n, i + half + 1);
        out[i] = float(std::max(0.0, flux[i] - (prefix[hi] - prefix[lo]) / double(hi - lo)));
    }
    return out;
}

void toUnitDeviation(std::vector<float>& v) {
    double sum = 0, sum2 = 0;
    for (float x : v) sum += x, sum2 += double(x) * x;
    const double n = double(std::max<size_t>(1, v.size()));
    const double sd = std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
    if (sd > 1e-9)
        for (float& x : v) x = float(x / sd);
}
} // namespace

std::vector<float> OnsetDetector::strength() const { return weighted(kGroups); }
std::vector<float> OnsetDetector::drumStrength() const { return weighted(2); }

std::vector<float> OnsetDetector::weighted(int groups) const {
    const size_t n = frames();
    std::vector<float> out(n, 0.0f);
    if (n == 0) return out;
    // Each group on its own scale first (a loud hi-hat track and a soft kick then weigh
    // by kGroupWeight, not by their mix levels).
    for (int g = 0; g < groups; ++g) {
        std::vector<float> e = aboveLocalMean(m_flux[size_t(g)], m_frameRate);
        toUnitDeviation(e);
        for (size_t i = 0; i < n; ++i) out[i] += kGroupWeight[size_t(g)] * e[i];
    }
    toUnitDeviation(out);
    return out;
}

std::vector<float> onsetStrength(std::span<const float> mono, int sampleRate, double* frameRate) {
    OnsetDetector d(sampleRate);
    constexpr size_t kBlock = 4096;
    for (size_t i = 0; i < mono.size(); i += kBlock) d.push(mono.subspan(i, std::min(kBlock, mono.size() - i)));
    d.finish();
    if (frameRate) *frameRate = d.frameRate();
    return d.strength();
}

OnsetEnvelopes onsetEnvelopes(std::span<const float> mono, int sampleRate) {
    OnsetDetector d(sampleRate);
    constexpr size_t kBlock = 4096;
    for (size_t i = 0; i < mono.size(); i += kBlock) d.push(mono.subspan(i, std::min(kBlock, mono.size() - i)));
    d.finish();
    return {d.strength(), d.drumStrength(), d.change(), d.frameRate()};
}

} // namespace offline
