// The microphone: device missing, refused, lost and back (through a test capture
// backend), and a file standing in for it, analysed in the sampler's microphone mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "AudioWorld.h"
#include "audio/AudioSampler.h"
#include "host/audio/Microphone.h"
#include "host/core/Asset.h"

namespace {
// A capture backend the test steers: no device, a refusing one, or one that works until
// told it was lost. Frames are pushed by the test.
struct TestCapture {
    enum class Mode { None, Refuse, Work };
    static inline std::atomic<Mode> mode{Mode::None};
    static inline std::atomic<bool> lost{false};
    static inline CaptureDevice::CaptureFn fn = nullptr;
    static inline void* user = nullptr;
    static inline int opens = 0;

    struct Device : CaptureDevice {
        std::string name() const override { return "test microphone"; }
        Result<void> start(int, int, CaptureFn f, void* u) override {
            if (mode == Mode::Refuse) return makeError("test microphone", "permission refused");
            fn = f;
            user = u;
            ++opens;
            return {};
        }
        void stop() override { fn = nullptr; }
        bool failed() const override { return lost; }
    };
    static void install() {
        mode = Mode::None;
        lost = false;
        opens = 0;
        CaptureDevices::registerBackend("test", [](const std::string&) -> std::unique_ptr<CaptureDevice> {
            if (mode == Mode::None) return nullptr;
            return std::make_unique<Device>();
        });
    }
    static void push(float v, int frames) {
        std::vector<float> block(static_cast<size_t>(frames), v);
        if (fn) fn(user, block.data(), frames);
    }
};

struct MicWorld : audiotest::AudioWorld {
    Microphone* mic = nullptr;
    void install(std::unique_ptr<Microphone> m) {
        mic = m.get();
        engine.addSubsystem(std::move(m));
    }
    // Seconds of frames.
    void run(double seconds) { frames(static_cast<int>(std::lround(seconds * 60))); }
    // The file at `path` as the microphone, heard for `count` frames through a looping
    // source's output tap (800 samples a frame); empty if it cannot be opened.
    std::vector<float> hearFile(const std::string& path, int count) {
        auto m = Microphone::fromFile(path);
        if (!m.ok()) {
            ADD_FAILURE() << m.error().message();
            return {};
        }
        install(std::move(*m));
        AudioSource* src = source("Mic", mic->clip(), true);
        start();
        std::vector<float> heard;
        for (int f = 0; f < count; ++f) {
            frame();
            std::vector<float> tap(800);
            src->getOutputData(tap, 0);
            heard.insert(heard.end(), tap.begin(), tap.end());
        }
        return heard;
    }
};

std::string sineFile(float amplitude, double seconds) {
    PcmBuffer b;
    b.channels = 1;
    b.sampleRate = 48000;
    b.samples.resize(static_cast<size_t>(seconds * 48000));
    for (size_t i = 0; i < b.samples.size(); ++i)
        b.samples[i] = amplitude * std::sin(2 * 3.14159265f * 440 * static_cast<float>(i) / 48000.0f);
    auto path = (std::filesystem::temp_directory_path() / ("beatscape-mic-" + std::to_string(amplitude) + ".wav")).string();
    EXPECT_TRUE(writeAudioFile(path, b).ok());
    return path;
}
} // namespace

TEST(MicrophoneDevice, MissingRefusedLostAndBack) {
    TestCapture::install();
    MicWorld w;
    w.install(Microphone::fromDevice("test", ""));
    w.start();
    w.run(5); // no device: one warning however often it is tried
    EXPECT_EQ(w.log.count("microphone"), 1);
    EXPECT_FALSE(w.mic->live());

    TestCapture::mode = TestCapture::Mode::Refuse;
    w.run(5); // refused: still quiet after the first warning
    EXPECT_EQ(w.log.count(LogLevel::Warning), 1);

    TestCapture::mode = TestCapture::Mode::Work;
    w.run(Microphone::kRetrySeconds + 0.5);
    EXPECT_TRUE(w.mic->live());
    EXPECT_EQ(w.log.count("is back"), 1);

    TestCapture::lost = true;
    w.run(0.5);
    EXPECT_FALSE(w.mic->live());
    EXPECT_EQ(w.log.count("was lost"), 1);
    TestCapture::lost = false;
    w.run(Microphone::kRetrySeconds + 0.5);
    EXPECT_TRUE(w.mic->live());
    EXPECT_EQ(TestCapture::opens, 2);
}

TEST(MicrophoneDevice, CapturedFramesReachTheSourceTapButNotTheOutput) {
    TestCapture::install();
    TestCapture::mode = TestCapture::Mode::Work;
    MicWorld w;
    w.install(Microphone::fromDevice("test", ""));
    AudioSource* src = w.source("Mic", w.mic->clip(), true);
    auto heard = (std::filesystem::temp_directory_path() / "beatscape-mic-heard.wav").string();
    ASSERT_TRUE(w.audio->setAudioOut(heard).ok());
    w.start();
    for (int i = 0; i < 10; ++i) {
        TestCapture::push(0.5f, 800); // one frame's worth
        w.frame();
    }
    std::vector<float> tap(256);
    src->getOutputData(tap, 0);
    EXPECT_NEAR(tap.back(), 0.5f, 1e-5);
    EXPECT_TRUE(src->isPlaying()); // an endless clip keeps playing
    // Not monitored: nothing of it reaches what the listener hears.
    ASSERT_TRUE(w.audio->closeAudioOut().ok());
    auto out = decodeAudioFile(heard);
    ASSERT_TRUE(out.ok());
    float peak = 0;
    for (float v : out->samples) peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak, 0.0f);
}

TEST(MicrophoneFile, UndecodableFileIsOneError) {
    auto r = Microphone::fromFile("/nonexistent/mic.wav");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("/nonexistent/mic.wav"), std::string::npos);
}

// The file's first channel as decoded whole, again and again from the top: what the
// source playing the microphone taps, piece boundaries and the loop included.
TEST(MicrophoneFile, TheFeedIsTheFileDecodedPieceByPieceAndLooping) {
    testsig::ScratchDir dir;
    const std::string path = dir.file("mic.flac");
    ASSERT_TRUE(writeAudioFile(path, testsig::chirp(1.7, 44100, 2)).ok());
    auto whole = decodeAudioFile(path, 48000);
    ASSERT_TRUE(whole.ok());
    std::vector<float> left(whole->frames());
    for (size_t i = 0; i < left.size(); ++i) left[i] = whole->samples[2 * i];

    MicWorld w;
    const std::vector<float> heard = w.hearFile(path, 5 * 60); // three passes of the file
    ASSERT_FALSE(heard.empty());
    // The frames before the feed began read as silence; from there on, the file.
    auto at = std::search(heard.begin(), heard.end(), left.begin() + 1, left.begin() + 65);
    ASSERT_NE(at, heard.end());
    const size_t from = size_t(at - heard.begin()) - 1;
    ASSERT_LT(from, 2000u);
    ASSERT_GT(heard.size() - from, 2 * left.size());
    for (size_t i = from; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], left[(i - from) % left.size()]) << "sample " << i - from;
    EXPECT_EQ(w.log.count(LogLevel::Warning), 0);
}

// A file that breaks part way: one warning, and the feed starts over from the top at the
// break (what came before it plays on every pass).
TEST(MicrophoneFile, AFileThatBreaksPartWayStartsOverWithOneWarning) {
    testsig::ScratchDir dir;
    const std::string good = dir.file("good.flac"), cut = dir.file("cut.flac");
    ASSERT_TRUE(writeAudioFile(good, testsig::chirp(3.0, 48000, 1)).ok());
    std::filesystem::copy_file(good, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(good) / 2);
    auto whole = decodeAudioFile(good, 48000);
    ASSERT_TRUE(whole.ok());
    MicWorld w;
    const std::vector<float> heard = w.hearFile(cut, 6 * 60);
    ASSERT_FALSE(heard.empty());
    // The song's opening comes round again and again: more than twice in six seconds of
    // a file that breaks before its second half.
    const auto& first = whole->samples;
    int passes = 0;
    for (auto it = heard.begin(); (it = std::search(it, heard.end(), first.begin() + 1, first.begin() + 65)) != heard.end(); ++it)
        ++passes;
    EXPECT_GT(passes, 2);
    EXPECT_EQ(w.log.count(LogLevel::Warning), 1) << w.log.joined();
    EXPECT_TRUE(w.log.contains("cut.flac"));
}

TEST(MicrophoneFile, SamplerMicrophoneModeIgnoresVolumeGatesQuietInputAndReadsMuted) {
    struct Case {
        float amplitude;
        float volume;
        bool mute;
        bool usingMic;
        float wantRms; // sine RMS is amplitude / sqrt(2)
    };
    const float loud = 0.6f / std::sqrt(2.0f);
    const Case cases[] = {
        {0.6f, 0.25f, false, true, loud},          // not scaled by the source volume
        {0.6f, 0.25f, true, true, loud},           // a muted microphone is still analysed
        {0.1f, 1.0f, false, true, 0.0f},           // below micVolumeThreshold: gated to 0
        {0.6f, 0.25f, false, false, loud * 0.25f}, // without mic mode, volume applies
        {0.6f, 0.25f, true, false, 0.0f},          // and a muted source reads 0
    };
    for (const Case& c : cases) {
        auto mic = Microphone::fromFile(sineFile(c.amplitude, 2.0));
        ASSERT_TRUE(mic.ok()) << mic.error().message();
        MicWorld w;
        w.install(std::move(*mic));
        // The scene names the live clip by its content path, as --mic overrides do.
        auto clip = Assets::load<AudioClip>(Microphone::kClipPath);
        ASSERT_EQ(clip.get(), w.mic->clip().get());
        AudioSource* src = w.source("Mic", clip, true);
        src->volume = c.volume;
        src->mute = c.mute;
        AudioSampler* s = w.add<AudioSampler>("Sampler");
        s->audioSources.emplace_back(src);
        s->usingMic = c.usingMic;
        s->micVolumeThreshold = 0.1f;
        w.start();
        w.run(1.0);
        EXPECT_NEAR(s->GetRMS(0, false, false), c.wantRms, 0.02f)
            << "amplitude " << c.amplitude << " volume " << c.volume << " mute " << c.mute << " mic " << c.usingMic;
    }
}
