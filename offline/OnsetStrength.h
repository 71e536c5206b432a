// Onset strength of a song: log-magnitude spectral flux on a band filterbank, half-wave
// rectified, then an adaptive (local-mean) threshold. Fed in blocks, so a long song is
// never held in memory; the envelope itself is small (100 values per second).
#pragma once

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
    // Rectified spectral flux, one value per frame.
    const std::vector<float>& flux() const { return m_flux; }
    // Flux minus its local mean, rectified and scaled to unit standard deviation:
    // what the tempo estimate and the beat placement read.
    std::vector<float> strength() const;

private:
    void analyseFrame();

    int m_decim;       // input samples averaged per analysed sample
    int m_rate;        // analysed sample rate
    int m_window;      // analysis window (power of two)
    int m_hop;         // analysed samples between frames
    double m_frameRate;
    RealFft m_fft;
    std::vector<float> m_hann;
    std::vector<int> m_bandOfBin; // -1: bin not used
    int m_bands = 0;
    std::vector<float> m_bandCount, m_bandWeight;
    std::vector<float> m_ring;    // the last m_window analysed samples
    size_t m_written = 0;         // analysed samples pushed so far (incl. the lead-in)
    float m_accum = 0;
    int m_accumCount = 0;
    std::vector<float> m_frame, m_mag, m_bandNow, m_bandPrev;
    bool m_havePrev = false;
    std::vector<float> m_flux;
};

// Offline onset strength of a whole mono signal (tests, small inputs).
std::vector<float> onsetStrength(std::span<const float> mono, int sampleRate, double* frameRate = nullptr);

} // namespace offline
