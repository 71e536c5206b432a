/*
 * Checks the real-input FFT's magnitudes, bin by bin, against sums taken straight from the DFT
 * definition in double precision, and that unsupported sizes throw on construction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "offline/Fft.h"

// Against a direct DFT on random input, at every size the tracker could use.
TEST(RealFft, MatchesADirectTransform) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int n : {4, 8, 64, 1024}) {
        std::vector<float> x(static_cast<size_t>(n));
        for (float& v : x) v = d(rng);
        offline::RealFft fft(n);
        std::vector<float> mag(static_cast<size_t>(n / 2 + 1));
        fft.magnitudes(x, mag);
        for (int k = 0; k <= n / 2; ++k) {
            std::complex<double> s = 0;
            for (int i = 0; i < n; ++i) s += double(x[size_t(i)]) * std::polar(1.0, -2 * std::numbers::pi * k * i / n);
            // The sum is not divided by n, so the magnitudes must be unscaled too; the tolerance
            // grows with n, from 0.004 at 4 to 1.024 at 1024.
            EXPECT_NEAR(mag[size_t(k)], std::abs(s), 1e-3 * n) << "n " << n << " bin " << k;
        }
    }
    // 12 is not a power of two; 32768 is one, so only its size can rule it out.
    EXPECT_THROW(offline::RealFft(12), std::invalid_argument);
    EXPECT_THROW(offline::RealFft(32768), std::invalid_argument);
}
