// A small world for the audio-analysis tests: the engine on the headless clock with the
// audio subsystem on the virtual sink, a sampler with its sources built in a few lines,
// and (optionally) fixed taps so that query results can be checked against values
// worked out by hand.
//
//   SamplerWorld w;
//   auto* s = w.sampler(2);            // a sampler with two sources, not playing
//   w.taps.spectrum[w.src(0)] = {...}; // what source 0's spectrum tap reads
//   w.start();                         // onCreate, onEnable, then one frame (fMax set)
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioData.h"
#include "audio/AudioSampler.h"
#include "host/ui/Overlay.h"
#include "tests/host/audio/AudioWorld.h"

namespace samplertest {

// Fixed tap contents per source. Output taps hand out the most recent samples: the end
// of the stored block (zeros in front when more are asked for than stored).
struct FixedTaps : AudioTaps {
    std::map<const AudioSource*, std::vector<float>> spectrumOf, outputOf;
    int spectrumReads = 0, outputReads = 0;
    void spectrum(const AudioSource& s, std::span<float> out) override {
        ++spectrumReads;
        std::fill(out.begin(), out.end(), 0.0f);
        auto it = spectrumOf.find(&s);
        if (it == spectrumOf.end()) return;
        for (size_t i = 0; i < out.size() && i < it->second.size(); ++i) out[i] = it->second[i];
    }
    void output(const AudioSource& s, std::span<float> out) override {
        ++outputReads;
        std::fill(out.begin(), out.end(), 0.0f);
        auto it = outputOf.find(&s);
        if (it == outputOf.end()) return;
        const auto& v = it->second;
        const size_t n = std::min(out.size(), v.size());
        for (size_t i = 0; i < n; ++i) out[out.size() - n + i] = v[v.size() - n + i];
    }
};

// A text asset holding `text`, as the asset loader would hand it out.
inline std::shared_ptr<TextAsset> textAsset(std::string text, std::string path) {
    auto t = std::make_shared<TextAsset>();
    t->text = std::move(text);
    t->path = std::move(path);
    t->ok = true;
    return t;
}

inline std::shared_ptr<TextAsset> recordingAsset(const AudioData& d, std::string path = "rec.json") {
    return textAsset(writeAudioData(d), std::move(path));
}

class SamplerWorld : public audiotest::AudioWorld {
public:
    explicit SamplerWorld(double fps = 60.0, bool fixedTaps = true) : AudioWorld(fps) {
        AudioSampler::instance = nullptr;
        AudioSampler::AudioUpdate.clear();
        AudioSampler::OnStop.clear();
        if (fixedTaps) AudioSampler::setTaps(&taps);
        Overlay::frame().clear(); // a new engine counts frames from 0 again
    }
    ~SamplerWorld() { AudioSampler::setTaps(nullptr); }

    // A sampler object with `n` sources (children of it, silent clips of `seconds`),
    // not playing on creation unless asked.
    AudioSampler* sampler(int n, bool playOnAwake = false, double seconds = 10.0) {
        SceneObject* o = object("Sampler");
        for (int i = 0; i < n; ++i) {
            auto* s = object("Source" + std::to_string(i), o)->addComponent<AudioSource>();
            s->clip = audiotest::clipOf(audiotest::constant(0.0f, seconds), "silence");
            s->playOnCreate = false;
            sources.push_back(s);
        }
        AudioSampler* a = o->addComponent<AudioSampler>();
        for (auto* s : sources) a->audioSources.emplace_back(s);
        a->playOnAwake = playOnAwake;
        return a;
    }
    AudioSource* src(int i) { return sources.at(static_cast<size_t>(i)); }

    // Scene live, and one frame so first-frame hooks (fMax) have run.
    void start() {
        TestWorld::start();
        frame();
    }

    FixedTaps taps;
    std::vector<AudioSource*> sources;
};

// 0, 1, 2, ...: spectrum bin i reads i + offset.
inline std::vector<float> ramp(size_t n, float offset = 0.0f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(i) + offset;
    return v;
}

} // namespace samplertest
