// Speed and memory of beatscape-analyze's work on synthesized songs.
//   offline_analyze/3min:  times faster than real time on one core (goal > 200x)
//   peak memory, 14 min:   peak resident set of a child process analysing it (goal < 60 MB)
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "host/audio/AudioFile.h"
#include "offline/Analyzer.h"
#include "offline/BeatTracker.h"
#include "offline/OnsetStrength.h"
#include "offline/SongSynth.h"

namespace fs = std::filesystem;
using namespace offline;

namespace {

// Writes (once per run) a synthesized song to the temp folder. Synthesis runs in a
// child process, so its buffers never count towards the memory measured here.
std::string songFile(double seconds) {
    const fs::path p = fs::temp_directory_path() / ("bs_bench_song_" + std::to_string(int(seconds)) + ".flac");
    if (fs::exists(p)) return p.string();
    const pid_t pid = fork();
    if (pid == 0) {
        SongSpec spec;
        spec.style = SongStyle::House;
        spec.bpm = 124;
        spec.seconds = seconds;
        const Song s = synthesizeSong(spec);
        PcmBuffer pcm;
        pcm.channels = 2;
        pcm.sampleRate = s.sampleRate;
        pcm.samples = s.samples;
        _exit(writeAudioFile(p.string(), pcm) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return p.string();
}

void BM_AnalyzeSong(benchmark::State& state) {
    const double seconds = double(state.range(0));
    const std::string song = songFile(seconds);
    const std::string out = (fs::temp_directory_path() / "bs_bench_rec.json").string();
    for (auto _ : state) {
        auto r = analyzeSong(song, state.range(1) ? out : std::string());
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
// {song seconds, write the recording}
BENCHMARK(BM_AnalyzeSong)->Args({180, 1})->Args({180, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrackBeats(benchmark::State& state) {
    SongSpec spec;
    spec.style = SongStyle::Breakbeat;
    spec.bpm = 132;
    spec.seconds = 180;
    const Song s = synthesizeSong(spec);
    std::vector<float> mono(s.frames());
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (s.samples[2 * i] + s.samples[2 * i + 1]);
    for (auto _ : state) benchmark::DoNotOptimize(trackBeats(std::span<const float>(mono), s.sampleRate));
    state.counters["x_realtime"] = benchmark::Counter(spec.seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrackBeats)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tracker alone (tempo, the Viterbi decode and the mends after it) on the onset
// envelopes of a song: {minutes}.
void BM_TrackBeatsOnEnvelopes(benchmark::State& state) {
    SongSpec spec;
    spec.style = SongStyle::Breakbeat;
    spec.bpm = 132;
    spec.seconds = 60.0 * double(state.range(0));
    const Song s = synthesizeSong(spec);
    std::vector<float> mono(s.frames());
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (s.samples[2 * i] + s.samples[2 * i + 1]);
    const OnsetEnvelopes e = onsetEnvelopes(mono, s.sampleRate);
    for (auto _ : state) benchmark::DoNotOptimize(trackBeats(e.strength, e.drums, e.change, e.frameRate));
    state.counters["x_realtime"] = benchmark::Counter(spec.seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrackBeatsOnEnvelopes)->Arg(3)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of analysing (and writing) a 14-minute song, measured in a fresh child.
void BM_PeakMemory14Min(benchmark::State& state) {
    const std::string song = songFile(14 * 60);
    const std::string out = (fs::temp_directory_path() / "bs_bench_rec14.json").string();
    double peakMb = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) _exit(analyzeSong(song, out) ? 0 : 1);
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("analysis failed");
        peakMb = std::max(peakMb, double(ru.ru_maxrss) / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
}
BENCHMARK(BM_PeakMemory14Min)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
