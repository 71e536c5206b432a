// Decode, resample and write: round trips, resampling accuracy, and the bad-file cases
// that must produce one clear error naming the file.
#include "host/audio/AudioFile.h"
#include "host/audio/Resampler.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "TestSignals.h"
#include "host/core/Log.h"

using testsig::ScratchDir;

namespace {

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

double maxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
    double m = 0;
    for (size_t i = from; i < to && i < a.size() && i < b.size(); ++i) m = std::max(m, std::abs(double(a[i]) - b[i]));
    return m;
}

// A mono 32-bit float WAV holding exactly `samples`, whatever their values.
std::string floatWav(const std::vector<float>& samples, uint32_t rate) {
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    };
    const uint32_t data = uint32_t(samples.size() * 4);
    std::string w = "RIFF";
    u32(w, 36 + data);
    w += "WAVEfmt ";
    u32(w, 16);
    u16(w, 3); // IEEE float
    u16(w, 1);
    u32(w, rate);
    u32(w, rate * 4);
    u16(w, 4);
    u16(w, 32);
    w += "data";
    u32(w, data);
    w.append(reinterpret_cast<const char*>(samples.data()), data);
    return w;
}

} // namespace

TEST(AudioFile, WavRoundTripIsExactAndFlacWithin24BitSteps) {
    ScratchDir dir;
    PcmBuffer in = testsig::ramp(4801, 2, 1.0f / 8192.0f);
    for (auto& v : in.samples) v = std::fmod(v, 0.9f);
    struct Case { const char* file; double tolerance; const char* format; };
    for (const Case& c : {Case{"a.wav", 0.0, "wav"}, Case{"a.flac", 1.0 / 8388608.0 + 1e-9, "flac"}}) {
        SCOPED_TRACE(c.file);
        std::string path = dir.file(c.file);
        ASSERT_TRUE(writeAudioFile(path, in).ok());
        auto info = probeAudioFile(path);
        ASSERT_TRUE(info.ok()) << info.error().message();
        EXPECT_EQ(info->channels, 2);
        EXPECT_EQ(info->sampleRate, 48000);
        EXPECT_EQ(info->frames, 4801);
        EXPECT_EQ(info->format, c.format);
        auto out = decodeAudioFile(path, 48000);
        ASSERT_TRUE(out.ok()) << out.error().message();
        ASSERT_EQ(out->channels, 2);
        ASSERT_EQ(out->frames(), 4801u);
        EXPECT_LE(maxAbsDiff(in.samples, out->samples, 0, in.samples.size()), c.tolerance);
    }
}

TEST(AudioFile, WriteReplacesAtomicallyAndRejectsUnknownExtension) {
    ScratchDir dir;
    std::string path = dir.file("keep.wav");
    ASSERT_TRUE(writeAudioFile(path, testsig::sine(440, 0.1)).ok());
    auto r = writeAudioFile(dir.file("x.mp4"), testsig::sine(440, 0.1));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("x.mp4"), std::string::npos);
    EXPECT_NE(r.error().message().find(".wav or .flac"), std::string::npos);
    // A bad buffer leaves the existing file as it was and no temporary behind.
    PcmBuffer bad;
    bad.channels = 2;
    bad.sampleRate = 48000;
    bad.samples = {0.1f, 0.2f, 0.3f};
    EXPECT_FALSE(writeAudioFile(path, bad).ok());
    auto back = decodeAudioFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->frames(), 4800u);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// A headless run repeated must record the same bytes: nothing in a written file may depend
// on when it was written (float WAVs once carried the second of writing in a PEAK chunk).
TEST(AudioFile, TheSameSoundWrittenInAnotherSecondIsTheSameFile) {
    ScratchDir dir;
    const PcmBuffer in = testsig::ramp(2400, 2, 1.0f / 4096.0f);
    auto bytes = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    for (const char* ext : {".wav", ".flac"}) {
        SCOPED_TRACE(ext);
        const std::string a = dir.file(std::string("a") + ext), b = dir.file(std::string("b") + ext);
        ASSERT_TRUE(writeAudioFile(a, in).ok());
        // Let the clock's second turn over between the two writes.
        const std::time_t first = std::time(nullptr);
        while (std::time(nullptr) == first) usleep(20000);
        ASSERT_TRUE(writeAudioFile(b, in).ok());
        const std::string ba = bytes(a);
        EXPECT_GT(ba.size(), 100u);
        EXPECT_TRUE(ba == bytes(b)) << "the two files differ";
    }
}

// A sine resampled to 48 kHz must still be that sine: same frequency, amplitude, and no
// delay (compared against the ideal sine computed at the new rate).
TEST(AudioFile, ResampleKeepsASineExactToWithinMinus80dB) {
    struct Case { int fromRate; double hz; };
    for (const Case& c : {Case{44100, 1000.0}, Case{22050, 3000.0}, Case{96000, 440.0}, Case{32000, 7500.0}}) {
        SCOPED_TRACE(c.fromRate);
        PcmBuffer in = testsig::sine(c.hz, 0.5, c.fromRate, 2, 0.5f);
        auto out = resample(in, 48000);
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(out->sampleRate, 48000);
        EXPECT_EQ(out->channels, 2);
        EXPECT_EQ(out->frames(), size_t(std::llround(in.frames() * 48000.0 / c.fromRate)));
        PcmBuffer ideal = testsig::sine(c.hz, 0.5, 48000, 2, 0.5f);
        // Ignore the filter's edges, where the signal starts from and ends in silence.
        size_t edge = 2 * 2000;
        double err = maxAbsDiff(out->samples, ideal.samples, edge, out->samples.size() - edge);
        EXPECT_LT(err, 0.5 * 1e-4) << "max error " << err;
    }
}

TEST(AudioFile, DecodeResamplesToTheTargetRateAndStreamingMatchesWhole) {
    ScratchDir dir;
    std::string path = dir.file("s.flac");
    ASSERT_TRUE(writeAudioFile(path, testsig::sine(997, 1.3, 44100, 2, 0.7f)).ok());
    auto whole = decodeAudioFile(path, 48000);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->sampleRate, 48000);
    EXPECT_EQ(whole->frames(), size_t(std::llround(std::llround(1.3 * 44100) * 48000.0 / 44100)));

    std::vector<float> streamed;
    size_t chunks = 0;
    auto r = decodeAudioFileStreaming(path, 48000, [&](const PcmBuffer& c) {
        EXPECT_EQ(c.channels, 2);
        EXPECT_LE(c.frames(), 5000u);
        streamed.insert(streamed.end(), c.samples.begin(), c.samples.end());
        ++chunks;
        return true;
    }, 5000);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_GT(chunks, 10u);
    EXPECT_EQ(streamed, whole->samples);

    size_t early = 0;
    ASSERT_TRUE(decodeAudioFileStreaming(path, 48000, [&](const PcmBuffer&) { return ++early < 2; }, 5000).ok());
    EXPECT_EQ(early, 2u);

    auto native = decodeAudioFile(path, 0);
    ASSERT_TRUE(native.ok());
    EXPECT_EQ(native->sampleRate, 44100);
}

// Every kind of bad file gives an error that names the file and says what is wrong.
// The piecewise reader a streamed song plays through: from frame 0 and from any later
// frame it gives exactly the samples of the whole decode from there on, at every rate
// the resampler converts by a fixed ratio, for mono, stereo and more channels.
TEST(AudioFile, ReaderFromAnyFrameGivesTheWholeDecodesSamples) {
    ScratchDir dir;
    struct Case {
        const char* file;
        int rate;
        int channels;
    };
    const Case cases[] = {
        {"stereo-44k.flac", 44100, 2}, {"mono-48k.wav", 48000, 1}, {"six-32k.wav", 32000, 6}, {"stereo-22k.flac", 22050, 2},
        {"stereo-44k.ogg", 44100, 2},  {"stereo-48k.opus", 48000, 2}, {"stereo-44k.mp3", 44100, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        const std::string ext = std::filesystem::path(path).extension().string();
        if (ext == ".ogg" || ext == ".opus" || ext == ".mp3") {
            // Lossy files are made by their encoders, where installed.
            const std::string wav = path + ".wav";
            ASSERT_TRUE(writeAudioFile(wav, testsig::chirp(2.5, c.rate, c.channels)).ok());
            const std::string cmd = (ext == ".ogg"    ? "oggenc --quiet -o '" + path + "' '" + wav + "'"
                                     : ext == ".opus" ? "opusenc --quiet '" + wav + "' '" + path + "'"
                                                      : "sox '" + wav + "' '" + path + "'") +
                                    " >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) continue;
        } else {
            ASSERT_TRUE(writeAudioFile(path, testsig::chirp(2.5, c.rate, c.channels)).ok());
        }
        auto whole = decodeAudioFile(path, 48000);
        ASSERT_TRUE(whole.ok()) << whole.error().message();
        const int64_t total = int64_t(whole->frames());
        const size_t ch = size_t(c.channels);
        for (int64_t start : {int64_t(0), int64_t(1), int64_t(777), int64_t(160 * 147 + 3), total / 3, total - 5, total,
                              total + 500}) {
            SCOPED_TRACE(start);
            auto reader = AudioFileReader::open(path, 48000, start);
            ASSERT_TRUE(reader.ok()) << reader.error().message();
            EXPECT_EQ((*reader)->info().channels, c.channels);
            if (ext != ".opus") {
                EXPECT_EQ((*reader)->info().sampleRate, c.rate);
            }
            std::vector<float> got;
            int reads = 0;
            for (;; ++reads) {
                ASSERT_LT(reads, 1000) << "the reader never ends";
                auto more = (*reader)->read(got);
                ASSERT_TRUE(more.ok()) << more.error().message();
                if (!*more) break;
            }
            EXPECT_TRUE((*reader)->finished());
            EXPECT_EQ((*reader)->position(), std::max(total, start));
            const int64_t from = std::min(start, total);
            ASSERT_EQ(got.size(), size_t(total - from) * ch);
            auto first = std::mismatch(got.begin(), got.end(), whole->samples.begin() + long(size_t(from) * ch));
            EXPECT_TRUE(first.first == got.end())
                << "first difference at frame " << from + int64_t(size_t(first.first - got.begin()) / ch);
        }
    }
}

TEST(AudioFile, BadFilesNameTheFileAndTheReason) {
    ScratchDir dir;
    std::string good = dir.file("good.wav");
    ASSERT_TRUE(writeAudioFile(good, testsig::sine(440, 0.5)).ok());
    std::string goodFlac = dir.file("good.flac");
    ASSERT_TRUE(writeAudioFile(goodFlac, testsig::sine(440, 2.0)).ok());

    std::string empty = dir.file("empty.wav");
    writeBytes(empty, "");
    std::string garbage = dir.file("garbage.mp3");
    writeBytes(garbage, std::string(3000, '\x5a'));
    std::string text = dir.file("notes.ogg");
    writeBytes(text, "this is not audio at all\n");
    std::string cutWav = dir.file("cut.wav");
    std::filesystem::copy_file(good, cutWav);
    std::filesystem::resize_file(cutWav, std::filesystem::file_size(good) / 2);
    std::string cutFlac = dir.file("cut.flac");
    std::filesystem::copy_file(goodFlac, cutFlac);
    std::filesystem::resize_file(cutFlac, std::filesystem::file_size(goodFlac) / 2);
    // A FLAC header that promises 2^36 - 1 frames (reserving for that would not fit in
    // memory): the 36-bit total sits in the STREAMINFO block from byte 8 + 13, low nibble.
    std::string lying = dir.file("lying.flac");
    std::filesystem::copy_file(goodFlac, lying);
    {
        std::fstream f(lying, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(8 + 13);
        char b = 0;
        f.read(&b, 1);
        f.seekp(8 + 13);
        f.put(char(b | 0x0F));
        for (int i = 0; i < 4; ++i) f.put(char(0xFF));
    }
    std::string headerOnly = dir.file("header.wav");
    std::filesystem::copy_file(good, headerOnly);
    std::filesystem::resize_file(headerOnly, 20);

    struct Case { std::string path; const char* reason; };
    const Case cases[] = {
        {dir.file("missing.wav"), "no such file"},
        {dir.file(""), "folder"},
        {empty, "zero-length"},
        {garbage, "unsupported"},
        {text, "unsupported"},
        {cutWav, "truncated"},
        {cutFlac, "truncated"},
        {lying, "truncated"},
        {headerOnly, "header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = decodeAudioFile(c.path);
        ASSERT_FALSE(r.ok());
        std::string msg = r.error().message();
        EXPECT_EQ(r.error().where, c.path);
        EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
        EXPECT_FALSE(probeAudioFile(c.path).ok() && decodeAudioFileStreaming(c.path, 48000, [](const PcmBuffer&) { return true; }).ok());
    }
}

TEST(AudioFile, MemoryDecodeMatchesFileDecodeAndRejectsCutData) {
    ScratchDir dir;
    std::string path = dir.file("m.wav");
    ASSERT_TRUE(writeAudioFile(path, testsig::sine(300, 0.25, 44100, 1)).ok());
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto a = decodeAudioMemory(bytes.data(), bytes.size(), "m.wav");
    auto b = decodeAudioFile(path);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->samples, b->samples);
    auto cut = decodeAudioMemory(bytes.data(), bytes.size() - 100, "m.wav");
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().message().find("truncated"), std::string::npos);
    EXPECT_FALSE(decodeAudioMemory(bytes.data(), 0, "m.wav").ok());
}

// The resampler's filter: flat in the pass band, and what cannot be represented at the
// new rate is removed rather than folded back as a false tone.
TEST(AudioFile, ResamplerPassesHighTonesAndRemovesWhatWouldAlias) {
    struct Case {
        int fromRate;
        double hz;
        double minGain, maxGain; // peak of the output over the input's
    };
    const Case cases[] = {
        {44100, 19000.0, 0.99, 1.01}, // high treble kept
        {22050, 9500.0, 0.99, 1.01},
        {96000, 30000.0, 0.0, 1e-4},  // above 24 kHz: gone, not folded to 18 kHz
        {96000, 40000.0, 0.0, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromRate << " Hz, " << c.hz << " Hz tone");
        auto out = resample(testsig::sine(c.hz, 0.5, c.fromRate, 1, 0.5f), 48000);
        ASSERT_TRUE(out.ok());
        float peak = 0;
        for (size_t i = 2000; i + 2000 < out->samples.size(); ++i) peak = std::max(peak, std::abs(out->samples[i]));
        EXPECT_GE(peak / 0.5, c.minGain);
        EXPECT_LE(peak / 0.5, c.maxGain);
    }
}

// Full-scale input can come out above full scale (peaks between the samples), but never
// above the filter's worst case, which callers use as the bound of what decoding gives.
TEST(AudioFile, ResampledFullScaleNoiseStaysWithinTheFiltersWorstCase) {
    for (int fromRate : {8000, 22050, 44100, 96000}) {
        SCOPED_TRACE(fromRate);
        auto r = PolyphaseResampler::make(2, fromRate, 48000);
        ASSERT_TRUE(r);
        const float gain = r->worstCaseGain();
        EXPECT_GT(gain, 1.0f);
        EXPECT_LT(gain, 3.0f);
        // Signs at random, at full scale: the input least like music and most like the
        // worst case.
        std::vector<float> in(2 * 40000);
        uint32_t state = 12345;
        for (float& v : in) {
            state = state * 1664525u + 1013904223u;
            v = (state >> 31) ? 1.0f : -1.0f;
        }
        std::vector<float> out;
        r->process(in.data(), 40000, true, out);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 1.0f);
        EXPECT_LE(peak, gain * 1.0001f);
    }
}

// Ogg/Vorbis through the same decode (made by sox when it is installed; the lossy codec
// keeps the tone, its level and the length).
TEST(AudioFile, OggVorbisDecodesToTheToneAt48k) {
    ScratchDir dir;
    std::string path = dir.file("tone.ogg");
    std::string cmd = "sox -n -r 44100 -c 2 '" + path + "' synth 1.0 sine 1000 vol 0.5 2>/dev/null";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(path)) GTEST_SKIP() << "sox cannot write Ogg here";
    auto info = probeAudioFile(path);
    ASSERT_TRUE(info.ok()) << info.error().message();
    EXPECT_EQ(info->format, "ogg");
    auto pcm = decodeAudioFile(path);
    ASSERT_TRUE(pcm.ok()) << pcm.error().message();
    EXPECT_EQ(pcm->sampleRate, 48000);
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_NEAR(double(pcm->frames()), 48000.0, 48.0);
    float peak = 0;
    for (size_t i = 2 * 4800; i < pcm->samples.size() - 2 * 4800; ++i) peak = std::max(peak, std::abs(pcm->samples[i]));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}

// What the decoder hands on is finite and within full scale: NaN and infinities become
// 0, values past full scale are clamped, ordinary samples pass untouched, and the
// file gets one warning saying so, on the whole and on the streamed path alike.
TEST(AudioFile, NonFiniteAndHugeSamplesAreCleanedAtTheDecoderWithOneWarning) {
    ScratchDir dir;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    PcmBuffer in;
    in.channels = 1;
    in.sampleRate = 48000;
    for (int i = 0; i < 4800; ++i) in.samples.push_back(0.8f * std::sin(float(i) * 0.05f) - 0.1f);
    struct Bad {
        size_t at;
        float value, expected;
    };
    const Bad bad[] = {{10, nan, 0.0f}, {11, inf, 0.0f}, {12, -inf, 0.0f}, {500, 5e29f, 1.0f},
                       {501, -3.0f, -1.0f}, {502, 1.25f, 1.0f}, {4799, nan, 0.0f}};
    std::vector<float> expected = in.samples;
    for (const Bad& b : bad) {
        in.samples[b.at] = b.value;
        expected[b.at] = b.expected;
    }
    // Written by hand (the project's writer zeroes non-finite samples itself).
    const std::string path = dir.file("broken.wav");
    writeBytes(path, floatWav(in.samples, 48000));
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        LogCapture log;
        std::vector<float> got;
        if (streamed) {
            ASSERT_TRUE(decodeAudioFileStreaming(path, 0, [&](const PcmBuffer& c) {
                got.insert(got.end(), c.samples.begin(), c.samples.end());
                return true;
            }, 1000).ok());
        } else {
            auto r = decodeAudioFile(path, 0);
            ASSERT_TRUE(r.ok()) << r.error().message();
            got = r->samples;
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
        EXPECT_EQ(log.lines()[0].text, path + ": the audio holds 4 samples that are not numbers (set to 0) and 2 samples "
                                              "far beyond full scale (up to 5e+29; clamped to 1)");
    }
    // An ordinary file: no warning.
    LogCapture log;
    ASSERT_TRUE(writeAudioFile(dir.file("fine.wav"), testsig::sine(440, 0.1)).ok());
    ASSERT_TRUE(decodeAudioFile(dir.file("fine.wav")).ok());
    EXPECT_TRUE(log.lines().empty());
}

// A recording that cannot be written whole fails and leaves nothing that looks whole:
// onto the full device (through a link) every write after the buffer fills fails,
// finish() fails, and the link stays a link. A finished file never holds NaN.
TEST(AudioFile, AWriterOnAFullDeviceFailsAndWritesOnlyFiniteSamples) {
    ScratchDir dir;
    const std::string link = dir.file("heard.wav");
    std::filesystem::create_symlink("/dev/full", link);
    auto w = AudioFileWriter::open(link, 2, 48000);
    ASSERT_TRUE(w.ok()) << w.error().message();
    std::vector<float> block(2 * 4800, 0.25f);
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i) failed = !(*w)->write(block.data(), 4800).ok();
    EXPECT_TRUE(failed) << "writes onto a full device were reported as success";
    auto r = (*w)->finish();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), link + ": cannot write: No space left on device");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    const std::string path = dir.file("nan.wav");
    auto w2 = AudioFileWriter::open(path, 1, 48000);
    ASSERT_TRUE(w2.ok());
    const float samples[] = {0.5f, std::numeric_limits<float>::quiet_NaN(), -0.5f,
                             std::numeric_limits<float>::infinity()};
    ASSERT_TRUE((*w2)->write(samples, 4).ok());
    ASSERT_TRUE((*w2)->finish().ok());
    auto back = decodeAudioFile(path, 0);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->samples, (std::vector<float>{0.5f, 0.0f, -0.5f, 0.0f}));
}
