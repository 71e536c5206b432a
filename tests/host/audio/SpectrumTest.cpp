// The spectrum scale every consumer relies on: a full-scale sine at a bin centre reads
// 1.0 in its bin, far bins read (almost) nothing, silence reads exactly zero.
#include "host/audio/Spectrum.h"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/Log.h"

namespace {

// The frequency is counted in cycles per 2 * bins samples, so a whole bin number fits the analysis
// block exactly: bin 5 of 64 makes 5 full cycles in 128 samples. A given length changes only how
// many samples come back, not the pitch.
std::vector<float> sineAtBin(size_t bins, double bin, float amp, size_t length = 0) {
    size_t n = length ? length : 2 * bins;
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = amp * float(std::sin(2.0 * M_PI * bin * double(i) / double(2 * bins) + 0.3));
    return s;
}

} // namespace

TEST(Spectrum, SineAtABinCentreReadsItsAmplitudeThere) {
    struct Case { size_t bins; double bin; float amp; };
    const Case cases[] = {
        {64, 5, 1.0f}, {1024, 10, 1.0f}, {1024, 100, 0.5f}, {1024, 1000, 0.25f}, {8192, 4000, 1.0f}, {256, 17, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bins << " bins, bin " << c.bin);
        std::vector<float> out(c.bins, -1.0f);
        computeSpectrum(sineAtBin(c.bins, c.bin, c.amp), out);
        size_t k = size_t(c.bin);
        // The tolerance scales with the amplitude: at 0.25 the peak may be off by 5e-5.
        EXPECT_NEAR(out[k], c.amp, 2e-4 * c.amp);
        // Blackman-Harris: the main lobe spans 4 bins either side, side lobes are 92 dB down.
        for (size_t j = 0; j < c.bins; ++j) {
            // Written as sums because the indices are unsigned: k - 4 would wrap for a peak below
            // bin 4. With k = 10, bins 6 to 14 are skipped.
            if (j + 4 >= k && j <= k + 4) continue;
            ASSERT_LT(out[j], 1e-4f * c.amp) << "bin " << j;
        }
        // Inside the main lobe each bin must read less than its neighbour nearer the peak. The
        // bounds checks keep k - j from wrapping and k + j inside the output.
        for (size_t j = 1; j <= 3; ++j) {
            if (k >= j) {
                EXPECT_LT(out[k - j], out[k - j + 1]);
            }
            if (k + j < c.bins) {
                EXPECT_LT(out[k + j], out[k + j - 1]);
            }
        }
    }
}

TEST(Spectrum, SilenceReadsZeroAndOnlyTheMostRecentSamplesCount) {
    // Starting from -1 makes a bin that was never written fail the zero check.
    std::vector<float> out(1024, -1.0f);
    computeSpectrum(std::vector<float>(2048, 0.0f), out);
    for (float v : out) ASSERT_EQ(v, 0.0f);

    // Old sound followed by 2N samples of silence: nothing of it is left.
    std::vector<float> s = sineAtBin(1024, 50, 1.0f, 4096);
    std::fill(s.begin() + 2048, s.end(), 0.0f);
    computeSpectrum(s, out);
    for (float v : out) ASSERT_EQ(v, 0.0f);

    // A longer input's tail is what is analysed: same result as passing the tail alone.
    std::vector<float> longer = sineAtBin(1024, 50, 1.0f, 5000);
    // 1024 bins take 2048 samples, so the tail starts at sample 2952 of 5000. Both calls see
    // identical samples, hence the exact comparison.
    std::vector<float> tail(longer.end() - 2048, longer.end());
    std::vector<float> a(1024), b(1024);
    computeSpectrum(longer, a);
    computeSpectrum(tail, b);
    EXPECT_EQ(a, b);
}

TEST(Spectrum, ShortInputCountsMissingOldSamplesAsSilence) {
    std::vector<float> shortIn = sineAtBin(512, 40, 1.0f, 700);
    std::vector<float> padded(1024, 0.0f);
    // The 700 samples go at the end, after 324 zeros, because the newest sample is the last one.
    std::copy(shortIn.begin(), shortIn.end(), padded.end() - 700);
    std::vector<float> a(512), b(512);
    computeSpectrum(shortIn, a);
    computeSpectrum(padded, b);
    EXPECT_EQ(a, b);
    // The output still holds the previous spectrum, so empty input has to overwrite it with zeros.
    computeSpectrum({}, a);
    for (float v : a) ASSERT_EQ(v, 0.0f);
}

TEST(Spectrum, InvalidSizesReadZeroWithOneErrorPerSize) {
    LogCapture log;
    // 32 is too small, 16384 too large and 100 no power of two; 100 comes twice, so four calls log
    // three errors.
    for (size_t n : {size_t(100), size_t(32), size_t(16384), size_t(100)}) {
        std::vector<float> out(n, 7.0f);
        computeSpectrum(std::vector<float>(2 * n, 0.5f), out);
        for (float v : out) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(log.count(LogLevel::Error), 3);
    EXPECT_TRUE(log.contains("spectrum size 100"));
    EXPECT_FALSE(isValidSpectrumSize(0));
    EXPECT_TRUE(isValidSpectrumSize(64));
    EXPECT_TRUE(isValidSpectrumSize(8192));
    EXPECT_FALSE(isValidSpectrumSize(96));
}

TEST(Spectrum, WindowIsSymmetricBlackmanHarris) {
    auto w = spectrumWindow(64);
    ASSERT_EQ(w.size(), 128u);
    // The window's end value is the alternating sum of its coefficients, 0.35875 - 0.48829 +
    // 0.14128 - 0.01168 = 0.00006.
    EXPECT_NEAR(w[0], 6e-5, 1e-6);
    for (size_t i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(w[i], w[127 - i]);
    EXPECT_TRUE(spectrumWindow(65).empty());
}

// Many threads at once (the analyzer runs songs in parallel) get the same floats as one.
TEST(Spectrum, ConcurrentCallsGiveTheSameFloats) {
    const size_t sizes[] = {64, 128, 512, 1024, 2048, 4096};
    std::vector<std::vector<float>> expected;
    std::vector<std::vector<float>> inputs;
    for (size_t n : sizes) {
        // Dividing by 7.3 puts the sine between bins, for example at about 8.77 for 64 bins.
        inputs.push_back(sineAtBin(n, double(n) / 7.3, 0.9f));
        expected.emplace_back(n);
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::vector<float> out;
            for (int rep = 0; rep < 20; ++rep)
                for (size_t i = 0; i < std::size(sizes); ++i) {
                    // Each thread starts the list at its own offset, so different sizes are
                    // computed at the same time.
                    size_t idx = (i + size_t(t)) % std::size(sizes);
                    out.assign(sizes[idx], 0.0f);
                    computeSpectrum(inputs[idx], out);
                    // Only thread 0 writes here, into elements made before the threads started,
                    // and the main thread reads them after the joins, so no lock is needed.
                    if (rep == 0 && t == 0) expected[idx] = out;
                }
        });
    for (auto& th : threads) th.join();
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // With the threads finished, the main thread computes each spectrum again, and it must
        // equal thread 0's result bit for bit.
        std::vector<float> out(sizes[i]);
        computeSpectrum(inputs[i], out);
        EXPECT_EQ(out, expected[i]) << sizes[i];
    }
}
