// beatscape: the player.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/core/Random.h"
#include "host/platform/headless/VirtualClock.h"
#include "host/time/Time.h"

int main(int argc, char** argv) {
    CLI::App app{"beatscape: music-driven scenes that move with the song"};
    bool headless = false;
    int64_t frames = -1;
    double seconds = -1;
    double fps = 60;
    uint64_t seed = 0;
    app.add_flag("--headless", headless, "no window: virtual clock, audio sink and input script");
    app.add_option("--frames", frames, "stop after N frames")->check(CLI::NonNegativeNumber);
    app.add_option("--seconds", seconds, "stop after S seconds of scene time")->check(CLI::NonNegativeNumber);
    app.add_option("--fps", fps, "headless frame rate")->check(CLI::PositiveNumber);
    auto* seedOpt = app.add_option("--seed", seed, "seed of every random draw");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (!seedOpt->count())
        seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    Random::seed(seed);
    Log::info("seed " + std::to_string(seed));

    Engine engine;
    engine.setHeadless(true);
    engine.setScene(std::make_unique<Scene>("Empty", -1));
    VirtualClock clock(fps);
    int code = engine.run(clock, frames, seconds);
    Log::info("ran " + std::to_string(Time::frameCount() + 1) + " frames");
    return code;
}
