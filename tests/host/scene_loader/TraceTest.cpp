// The player's JSONL trace: log lines, scene switches and traced event raises, each
// with the frame and the scene clock first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/player/Trace.h"
#include "host/platform/scripted/VirtualClock.h"
#include "host/scene/Scene.h"
#include "tests/host/scene_loader/LoaderComponents.h"

namespace {

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(Trace, WritesOneJsonObjectPerLineWithFrameAndTimeFirst) {
    auto path = (std::filesystem::temp_directory_path() / "bs_trace_test.jsonl").string();
    LogCapture quiet;
    {
        Engine engine;
        VirtualClock clock(4);
        Trace trace;
        ASSERT_TRUE(trace.open(path).ok());
        Scene s("Hall \"A\"", 2);
        trace.scene(s);
        engine.frame(clock.nextFrame(), clock.wallClockUtc());
        engine.frame(clock.nextFrame(), clock.wallClockUtc());
        Log::warning("two\nlines");
        loadertest::OnProbePing.setTraced(true);
        loadertest::OnProbePing.raise(7, 0.5f);
        loadertest::OnProbePing.setTraced(false);
        loadertest::OnProbePing.raise(8, 0.5f); // not traced any more
    }
    EXPECT_EQ(lines(path), (std::vector<std::string>{
                               R"({"frame":0,"t":0,"kind":"scene","index":2,"name":"Hall \"A\""})",
                               R"({"frame":1,"t":0.25,"kind":"log","level":"warning","text":"two\nlines"})",
                               R"({"frame":1,"t":0.25,"kind":"event","name":"OnProbePing","args":[7,0.5]})"}));
    std::filesystem::remove(path);
}

TEST(Trace, AnUnwritablePathIsAnError) {
    Trace trace;
    auto r = trace.open("/nonexistent-folder/trace.jsonl");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(),
              "/nonexistent-folder/trace.jsonl: cannot write: the folder /nonexistent-folder does not exist");
}

} // namespace
