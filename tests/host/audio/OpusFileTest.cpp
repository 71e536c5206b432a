// Ogg Opus files through the audio file functions (encoded by opusenc when it is
// installed): the samples, their length and timing, and what damaged files keep.
#include "host/audio/AudioFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSignals.h"
#include "host/core/Log.h"

using testsig::ScratchDir;

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Stereo at 44.1 kHz (Opus resamples it to 48 kHz): a 440 Hz tone on the left, a
// quieter 1 kHz tone on the right, both starting after 0.2 s of silence so a shifted
// decode shows as a lag.
PcmBuffer twoTones(double seconds) {
    PcmBuffer p;
    p.channels = 2;
    p.sampleRate = 44100;
    const size_t n = size_t(seconds * p.sampleRate);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / p.sampleRate;
        const bool on = t >= 0.2;
        p.samples.push_back(on ? float(0.5 * std::sin(2 * M_PI * 440 * t)) : 0.0f);
        p.samples.push_back(on ? float(0.25 * std::sin(2 * M_PI * 1000 * t)) : 0.0f);
    }
    return p;
}

// Encodes `pcm` with opusenc; "" when opusenc is not installed.
std::string encodeOpus(ScratchDir& dir, const PcmBuffer& pcm, const std::string& name) {
    const std::string wav = dir.file(name + ".wav");
    std::string opus = dir.file(name + ".opus");
    if (!writeAudioFile(wav, pcm).ok()) return "";
    const std::string cmd = "opusenc --quiet --bitrate 128 '" + wav + "' '" + opus + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(opus)) return "";
    return opus;
}

std::vector<float> channel(const PcmBuffer& p, int c) {
    std::vector<float> out(p.frames());
    for (size_t i = 0; i < out.size(); ++i) out[i] = p.samples[i * size_t(p.channels) + size_t(c)];
    return out;
}

double dot(const std::vector<float>& a, const std::vector<float>& b, long lag) {
    double s = 0;
    for (long i = 0; i < long(a.size()); ++i)
        if (i + lag >= 0 && i + lag < long(b.size())) s += double(a[size_t(i)]) * b[size_t(i + lag)];
    return s;
}

// The lag (in samples, -range..range) at which `got` best matches `ref`.
long bestLag(const std::vector<float>& ref, const std::vector<float>& got, long range) {
    long best = 0;
    double top = -1e300;
    for (long l = -range; l <= range; ++l)
        if (double d = dot(ref, got, l); d > top) top = d, best = l;
    return best;
}

double rms(const std::vector<float>& v) { return std::sqrt(dot(v, v, 0) / double(std::max<size_t>(1, v.size()))); }

// The Ogg pages of a file: where each starts, its header length and its body length.
struct Page {
    size_t at, header, body;
};
std::vector<Page> pages(const std::string& b) {
    std::vector<Page> out;
    for (size_t at = 0; at + 27 <= b.size() && b.compare(at, 4, "OggS") == 0;) {
        const size_t segs = static_cast<unsigned char>(b[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segs; ++i) body += static_cast<unsigned char>(b[at + 27 + i]);
        out.push_back({at, 27 + segs, body});
        at += 27 + segs + body;
    }
    return out;
}

// Puts a page's checksum right again after its bytes were changed (Ogg's CRC-32:
// polynomial 0x04c11db7, no reflection, computed with the checksum field zeroed).
void fixChecksum(std::string& b, const Page& p) {
    for (int i = 0; i < 4; ++i) b[p.at + 22 + size_t(i)] = 0;
    uint32_t crc = 0;
    for (size_t i = p.at; i < p.at + p.header + p.body; ++i) {
        crc ^= uint32_t(static_cast<unsigned char>(b[i])) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) b[p.at + 22 + size_t(i)] = char((crc >> (8 * i)) & 0xFF);
}

} // namespace

TEST(OpusFile, DecodesBothChannelsInOrderOnTimeAtTheEncodedLength) {
    ScratchDir dir;
    const PcmBuffer src = twoTones(1.5);
    const std::string path = encodeOpus(dir, src, "tones");
    if (path.empty()) GTEST_SKIP() << "opusenc is not installed";
    auto info = probeAudioFile(path);
    ASSERT_TRUE(info.ok()) << info.error().message();
    EXPECT_EQ(info->format, "opus");
    EXPECT_EQ(info->sampleRate, 48000);
    EXPECT_EQ(info->channels, 2);
    // The last page's granule position less the pre-skip: the source's length at 48 kHz.
    const int64_t frames48 = int64_t(std::llround(double(src.frames()) * 48000 / 44100));
    EXPECT_EQ(info->frames, frames48);

    auto pcm = decodeAudioFile(path, 48000);
    ASSERT_TRUE(pcm.ok()) << pcm.error().message();
    EXPECT_EQ(int64_t(pcm->frames()), frames48);
    auto ref = resample(src, 48000);
    ASSERT_TRUE(ref.ok());
    const std::vector<float> left = channel(*pcm, 0), right = channel(*pcm, 1);
    const std::vector<float> refLeft = channel(*ref, 0), refRight = channel(*ref, 1);
    // On time (the pre-skip removed, nothing more): the tone's start lines up.
    EXPECT_LE(std::abs(bestLag(refLeft, left, 600)), 2);
    EXPECT_LE(std::abs(bestLag(refRight, right, 600)), 2);
    // Each channel holds its own tone at its own level.
    EXPECT_GT(dot(refLeft, left, 0) / (rms(refLeft) * rms(left) * double(left.size())), 0.95);
    EXPECT_LT(std::abs(dot(refLeft, right, 0)) / (rms(refLeft) * rms(right) * double(left.size())), 0.1);
    EXPECT_NEAR(rms(left) / rms(refLeft), 1.0, 0.05);
    EXPECT_NEAR(rms(right) / rms(refRight), 1.0, 0.05);

    // Resampled on request like any file, and the same through memory and streaming.
    auto at44 = decodeAudioFile(path, 44100);
    ASSERT_TRUE(at44.ok());
    EXPECT_EQ(int64_t(at44->frames()), int64_t(src.frames()));
    const std::string bytes = readBytes(path);
    auto mem = decodeAudioMemory(bytes.data(), bytes.size(), "tones.opus", 48000);
    ASSERT_TRUE(mem.ok()) << mem.error().message();
    EXPECT_EQ(mem->samples, pcm->samples);
    std::vector<float> streamed;
    ASSERT_TRUE(decodeAudioFileStreaming(path, 48000, [&](const PcmBuffer& c) {
        streamed.insert(streamed.end(), c.samples.begin(), c.samples.end());
        return true;
    }, 1000).ok());
    EXPECT_EQ(streamed, pcm->samples);
}

// The header's output gain is applied: +6.02 dB (1541/256) doubles every sample.
TEST(OpusFile, TheHeadersOutputGainIsApplied) {
    ScratchDir dir;
    const std::string path = encodeOpus(dir, twoTones(0.6), "gain");
    if (path.empty()) GTEST_SKIP() << "opusenc is not installed";
    std::string bytes = readBytes(path);
    const std::vector<Page> ps = pages(bytes);
    ASSERT_GE(ps.size(), 3u);
    const size_t head = ps[0].at + ps[0].header;
    ASSERT_EQ(bytes.compare(head, 8, "OpusHead"), 0);
    bytes[head + 16] = char(1541 & 0xFF);
    bytes[head + 17] = char(1541 >> 8);
    fixChecksum(bytes, ps[0]);
    auto plain = decodeAudioFile(path);
    auto louder = decodeAudioMemory(bytes.data(), bytes.size(), "gain.opus");
    ASSERT_TRUE(plain.ok() && louder.ok()) << (louder.ok() ? "" : louder.error().message());
    ASSERT_EQ(plain->samples.size(), louder->samples.size());
    EXPECT_NEAR(rms(louder->samples) / rms(plain->samples), 2.0, 0.01);
}

// A cut or damaged file keeps what is good; one that holds no audio says so.
TEST(OpusFile, CutAndDamagedFilesKeepWhatIsGoodAndEmptyOnesSaySo) {
    ScratchDir dir;
    const std::string path = encodeOpus(dir, twoTones(2.0), "whole");
    if (path.empty()) GTEST_SKIP() << "opusenc is not installed";
    const std::string bytes = readBytes(path);
    const std::vector<Page> ps = pages(bytes);
    ASSERT_GE(ps.size(), 4u);
    auto whole = decodeAudioFile(path);
    ASSERT_TRUE(whole.ok());

    {
        SCOPED_TRACE("cut in half");
        const std::string cut = bytes.substr(0, bytes.size() / 2);
        auto r = decodeAudioMemory(cut.data(), cut.size(), "cut.opus");
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_GT(r->frames(), whole->frames() * 4 / 10);
        EXPECT_LT(r->frames(), whole->frames() * 6 / 10);
        const std::vector<float> head(whole->samples.begin(), whole->samples.begin() + long(r->samples.size()));
        EXPECT_EQ(r->samples, head);
    }
    {
        SCOPED_TRACE("a damaged packet");
        // The first audio packet of the third page made invalid (a code-3 packet that
        // claims 63 frames), with the page's checksum put right so only the codec sees it.
        std::string bad = bytes;
        const Page& p = ps[3];
        const size_t first = p.at + p.header;
        bad[first] = char(0xFF);
        bad[first + 1] = char(0xFF);
        fixChecksum(bad, p);
        LogCapture log;
        auto r = decodeAudioMemory(bad.data(), bad.size(), "damaged.opus");
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(r->frames(), whole->frames());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].text, "damaged.opus: 1 damaged Opus packets (filled in by the decoder)");
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string badVersion = bytes;
    badVersion[ps[0].at + ps[0].header + 8] = char(0x20);
    fixChecksum(badVersion, ps[0]);
    const Case cases[] = {
        {"headers only", bytes.substr(0, ps[2].at), "no audio frames"},
        {"an unknown header version", badVersion, "unsupported Opus header version 32"},
        {"the first page cut", bytes.substr(0, 40), "no header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.file("bad.opus");
        writeBytes(file, c.bytes);
        auto r = decodeAudioFile(file);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().where, file);
        EXPECT_NE(r.error().message().find(c.reason), std::string::npos) << r.error().message();
        EXPECT_FALSE(probeAudioFile(file).ok());
        auto m = decodeAudioMemory(c.bytes.data(), c.bytes.size(), "bad.opus");
        ASSERT_FALSE(m.ok());
        EXPECT_NE(m.error().message().find(c.reason), std::string::npos) << m.error().message();
    }
}
