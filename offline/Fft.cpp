#include "offline/Fft.h"

#include <stdexcept>
#include <string>

#include "host/audio/Spectrum.h"

namespace offline {

RealFft::RealFft(int n) : m_n(n) {
    if (n < 4 || n > 2 * kSpectrumMaxBins || (n & (n - 1)) != 0)
        throw std::invalid_argument("RealFft size must be a power of two from 4 to " +
                                    std::to_string(2 * kSpectrumMaxBins));
}

void RealFft::magnitudes(std::span<const float> in, std::span<float> out) const {
    // The sizes were checked when this was made, so the transform always runs.
    realFftMagnitudes(in.first(size_t(m_n)), out.first(size_t(m_n / 2 + 1)));
}

} // namespace offline
