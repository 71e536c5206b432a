// Event raise with 1,000 handlers: component-style subscribers (checked handles, member
// functions) and free handlers; the counter is the cost per handler call.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/core/Event.h"

namespace {

struct Listener : HostObject {
    float sum = 0;
    void onBeat(float v) { sum += v; }
};

// Shared by both benchmarks, so each must clear its handlers before returning or the next run
// would also raise the earlier ones.
Event<float> g_beat{"bench.OnBeat"};

void BM_EventRaise_1000_member_handlers(benchmark::State& st) {
    // Held by unique_ptr so that a listener's address survives the vector growing after it has
    // subscribed.
    std::vector<std::unique_ptr<Listener>> ls;
    for (int i = 0; i < 1000; ++i) {
        ls.push_back(std::make_unique<Listener>());
        g_beat.subscribe(ls.back().get(), &Listener::onBeat);
    }
    for (auto _ : st) g_beat.raise(1.0f);
    benchmark::DoNotOptimize(ls.front()->sum);
    // The inverted rate is elapsed time divided by handler calls: 1,000 raises in 2 ms are a
    // million calls, or 2 ns each.
    st.counters["ns_per_handler"] =
        benchmark::Counter(static_cast<double>(st.iterations()) * 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_beat.clear();
}

void BM_EventRaise_1000_function_handlers(benchmark::State& st) {
    float sum = 0;
    std::vector<int> keys(1000);
    // Only the addresses of the ints matter, as 1,000 distinct keys; the vector is sized
    // beforehand, so they do not move.
    for (int& k : keys) g_beat.subscribe(&k, [&sum](float v) { sum += v; });
    for (auto _ : st) g_beat.raise(1.0f);
    benchmark::DoNotOptimize(sum);
    st.counters["ns_per_handler"] =
        benchmark::Counter(static_cast<double>(st.iterations()) * 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The handlers hold a reference to the local sum, so they must be gone before it is.
    g_beat.clear();
}

} // namespace

BENCHMARK(BM_EventRaise_1000_member_handlers);
BENCHMARK(BM_EventRaise_1000_function_handlers);
