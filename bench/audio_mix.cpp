// Mixing 32 playing stereo sources at 48 kHz, taps included, in device-sized blocks.
// The "x_realtime" counter is seconds of audio mixed per second of one core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host/audio/AudioClip.h"
#include "host/audio/Mixer.h"

namespace {

// The right channel is a cosine 1% higher in pitch, so the two channels differ: a 220 Hz tone has
// 222.2 Hz on the right.
std::shared_ptr<AudioClip> toneClip(double hz, double seconds) {
    PcmBuffer b;
    b.channels = 2;
    b.sampleRate = 48000;
    size_t n = size_t(seconds * 48000);
    b.samples.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
        b.samples[2 * i] = 0.3f * float(std::sin(2 * M_PI * hz * double(i) / 48000));
        b.samples[2 * i + 1] = 0.3f * float(std::cos(2 * M_PI * hz * 1.01 * double(i) / 48000));
    }
    return AudioClip::fromPcm("tone", std::move(b));
}

void mixSources(benchmark::State& state) {
    const int sources = int(state.range(0));
    const int block = int(state.range(1));
    Mixer m;
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (int i = 0; i < 4; ++i) clips.push_back(toneClip(220.0 * (i + 1), 10.0));
    for (int i = 0; i < sources; ++i) {
        int id = m.createSource();
        m.setLoop(id, true);
        m.setGain(id, 0.5f);
        // Sources share four clips in turn, but each gets its own last argument: 0, 4801, 9602 and
        // so on up to 148,831 for the 32nd, still below a clip's 480,000 frames.
        m.play(id, clips[size_t(i) % clips.size()], int64_t(i) * 4801);
    }
    std::vector<float> out(size_t(block) * 2);
    // One block is rendered untimed, so first-call work stays out of the result.
    m.render(out.data(), block);
    int64_t frames = 0;
    for (auto _ : state) {
        m.render(out.data(), block);
        benchmark::DoNotOptimize(out.data());
        frames += block;
    }
    // kIsRate divides by the elapsed time: 1,000 blocks of 512 frames are 10.67 s of audio, so
    // mixing them in 0.1 s reports about 107.
    state.counters["x_realtime"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(mixSources)->Args({32, 512})->Args({32, 1024})->Args({32, 800})->Args({8, 1024})->Unit(benchmark::kMicrosecond);
