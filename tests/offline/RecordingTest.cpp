// The recording builder: frames equal what the live spectrum tap shows at that moment,
// the text is the recorded-data writer's, and the sampler's reader reads it back.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>

#include "audio/AudioData.h"
#include "host/audio/Spectrum.h"
#include "offline/Recording.h"

using namespace offline;

namespace {
// `amp` is the peak value, and the phase is counted at the recording rate from sample 0.
std::vector<float> sine(double hz, size_t n, float amp = 0.5f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amp * float(std::sin(2 * std::numbers::pi * hz * double(i) / kRecordingRate));
    return x;
}

// Feeds `x` in uneven chunks, as a streaming decode would.
RecordingBuilder build(const std::vector<float>& x, int frames) {
    RecordingBuilder r(int64_t(x.size()), frames);
    // Chunk sizes go 777, 2332, 6997, 981 and so on, between 1 and 20011. They never reach 0, so
    // the loop always advances, and they cross the frame boundaries at irregular places.
    size_t i = 0, step = 777;
    while (i < x.size()) {
        const size_t n = std::min(step, x.size() - i);
        r.push(std::span<const float>(x).subspan(i, n));
        i += n;
        step = step * 3 % 20011 + 1;
    }
    // The builder is closed only after the last chunk, and the tests read frames from it only
    // after that.
    r.finish();
    return r;
}
} // namespace

TEST(Recording, BandBinsFollowTheSamplerRule) {
    // (low, high) bins at 48 kHz with 1024 bins: the sampler's table.
    const int expect[7][2] = {{0, 2}, {2, 10}, {10, 21}, {21, 85}, {85, 170}, {170, 256}, {256, 853}};
    // Neighbouring bands share their edge bin: 10 ends band 1 and starts band 2. The expected
    // values are written out so that a change to the rule shows up here.
    for (int b = 0; b < 7; ++b) {
        EXPECT_EQ(bandLowBin(b), expect[b][0]) << "band " << b;
        EXPECT_EQ(bandHighBin(b), expect[b][1]) << "band " << b;
    }
}

TEST(Recording, FramesAreTheLiveTapAtEachFrameTime) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(static_cast<size_t>(2.5 * kRecordingRate));
    for (float& v : x) v = d(rng);
    // 11 frames split 2.5 s into ten steps of 0.25 s, 12000 samples each at 48 kHz. Frame 0 ends
    // before the first sample and frame 10 after the last.
    const int frames = 11;
    const RecordingBuilder r = build(x, frames);
    ASSERT_EQ(r.frameCount(), frames);
    EXPECT_DOUBLE_EQ(r.clipLength(), 2.5);
    std::vector<float> live(kRecordingBins), window(2 * kRecordingBins);
    for (int k = 0; k < frames; ++k) {
        // The tap at time k * clipLength / (n - 1): the 2N samples before it (silence
        // before the song starts).
        const long end = std::lround(double(k) * double(x.size()) / (frames - 1));
        // Collects the 2048 samples that end just before `end`. For frame 0 every index is
        // negative, so the window is all silence; for frame 1 it covers samples 9952 to 11999.
        for (int i = 0; i < 2 * kRecordingBins; ++i) {
            const long s = end - 2 * kRecordingBins + i;
            window[size_t(i)] = s >= 0 ? x[size_t(s)] : 0.0f;
        }
        // The reference is the live code itself, and the values are compared exactly. The builder
        // must therefore do the same float arithmetic on the same window; a faster but slightly
        // different transform would fail here.
        computeSpectrum(window, live);
        for (int b = 0; b < kRecordingBands; ++b) {
            const auto f = r.frame(b, k);
            // A band's frame begins at bin 0, not at the band's low bin, and includes its high
            // bin: band 3 holds 86 values, bins 0 to 85.
            ASSERT_EQ(int(f.size()), bandHighBin(b) + 1);
            for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i], live[i]) << "frame " << k << " band " << b << " bin " << i;
        }
        // The index after the last band holds the waveform instead of a spectrum: the newest 1024
        // samples, which are the second half of the window.
        const auto raw = r.frame(kRecordingBands, k);
        ASSERT_EQ(raw.size(), size_t(kRecordingBins));
        for (int i = 0; i < kRecordingBins; ++i) ASSERT_EQ(raw[size_t(i)], window[size_t(kRecordingBins + i)]);
    }
}

TEST(Recording, ASineReadsOneInItsBandAndItsRms) {
    // Bin 40 (937.5 Hz, Midrange) at full scale.
    const std::vector<float> x = sine(40 * 23.4375, size_t(kRecordingRate), 1.0f);
    // Bins are 48000 / 2048 = 23.4375 Hz wide, so the tone sits exactly on the centre of bin 40.
    // Off centre, its peak would be spread over neighbouring bins and read below 1.
    const RecordingBuilder r = build(x, 5);
    // Band 3 spans bins 21 to 85. Frame 4 is the last of five, at 1 s, where the window is full of
    // signal.
    const auto f = r.frame(3, 4);
    EXPECT_NEAR(f[40], 1.0f, 1e-3f);
    EXPECT_LT(f[10], 1e-3f);
    // A full-scale sine has an RMS of 1 / sqrt(2), about 0.707.
    EXPECT_NEAR(r.rmsAt(0.5), 1 / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(r.rmsAt(0.0), 0.0f, 1e-6f); // nothing has played yet
}

TEST(Recording, TextIsTheWritersAndReadsBack) {
    const std::vector<float> x = sine(220, size_t(1.2 * kRecordingRate));
    const RecordingBuilder r = build(x, 4);
    // The values have more than three decimals on purpose: 0.3535 must read back as 0.354, 0.7504
    // as 0.75 and 0.0004 as 0.
    const std::vector<RecordedBeat> beats{{0.25, 0.3535f}, {0.7504, 0.0004f}};

    // The same record built through the recorded-data API writes the same bytes.
    AudioData ref(nullptr, float(r.clipLength()));
    ref.bufferSize = kRecordingBins;
    for (const auto& b : beats) ref.RecordBeat(float(b.time), b.volume);
    // The loop includes kRecordingBands itself, so the raw samples are recorded too. Frames go in
    // by rising k, the order in which they are read back.
    for (int band = 0; band <= kRecordingBands; ++band)
        for (int k = 0; k < r.frameCount(); ++k) {
            const auto f = r.frame(band, k);
            ref.RecordSamples(static_cast<FrequencyRange>(band), std::vector<float>(f.begin(), f.end()));
        }
    const std::string text = recordingText(r, beats);
    // Compared as text, so key order, number format and spacing must agree with writeAudioData as
    // well as the values.
    EXPECT_EQ(text, writeAudioData(ref));

    auto back = readAudioData(text, "rec.json");
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_FLOAT_EQ(back->clipLength, 1.2f);
    EXPECT_EQ(back->bufferSize, kRecordingBins);
    ASSERT_EQ(back->beats.size(), 2u);
    EXPECT_FLOAT_EQ(back->beats[0].time, 0.25f);
    EXPECT_FLOAT_EQ(back->beats[0].volume, 0.354f);
    EXPECT_FLOAT_EQ(back->beats[1].time, 0.75f); // millisecond resolution
    EXPECT_FLOAT_EQ(back->beats[1].volume, 0.0f);
    // Four frames over 1.2 s are 0.4 s apart, which puts frame 2 at 0.8 s, the time asked for
    // below.
    for (int band = 0; band <= kRecordingBands; ++band) {
        const auto& list = back->GetSampleArray(static_cast<FrequencyRange>(band));
        ASSERT_EQ(int(list.size()), r.frameCount());
        // The frame the sampler reads at the time of frame 2 is frame 2, to 3 decimals.
        const auto got = back->GetSamples(static_cast<FrequencyRange>(band), float(2 * r.clipLength() / 3));
        ASSERT_TRUE(got);
        const auto want = r.frame(band, 2);
        ASSERT_EQ(got->size(), want.size());
        // Rounding to three decimals moves a value by at most 0.0005; the extra 1e-6 covers float
        // error.
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR((*got)[i], want[i], 0.0005f + 1e-6f);
    }
}

TEST(Recording, FixedThreeDecimalsMatchesToChars) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-2, 2);
    // Picks the hard cases: both zeros, tiny negatives that round to zero but keep their sign, a
    // carry into the next whole number (0.9995) and values too large for 64-bit integers. 0.0625
    // is exact in binary and so a true tie, while 0.0005f only comes near one.
    std::vector<float> values{0.0f, -0.0f, 0.0005f, -0.0005f, 0.0625f, 0.0015f, 1e-8f, -1e-8f, 0.9995f, -3.14159f,
                              123456.789f, 1e20f, -1e20f};
    // Every third value is scaled down to within 0.002 of zero, where the rounding steps and the
    // sign matter most.
    for (int i = 0; i < 200000; ++i) values.push_back(d(rng) * (i % 3 == 0 ? 0.001f : 1.0f));
    for (float v : values) {
        // 80 characters hold any float in this format, whose longest has 39 digits before the
        // point. to_chars writes no terminating zero, so the strings are built from the returned
        // end pointers.
        char a[80], b[80];
        const char* ea = formatFixed3(a, v);
        const char* eb = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 3).ptr;
        ASSERT_EQ(std::string(a, size_t(ea - a)), std::string(b, size_t(eb - b))) << "value " << v;
    }
}

TEST(Recording, UnwritablePathLeavesNothingBehind) {
    const std::vector<float> x = sine(220, size_t(kRecordingRate));
    const RecordingBuilder r = build(x, 3);
    const auto dir = std::filesystem::temp_directory_path() / "bs_rec_test";
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "ok.json").string();
    // An empty beat list is valid, and this success shows that the failure below comes from the
    // path alone.
    ASSERT_TRUE(writeRecording(good, r, {}));
    EXPECT_TRUE(std::filesystem::exists(good));
    EXPECT_FALSE(std::filesystem::exists(good + ".partial"));

    // The parent directory is absent. The writer must fail with the full path in its message, and
    // must not create the directory to succeed.
    const std::string bad = (dir / "missing" / "x.json").string();
    auto w = writeRecording(bad, r, {});
    ASSERT_FALSE(w);
    EXPECT_NE(w.error().message().find(bad), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// The disk fills up while the frames are kept (here: a limit on the size of any file
// this process writes, so the temporary files stop at 64 kB, part way through a value):
// the frames move into memory and none is lost or changed on the way.
TEST(Recording, AFullDiskLosesNoFrame) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(size_t(6 * kRecordingRate));
    for (size_t i = 0; i < x.size(); ++i) x[i] = u(rng) * float(1 + i % 4800) / 4800.0f; // a sawtooth of noise
    constexpr int kFrames = 150; // 600 kB of raw blocks alone
    const RecordingBuilder whole = build(x, kFrames);

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
    struct rlimit small = before;
    small.rlim_cur = 64 * 1024 + 2; // not a whole number of values
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const RecordingBuilder full = build(x, kFrames);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    for (int band = 0; band <= kRecordingBands; ++band)
        for (int k = 0; k < kFrames; ++k) ASSERT_EQ(full.frame(band, k), whole.frame(band, k)) << "band " << band << ", frame " << k;
    EXPECT_EQ(recordingText(full, {}), recordingText(whole, {}));
}
