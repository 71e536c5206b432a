// Whole headless frames of the experience scenes (1-4) as shipped, drawn offscreen at
// 1280x720 and captured every frame as --frames-out does (read back through pixel
// buffers, PNG on the worker threads, into 16 files written over and over). The time is
// per frame, so 1 / time is the capture rate. Counters, per frame: the main thread's
// wall and CPU time of submitting the frame to GL (the render step), and the wall time
// of presenting it (the read-back started, finished frames handed to the PNG workers),
// which is where the main thread waits when the rasteriser or the encoders fall behind.
//
//   build/<dir>/bench/bench_scene_capture
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/headless_run.h"
#include "host/platform/egl/EglContext.h"
#include "host/render/OffscreenCapture.h"
#include "host/render/RenderSubsystem.h"

namespace {
using headlessrun::HeadlessRun;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sums the time between its two halves' calls: one runs just before the renderer in
// each step of the frame, the other just after.
struct Stopwatch {
    double renderWall = 0, renderCpu = 0, presentWall = 0;
    double wall0 = 0, cpu0 = 0;
};
class Bracket final : public Subsystem {
public:
    Bracket(Stopwatch& w, bool opens) : m_w(w), m_opens(opens) {}
    const char* name() const override { return m_opens ? "bench:before-render" : "bench:after-render"; }
    int order() const override { return m_opens ? 99 : 101; } // the renderer is 100
    void render() override {
        if (m_opens) {
            m_w.wall0 = wallSeconds();
            m_w.cpu0 = threadCpuSeconds();
        } else {
            m_w.renderWall += wallSeconds() - m_w.wall0;
            m_w.renderCpu += threadCpuSeconds() - m_w.cpu0;
        }
    }
    void present() override {
        if (m_opens) m_w.wall0 = wallSeconds();
        else m_w.presentWall += wallSeconds() - m_w.wall0;
    }

private:
    Stopwatch& m_w;
    bool m_opens;
};

// The capture into 16 files that are written over and over, so a long measurement does
// not fill the disk.
class RotatingCapture final : public FrameSink {
public:
    explicit RotatingCapture(std::string dir) : m_dir(std::move(dir)) {}
    Result<void> start() { return m_capture.start(m_dir, 1); }
    bool wantsFrame(uint64_t) const override { return true; }
    void frameRendered(uint64_t frameIndex, Image&& image) override {
        m_capture.frameRendered(frameIndex % 16, std::move(image));
    }
    Result<void> finish() override { return m_capture.finish(); }

private:
    std::string m_dir;
    OffscreenCapture m_capture;
};

void BM_ExperienceSceneCaptured720p(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const std::string dir = "/tmp/bs_bench_scene_capture_" + std::to_string(::getpid());
    Stopwatch watch;
    auto run = std::make_unique<HeadlessRun>();
    std::string error;
    bool ok = run->open(index, error, [&](Engine& engine, std::string& why) {
        auto ctx = EglContext::create();
        if (!ctx) {
            why = ctx.error().message();
            return false;
        }
        auto render = std::make_unique<RenderSubsystem>(std::unique_ptr<GlContext>(std::move(ctx.value())),
                                                        RenderSubsystem::Options{});
        if (auto r = render->init(); !r) {
            why = r.error().message();
            return false;
        }
        auto sink = std::make_unique<RotatingCapture>(dir);
        if (auto r = sink->start(); !r) {
            why = r.error().message();
            return false;
        }
        render->setFrameSink(std::move(sink));
        engine.addSubsystem(std::move(render));
        engine.addSubsystem(std::make_unique<Bracket>(watch, true));
        engine.addSubsystem(std::make_unique<Bracket>(watch, false));
        return true;
    });
    if (!ok) {
        state.SkipWithError(error.c_str());
        return;
    }
    watch = {};
    for (auto _ : state) {
        run->frames(1);
        if (run->engine.scene()->index() != index) {
            state.SkipWithError("the scene was left during the measurement");
            break;
        }
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["submit_wall_us"] = watch.renderWall / n * 1e6;
    state.counters["submit_cpu_us"] = watch.renderCpu / n * 1e6;
    state.counters["present_wall_us"] = watch.presentWall / n * 1e6;
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    if (auto* render = run->engine.subsystem<RenderSubsystem>()) {
        state.counters["draw_calls"] = render->renderer().stats().drawCalls;
        state.counters["triangles"] = render->renderer().stats().triangles;
    }
    run.reset(); // the last frames are written
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_ExperienceSceneCaptured720p)->DenseRange(1, 4)->ArgName("scene")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
