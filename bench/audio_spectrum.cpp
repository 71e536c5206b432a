// The spectrum tap at 1024 bins against the same work done with FFTW's best plan
// (FFTW_PATIENT, made once): the tap must stay within 1.5x of it while planning with
// FFTW_ESTIMATE for repeatable floats.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "host/audio/Spectrum.h"

namespace {

std::vector<float> signal(size_t n) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = 0.5f * float(std::sin(0.031 * double(i))) + 0.25f * float(std::sin(0.77 * double(i)));
    return s;
}

void spectrumTap(benchmark::State& state) {
    const size_t bins = size_t(state.range(0));
    auto in = signal(2 * bins);
    std::vector<float> out(bins);
    computeSpectrum(in, out); // plan made outside the timing
    for (auto _ : state) {
        computeSpectrum(in, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// Window, best-plan real FFT, magnitudes: the same result by the fastest route FFTW has.
void fftwBestPlan(benchmark::State& state) {
    const size_t bins = size_t(state.range(0));
    const int n2 = int(2 * bins);
    auto in = signal(size_t(n2));
    auto window = spectrumWindow(bins);
    float scale = 0;
    for (float w : window) scale += w;
    scale = 2.0f / scale;
    float* buf = fftwf_alloc_real(size_t(n2));
    fftwf_complex* spec = fftwf_alloc_complex(size_t(n2 / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n2, buf, spec, FFTW_PATIENT);
    std::vector<float> out(bins);
    for (auto _ : state) {
        for (int i = 0; i < n2; ++i) buf[i] = in[size_t(i)] * window[size_t(i)];
        fftwf_execute(plan);
        for (size_t k = 0; k < bins; ++k)
            out[k] = std::sqrt(spec[k][0] * spec[k][0] + spec[k][1] * spec[k][1]) * scale;
        benchmark::DoNotOptimize(out.data());
    }
    fftwf_destroy_plan(plan);
    fftwf_free(buf);
    fftwf_free(spec);
}

} // namespace

BENCHMARK(spectrumTap)->Arg(1024)->Arg(256)->Arg(8192)->Unit(benchmark::kNanosecond);
BENCHMARK(fftwBestPlan)->Arg(1024)->Arg(256)->Arg(8192)->Unit(benchmark::kNanosecond);
