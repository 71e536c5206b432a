// FFTW behind the spectrum function. Plans are made once per size with FFTW_ESTIMATE
// (no timing runs, so every process picks the same plan and computes the same floats)
// under one lock, because FFTW's planner is not thread-safe; executing a plan on other
// arrays is, so each thread brings its own aligned buffers.
#include "host/audio/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "host/core/Log.h"

namespace {

constexpr int kMinLog2 = 6;  // 64 bins
constexpr int kMaxLog2 = 13; // 8192 bins
constexpr int kSizes = kMaxLog2 - kMinLog2 + 1;

int log2Exact(size_t n) {
    if (n == 0 || (n & (n - 1)) != 0) return -1;
    int l = 0;
    while ((size_t(1) << l) < n) ++l;
    return l;
}

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};

// Everything about one size that never changes once made.
struct SizePlan {
    int n2 = 0;        // FFT length (2N)
    fftwf_plan plan{}; // r2c, out-of-place
    std::unique_ptr<float[], FftwFree> window;
    float scale = 0;   // 2 / sum(w)
};

std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}
std::array<std::atomic<SizePlan*>, kSizes> g_plans{};

const SizePlan& planFor(int log2Bins) {
    auto& slot = g_plans[size_t(log2Bins - kMinLog2)];
    if (SizePlan* p = slot.load(std::memory_order_acquire)) return *p;
    std::lock_guard lock(plannerMutex());
    if (SizePlan* p = slot.load(std::memory_order_acquire)) return *p;
    auto* sp = new SizePlan; // lives for the process, like FFTW's own planner state
    sp->n2 = 2 << log2Bins;
    const int n2 = sp->n2;
    sp->window.reset(fftwf_alloc_real(size_t(n2)));
    // Four-term Blackman-Harris, symmetric; accumulated in double so the sum is exact
    // to float precision whatever the size.
    double sum = 0;
    for (int i = 0; i < n2; ++i) {
        double x = 2.0 * M_PI * double(i) / double(n2 - 1);
        double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        sp->window[size_t(i)] = float(w);
        sum += double(float(w));
    }
    sp->scale = float(2.0 / sum);
    // Planning with ESTIMATE does not touch the arrays, but they must have the alignment
    // the per-thread buffers will have (fftwf_malloc'd), so the same codelets run.
    std::unique_ptr<float[], FftwFree> in(fftwf_alloc_real(size_t(n2)));
    std::unique_ptr<fftwf_complex[], FftwFree> out(fftwf_alloc_complex(size_t(n2 / 2 + 1)));
    sp->plan = fftwf_plan_dft_r2c_1d(n2, in.get(), out.get(), FFTW_ESTIMATE);
    slot.store(sp, std::memory_order_release);
    return *sp;
}

// Per-thread work arrays, grown to the largest size used on that thread.
struct Scratch {
    std::unique_ptr<float[], FftwFree> in;
    std::unique_ptr<fftwf_complex[], FftwFree> out;
    int capacity = 0;
    void ensure(int n2) {
        if (capacity >= n2) return;
        in.reset(fftwf_alloc_real(size_t(n2)));
        out.reset(fftwf_alloc_complex(size_t(n2 / 2 + 1)));
        capacity = n2;
    }
};
thread_local Scratch t_scratch;

// Plain transforms of n = 2^l real values, l = 2 .. kMaxLog2 + 1, planned on first use.
constexpr int kPlainMinLog2 = 2, kPlainMaxLog2 = kMaxLog2 + 1;
std::array<std::atomic<fftwf_plan>, kPlainMaxLog2 + 1> g_plainPlans{};

fftwf_plan plainPlanFor(int log2n) {
    auto& slot = g_plainPlans[size_t(log2n)];
    if (fftwf_plan p = slot.load(std::memory_order_acquire)) return p;
    std::lock_guard lock(plannerMutex());
    if (fftwf_plan p = slot.load(std::memory_order_acquire)) return p;
    const int n = 1 << log2n;
    std::unique_ptr<float[], FftwFree> in(fftwf_alloc_real(size_t(n)));
    std::unique_ptr<fftwf_complex[], FftwFree> out(fftwf_alloc_complex(size_t(n / 2 + 1)));
    fftwf_plan p = fftwf_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_ESTIMATE);
    slot.store(p, std::memory_order_release);
    return p;
}

void logBadSizeOnce(size_t bins) {
    static std::mutex m;
    static std::array<bool, 64> seenLog{};
    static bool seenOther = false;
    std::lock_guard lock(m);
    int l = log2Exact(bins);
    bool& seen = (l >= 0 && l < 64) ? seenLog[size_t(l)] : seenOther;
    if (seen) return;
    seen = true;
    Log::error("spectrum size " + std::to_string(bins) + " is not a power of two from " +
               std::to_string(kSpectrumMinBins) + " to " + std::to_string(kSpectrumMaxBins) +
               ": the spectrum reads as zeros");
}

} // namespace

bool isValidSpectrumSize(size_t bins) {
    int l = log2Exact(bins);
    return l >= kMinLog2 && l <= kMaxLog2;
}

std::span<const float> spectrumWindow(size_t bins) {
    if (!isValidSpectrumSize(bins)) return {};
    const SizePlan& p = planFor(log2Exact(bins));
    return {p.window.get(), size_t(p.n2)};
}

void computeSpectrum(std::span<const float> samples2N, std::span<float> outN) {
    const size_t n = outN.size();
    if (!isValidSpectrumSize(n)) {
        for (float& v : outN) v = 0.0f;
        if (n != 0) logBadSizeOnce(n);
        return;
    }
    const SizePlan& p = planFor(log2Exact(n));
    const size_t n2 = size_t(p.n2);
    Scratch& s = t_scratch;
    s.ensure(p.n2);
    float* in = s.in.get();
    const float* w = p.window.get();

    // The most recent 2N samples are the input's tail; a short input is padded with
    // silence at the old end.
    size_t have = std::min(samples2N.size(), n2);
    size_t pad = n2 - have;
    const float* src = samples2N.data() + (samples2N.size() - have);
    for (size_t i = 0; i < pad; ++i) in[i] = 0.0f;
    for (size_t i = 0; i < have; ++i) in[pad + i] = src[i] * w[pad + i];

    fftwf_execute_dft_r2c(p.plan, in, s.out.get());

    const fftwf_complex* X = s.out.get();
    const float scale = p.scale;
    for (size_t k = 0; k < n; ++k) {
        float re = X[k][0], im = X[k][1];
        outN[k] = std::sqrt(re * re + im * im) * scale;
    }
}

bool realFftMagnitudes(std::span<const float> in, std::span<float> out) {
    const int l = log2Exact(in.size());
    if (l < kPlainMinLog2 || l > kPlainMaxLog2 || out.size() != in.size() / 2 + 1) return false;
    const fftwf_plan plan = plainPlanFor(l);
    const int n = 1 << l;
    Scratch& s = t_scratch;
    s.ensure(n);
    std::copy(in.begin(), in.end(), s.in.get());
    fftwf_execute_dft_r2c(plan, s.in.get(), s.out.get());
    const fftwf_complex* X = s.out.get();
    for (size_t k = 0; k < out.size(); ++k) out[k] = std::sqrt(X[k][0] * X[k][0] + X[k][1] * X[k][1]);
    return true;
}
