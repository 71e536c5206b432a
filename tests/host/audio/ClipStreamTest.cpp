// Songs played from their files: a streamed clip plays what the same song decoded whole
// plays (output taps, spectra, positions, the end) through seeks, loops, pauses, stops
// and one-shots; a file that breaks part way plays silence for the rest with one
// warning; the ring stays bounded, and a decoder that falls behind costs a moment of
// silence, not the song's timing.
#include "host/audio/ClipStream.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "AudioWorld.h"
#include "TestAudioDevice.h"
#include "host/audio/AudioClip.h"

using audiotest::AudioWorld;
using testsig::ScratchDir;

namespace {

constexpr double kSongSeconds = 7.0; // longer than kStreamSeconds and than the ring

// A song file of the chirp; ".opus" is encoded by opusenc ("" where it is not installed).
std::string songFile(const ScratchDir& dir, const std::string& name, int rate, int channels,
                     double seconds = kSongSeconds) {
    std::string path = dir.file(name);
    if (name.ends_with(".opus")) {
        const std::string wav = path + ".wav";
        EXPECT_TRUE(writeAudioFile(wav, testsig::chirp(seconds, rate, channels)).ok());
        const std::string cmd = "opusenc --quiet '" + wav + "' '" + path + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 ? path : "";
    }
    EXPECT_TRUE(writeAudioFile(path, testsig::chirp(seconds, rate, channels)).ok());
    return path;
}

// The same file decoded whole, as clips shorter than kStreamSeconds are.
std::shared_ptr<AudioClip> wholeClip(const std::string& path) {
    auto pcm = decodeAudioFile(path, 48000);
    EXPECT_TRUE(pcm.ok());
    return AudioClip::fromPcm("whole", pcm ? std::move(*pcm) : PcmBuffer{});
}

// What a frame of the world says about the source: the answers a sampler and the
// waveform displays get.
struct Seen {
    bool playing = false;
    int64_t position = 0;
    std::vector<float> left, right, spectrum;
    bool operator==(const Seen&) const = default;
};

struct Step {
    int frame; // acts before this frame
    std::function<void(AudioSource&)> act;
};

// Runs one scenario on a clip: the source starts stopped; each step acts before its
// frame; every frame is recorded after it ran.
// (A LogCapture alive around the call sees the world's log lines too.)
std::vector<Seen> run(const std::shared_ptr<AudioClip>& clip, const std::vector<Step>& steps, int frames) {
    AudioWorld w(60.0);
    auto* s = w.source("Music", clip);
    w.start();
    std::vector<Seen> seen;
    for (int f = 0; f < frames; ++f) {
        for (const Step& st : steps)
            if (st.frame == f) st.act(*s);
        w.frame();
        Seen x;
        x.playing = s->isPlaying();
        x.position = s->timeSamples();
        x.left.resize(1024);
        x.right.resize(1024);
        x.spectrum.resize(512);
        s->getOutputData(x.left, 0);
        s->getOutputData(x.right, 1);
        s->getSpectrumData(x.spectrum, 0);
        seen.push_back(std::move(x));
    }
    return seen;
}

// The first frame where the two runs differ, or -1.
int firstDifference(const std::vector<Seen>& a, const std::vector<Seen>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (!(a[i] == b[i])) return int(i);
    return a.size() == b.size() ? -1 : int(std::min(a.size(), b.size()));
}

int heardFrames(const std::vector<Seen>& seen) {
    int n = 0;
    for (const Seen& s : seen) n += std::any_of(s.left.begin(), s.left.end(), [](float v) { return v != 0.0f; });
    return n;
}

const int kSongFrames = int(kSongSeconds * 60);

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    int frames;
};

std::vector<Scenario> scenarios() {
    return {
        {"plays through to its end", {{0, [](AudioSource& s) { s.play(); }}}, kSongFrames + 30},
        {"one-shot, as the song shuffler plays songs",
         {{3, [](AudioSource& s) { s.playOneShot(s.clip); }}},
         kSongFrames + 30},
        {"seeks ahead, back, and while stopped",
         {{0, [](AudioSource& s) { s.play(); }},
          {40, [](AudioSource& s) { s.setTime(4.25f); }},
          {90, [](AudioSource& s) { s.setTime(0.3f); }},
          {150, [](AudioSource& s) { s.stop(); }},
          {160, [](AudioSource& s) { s.setTime(5.5f); }},
          {170, [](AudioSource& s) { s.play(); }}},
         300},
        {"loops across its end, then stops looping",
         {{0,
           [](AudioSource& s) {
               s.loop = true;
               s.setTime(6.2f);
               s.play();
           }},
          {kSongFrames, [](AudioSource& s) { s.loop = false; }}},
         2 * kSongFrames},
        {"pauses, resumes and restarts",
         {{0, [](AudioSource& s) { s.play(); }},
          {20, [](AudioSource& s) { s.pause(); }},
          {50, [](AudioSource& s) { s.unPause(); }},
          {80, [](AudioSource& s) { s.play(); }},
          {120, [](AudioSource& s) { s.playDelayed(0.1f); }}},
         200},
    };
}

} // namespace

TEST(ClipStream, ALongClipIsStreamedAndPlaysWhatTheWholeDecodePlays) {
    ScratchDir dir;
    struct Fixture {
        const char* file;
        int rate, channels;
        bool everyScenario;
    };
    // (Ogg Opus: a decoder that cannot seek, so a seek decodes from the top.)
    const Fixture fixtures[] = {{"stereo-44k.flac", 44100, 2, true},
                                {"mono-48k.wav", 48000, 1, false},
                                {"six-32k.wav", 32000, 6, false},
                                {"stereo.opus", 48000, 2, true}};
    for (const Fixture& fx : fixtures) {
        SCOPED_TRACE(fx.file);
        const std::string path = songFile(dir, fx.file, fx.rate, fx.channels);
        if (path.empty()) continue; // no encoder for it here
        auto streamed = AudioClip::load(path);
        ASSERT_TRUE(streamed->streamed());
        EXPECT_TRUE(streamed->data().empty()); // nothing decoded by loading
        auto whole = wholeClip(path);
        EXPECT_EQ(streamed->samples(), whole->samples());
        EXPECT_EQ(streamed->channels(), whole->channels());
        for (const Scenario& sc : scenarios()) {
            if (!fx.everyScenario && std::string(sc.name).rfind("plays through", 0) != 0 &&
                std::string(sc.name).rfind("loops", 0) != 0)
                continue;
            SCOPED_TRACE(sc.name);
            auto a = run(whole, sc.steps, sc.frames);
            auto b = run(streamed, sc.steps, sc.frames);
            EXPECT_GT(heardFrames(a), 60);
            EXPECT_EQ(firstDifference(a, b), -1);
        }
    }
}

TEST(ClipStream, TheSongEndsWhenItsLastFrameHasPlayed) {
    ScratchDir dir;
    auto clip = AudioClip::load(songFile(dir, "s.flac", 44100, 2));
    const int64_t length = clip->samples();
    auto seen = run(clip, {{0, [](AudioSource& s) { s.play(); }}}, kSongFrames + 10);
    // 800 frames per frame at 60 fps: playing while a frame still had song in it.
    const int lastPlaying = int((length - 1) / 800);
    for (int f = 0; f < int(seen.size()); ++f) {
        ASSERT_EQ(seen[size_t(f)].playing, f < lastPlaying) << "frame " << f;
        if (f < lastPlaying) {
            ASSERT_EQ(seen[size_t(f)].position, int64_t(f + 1) * 800) << "frame " << f;
        }
    }
    EXPECT_EQ(clip->samples(), length);
}

TEST(ClipStream, ADecodeErrorPartWayPlaysTheRestAsSilenceWithOneWarning) {
    ScratchDir dir;
    const std::string good = songFile(dir, "good.flac", 44100, 2);
    const std::string cut = dir.file("cut.flac");
    std::filesystem::copy_file(good, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(good) / 2);

    auto clip = AudioClip::load(cut);
    ASSERT_TRUE(clip->streamed());
    const int64_t nominal = clip->samples();
    const auto reference = run(wholeClip(good), {{0, [](AudioSource& s) { s.play(); }}}, kSongFrames + 10);
    LogCapture log;
    const auto seen = run(clip, {{0, [](AudioSource& s) { s.play(); }}}, kSongFrames + 10);

    // Until the cut, the song as it is; a little after it, silence; the clock runs on to
    // the length the header gave, and the song ends there.
    int sameUntil = 0;
    while (sameUntil < int(seen.size()) && seen[size_t(sameUntil)] == reference[size_t(sameUntil)]) ++sameUntil;
    EXPECT_GT(sameUntil, 60);
    EXPECT_LT(sameUntil, kSongFrames * 3 / 4);
    for (int f = sameUntil + 5; f < int((nominal - 1) / 800); ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(seen[size_t(f)].playing);
        ASSERT_EQ(seen[size_t(f)].position, int64_t(f + 1) * 800);
        ASSERT_TRUE(std::all_of(seen[size_t(f)].left.begin(), seen[size_t(f)].left.end(), [](float v) { return v == 0; }));
    }
    EXPECT_FALSE(seen.back().playing);
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_TRUE(log.contains("cut.flac"));
    EXPECT_TRUE(log.contains("silence"));
}

TEST(ClipStream, AFileGoneBeforeItPlaysIsOneErrorAndSilence) {
    ScratchDir dir;
    const std::string path = songFile(dir, "gone.flac", 48000, 2);
    auto clip = AudioClip::load(path);
    ASSERT_TRUE(clip->streamed());
    std::filesystem::remove(path);
    LogCapture log;
    auto seen = run(clip, {{0, [](AudioSource& s) { s.play(); }}, {5, [](AudioSource& s) { s.play(); }}}, 20);
    EXPECT_EQ(heardFrames(seen), 0);
    EXPECT_FALSE(seen.back().playing);
    EXPECT_TRUE(clip->empty());
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains("gone.flac"));
}

// Opening decodes the first piece only; the worker fills the ring to its size and no
// further, however long the song.
TEST(ClipStream, OpeningDecodesOnePieceAndTheWorkerFillsTheRingNoFurther) {
    ScratchDir dir;
    auto clip = AudioClip::load(songFile(dir, "long.flac", 44100, 2, 12.0));
    auto s = ClipStream::open(*clip, 0);
    ASSERT_TRUE(s.ok()) << s.error().message();
    const int64_t first = (*s)->buffered();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 20000); // one block of the file: 16384 frames at 44.1 kHz
    ClipStreamWorker worker;
    worker.add(*s);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((*s)->buffered() < ClipStream::kRingFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ((*s)->buffered(), ClipStream::kRingFrames);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ((*s)->buffered(), ClipStream::kRingFrames);
    worker.remove(s->get());
}

// When the decoder is late the voice plays silence for the missing part and then goes
// on with the frames that belong to that moment: the song keeps its time.
TEST(ClipStream, ALateDecoderCostsSilenceNotTime) {
    ScratchDir dir;
    const std::string path = songFile(dir, "s.flac", 44100, 2);
    auto clip = AudioClip::load(path);
    auto whole = decodeAudioFile(path, 48000);
    ASSERT_TRUE(whole.ok());
    auto opened = ClipStream::open(*clip, 0);
    ASSERT_TRUE(opened.ok());
    ClipStream& s = **opened;
    const int64_t first = s.buffered();
    std::vector<float> buf(2 * 1024);
    int64_t played = 0;
    // Play past what the first piece holds, with nobody decoding.
    while (played < first + 3000) {
        auto p = s.play(buf.data(), 1024, false);
        ASSERT_FALSE(p.ended);
        EXPECT_EQ(p.frames, int(std::clamp<int64_t>(first - played, 0, 1024)));
        played += 1024;
        EXPECT_EQ(s.position(), played);
    }
    s.ensure(ClipStream::kRingFrames);
    auto p = s.play(buf.data(), 1024, false);
    ASSERT_EQ(p.frames, 1024);
    EXPECT_EQ(s.position(), played + 1024);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), whole->samples.begin() + long(played * 2)));
    auto warnings = s.takeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("fell behind"), std::string::npos);
    EXPECT_TRUE(s.takeWarnings().empty());
}

// With a device the decoder worker feeds the rings while the device's thread mixes: the
// song plays through (exactly as decoded whole, unless the decoder was reported late)
// and its stream is let go once it ends.
TEST(ClipStream, ADevicesThreadPlaysTheSongTheWorkerDecodes) {
    ScratchDir dir;
    const std::string path = songFile(dir, "s.flac", 44100, 2);
    auto clip = AudioClip::load(path);
    auto whole = decodeAudioFile(path, 48000);
    ASSERT_TRUE(whole.ok());
    AudioWorld w;
    TestAudioDevice::Shared dev;
    ASSERT_TRUE(w.audio->useDevice(std::make_unique<TestAudioDevice>(dev)));
    auto* s = w.source("Music", clip, true);
    w.start();
    std::vector<float> heard;
    std::atomic<bool> done{false};
    std::thread device([&] {
        // About ten times faster than it would be heard.
        while (!done) {
            auto block = TestAudioDevice::pull(dev, 1024);
            heard.insert(heard.end(), block.begin(), block.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s->isPlaying() && std::chrono::steady_clock::now() < deadline) {
        w.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    device.join();
    w.frames(2);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(w.audio->engine().mixer().openStreams(), 0u);
    ASSERT_GE(heard.size(), whole->samples.size());
    if (w.log.count("fell behind") == 0) {
        // The voice started with the first block the device pulled after the play.
        auto at = std::search(heard.begin(), heard.end(), whole->samples.begin(), whole->samples.begin() + 64);
        ASSERT_NE(at, heard.end());
        ASSERT_GE(size_t(heard.end() - at), whole->samples.size());
        EXPECT_TRUE(std::equal(whole->samples.begin(), whole->samples.end(), at));
    }
}
