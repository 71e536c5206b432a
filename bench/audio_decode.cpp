// Decode + resample of a 3-minute 44.1 kHz stereo song to 48 kHz, from FLAC and from
// WAV (the song is synthesized and written once per run, outside the timing), and the
// same song as Ogg Opus (encoded by opusenc when it is installed) through our decoder
// and, for reference, through libsndfile; and what starting that song costs the main
// thread now that it streams (open, the first piece).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/audio/AudioClip.h"
#include "host/audio/AudioFile.h"
#include "host/audio/Mixer.h"

namespace {

// Writes the song on the first request for an extension and returns the remembered path
// afterwards. A failed write is only printed here and the path is kept, so decodeSong reports the
// failure when it tries to decode.
const std::string& songFile(const char* ext) {
    static std::map<std::string, std::string> files;
    auto& path = files[ext];
    if (path.empty()) {
        PcmBuffer b;
        b.channels = 2;
        b.sampleRate = 44100;
        size_t n = size_t(180 * 44100);
        b.samples.resize(n * 2);
        uint32_t noise = 12345;
        // The generator wraps modulo 2^32 from a fixed seed, so every run gets the same song. Its
        // top 24 bits divided by 2^24, less 0.5, give r in [-0.5, 0.5). The beat adds a louder
        // burst of that noise to the left channel for the first 50 ms of each half second.
        for (size_t i = 0; i < n; ++i) {
            noise = noise * 1664525u + 1013904223u;
            float r = float(noise >> 8) / float(1 << 24) - 0.5f;
            double t = double(i) / 44100.0;
            float beat = std::fmod(t, 0.5) < 0.05 ? 0.4f : 0.0f;
            b.samples[2 * i] = 0.3f * float(std::sin(2 * M_PI * 110 * t)) + 0.1f * r + beat * r;
            b.samples[2 * i + 1] = 0.3f * float(std::sin(2 * M_PI * 165 * t)) + 0.1f * r;
        }
        // The process id keeps benchmark runs going on at the same time from sharing a file.
        path = (std::filesystem::temp_directory_path() /
                ("bs_bench_song_" + std::to_string(::getpid()) + ext)).string();
        if (auto r = writeAudioFile(path, b); !r) std::fprintf(stderr, "%s\n", r.error().message().c_str());
        // Registered after the static map is built, so it runs before the map is destroyed.
        std::atexit([] {
            for (auto& [k, p] : files) std::remove(p.c_str());
        });
    }
    return path;
}

void decodeSong(benchmark::State& state, const char* ext) {
    const std::string& path = songFile(ext);
    for (auto _ : state) {
        auto pcm = decodeAudioFile(path, 48000);
        if (!pcm) {
            state.SkipWithError(pcm.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(pcm->samples.data());
    }
}

// The song as Ogg Opus at 128 kbit/s; "" when opusenc is missing.
const std::string& opusFile() {
    static const std::string path = [] {
        std::string out = songFile(".wav") + ".opus";
        const std::string cmd = "opusenc --quiet --bitrate 128 '" + songFile(".wav") + "' '" + out + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return std::string();
        std::atexit([] { std::remove(opusFile().c_str()); });
        return out;
    }();
    return path;
}

void decodeOpus(benchmark::State& state) {
    if (opusFile().empty()) {
        state.SkipWithError("opusenc is not installed");
        return;
    }
    for (auto _ : state) {
        auto pcm = decodeAudioFile(opusFile(), 48000);
        if (!pcm) {
            state.SkipWithError(pcm.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(pcm->samples.data());
    }
}

// The same file read through libsndfile's Ogg Opus decoder (what decodeAudioFile used
// before it decoded Opus itself).
void decodeOpusThroughSndfile(benchmark::State& state) {
    if (opusFile().empty()) {
        state.SkipWithError("opusenc is not installed");
        return;
    }
    std::vector<float> buf(16384 * 2);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(opusFile().c_str(), SFM_READ, &info);
        if (!f) {
            state.SkipWithError("libsndfile cannot open the Opus file");
            break;
        }
        sf_count_t total = 0, got = 0;
        while ((got = sf_readf_float(f, buf.data(), 16384)) > 0) total += got;
        sf_close(f);
        benchmark::DoNotOptimize(total);
    }
}

void decodeFlac(benchmark::State& s) { decodeSong(s, ".flac"); }
void decodeWav(benchmark::State& s) { decodeSong(s, ".wav"); }

void resampleOnly(benchmark::State& state) {
    // Decoded ahead of the loop, so only the resample call is timed.
    auto pcm = decodeAudioFile(songFile(".wav"), 0);
    for (auto _ : state) {
        auto out = resample(*pcm, 48000);
        benchmark::DoNotOptimize(out->samples.data());
    }
}

// Mixer::play of the song as the player loads it (a streamed clip), then stop: the
// main thread's share of starting a song, whatever its length.
void startSong(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("opusenc is not installed");
        return;
    }
    auto clip = AudioClip::load(path);
    if (!clip->streamed()) {
        state.SkipWithError("the song does not stream");
        return;
    }
    Mixer m;
    const int id = m.createSource();
    std::vector<float> out(2 * 256);
    for (auto _ : state) {
        m.play(id, clip);
        state.PauseTiming();
        m.stop(id);
        m.render(out.data(), 256);
        m.collect();
        state.ResumeTiming();
    }
}

void startFlacSong(benchmark::State& s) { startSong(s, songFile(".flac")); }
void startWavSong(benchmark::State& s) { startSong(s, songFile(".wav")); }
void startOpusSong(benchmark::State& s) { startSong(s, opusFile()); }

} // namespace

BENCHMARK(startFlacSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(startWavSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(startOpusSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeFlac)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(decodeWav)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(resampleOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(decodeOpus)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(decodeOpusThroughSndfile)->Unit(benchmark::kMillisecond)->Iterations(3);
