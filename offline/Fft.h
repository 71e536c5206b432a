// Magnitudes of a real FFT for the offline tracker's onset analysis, through the
// engine's FFT (host/audio), so offline/ carries no transform of its own.
#pragma once

#include <span>

namespace offline {

class RealFft {
public:
    // n: a power of two from 4 to 16384.
    explicit RealFft(int n);
    int size() const { return m_n; }
    // |X_k| for k = 0..n/2 of the real input (n values); out has n/2 + 1 values.
    void magnitudes(std::span<const float> in, std::span<float> out) const;

private:
    int m_n;
};

} // namespace offline
