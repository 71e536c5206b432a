// Onset strength of a song: log-magnitude spectral flux on a band filterbank, half-wave
// rectified, summed in three groups of bands (low: kick and bass; mid: snare body,
// chords, voice; high: hi-hats and cymbals), each group put on its own scale and then
// weighted so that the drums that carry the beat out-vote hi-hat flux however loud the
// hats are mixed. Fed in blocks, so a long song is never held in memory; the envelopes
// themselves are small (100 values per second per group).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "offline/Fft.h"

namespace offline {

class OnsetDetector {
public:
    // sampleRate: rate of the mono samples given to push().
    explicit OnsetDetector(int sampleRate);

    void push(std::span<const float> mono);
    // Flushes the last half window; call once after the last push().
    void finish();

    double frameRate() const { return m_frameRate; }
    // Seconds that envelope frame i stands for (the centre of its analysis window).
    double frameTime(size_t i) const { return double(i) / m_frameRate; }
    // Rectified spectral flux of a band group (0 low, 1 mid, 2 high), one value per frame.
    static constexpr int kGroups = 3;
    const std::vector<float>& flux(int group) const { return m_flux[size_t(group)]; }
    size_t frames() const { return m_flux[0].size(); }
    // Flux minus its local mean, rectified and scaled to unit standard deviation:
    // what the tempo estimate and the beat placement read.
    std::vector<float> strength() const;
    // The same of the low and mid groups alone (kick and snare, no hi-hats): what
    // tells a beat from its subdivisions.
    std::vector<float> drumStrength() const;
    // New sound below the hi-hats, one value per frame: how far each low and mid band
    // rises above the most it held over the last kChangeHold seconds, averaged over
    // the bands. A figure played again and again adds nothing once it has sounded; a
    // new chord, a bass note moving and the band coming in do. What marks a bar's
    // first beat where the figure itself is loudest between beats.
    static constexpr double kChangeHold = 3.0;
    const std::vector<float>& change() const { return m_change; }

private:
    void analyseFrame();
    std::vector<float> weighted(int groups) const;

    int m_decim;       // input samples averaged per analysed sample
    int m_rate;        // analysed sample rate
    int m_window;      // analysis window (power of two)
    int m_hop;         // analysed samples between frames
    double m_frameRate;
    RealFft m_fft;
    std::vector<float> m_hann;
    std::vector<int> m_bandOfBin; // -1: bin not used
    int m_bands = 0;
    std::vector<float> m_bandCount;
    std::vector<int> m_groupOfBand;
    std::vector<float> m_groupBands; // bands per group
    std::vector<float> m_ring;    // the last m_window analysed samples
    size_t m_written = 0;         // analysed samples pushed so far (incl. the lead-in)
    float m_accum = 0;
    int m_accumCount = 0;
    std::vector<float> m_frame, m_mag, m_bandNow, m_bandPrev;
    bool m_havePrev = false;
    std::array<std::vector<float>, kGroups> m_flux;
    // Held band levels for change(): the maximum of each of the first m_toneBands
    // bands (low and mid) in each of the last m_holdBlocks blocks of m_holdFrames
    // frames (a ring, m_held), over all of them (m_heldMax) and in the block being
    // filled (m_holding).
    int m_toneBands = 0, m_holdFrames = 1, m_holdBlocks = 1;
    std::vector<float> m_held, m_holding, m_heldMax;
    int m_holdFill = 0;
    size_t m_holdAt = 0;
    std::vector<float> m_change;
};

struct OnsetEnvelopes {
    std::vector<float> strength, drums, change; // OnsetDetector::strength(), drumStrength(), change()
    double frameRate = 0;
};

// Offline onset strength of a whole mono signal (tests, small inputs).
std::vector<float> onsetStrength(std::span<const float> mono, int sampleRate, double* frameRate = nullptr);
OnsetEnvelopes onsetEnvelopes(std::span<const float> mono, int sampleRate);

} // namespace offline
