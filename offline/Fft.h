// A small in-place radix-2 FFT for the offline tracker's onset analysis.
//
// The tracker only needs magnitudes of short windows of a downsampled signal, so a
// self-contained transform keeps offline/ free of a second FFT library (the recording
// frames themselves go through host/audio's spectrum function, which the live taps use).
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace offline {

class RealFft {
public:
    // n: a power of two >= 4.
    explicit RealFft(int n);
    int size() const { return m_n; }
    // |X_k| for k = 0..n/2 of the real input (n values); out has n/2 + 1 values.
    void magnitudes(std::span<const float> in, std::span<float> out);

private:
    void complexFft(std::complex<float>* a) const; // size n/2, in place

    int m_n;
    std::vector<std::complex<float>> m_twiddle; // for the n/2-point complex FFT
    std::vector<std::complex<float>> m_split;   // for the real-input split step
    std::vector<int> m_bitrev;
    std::vector<std::complex<float>> m_buf;
};

} // namespace offline
