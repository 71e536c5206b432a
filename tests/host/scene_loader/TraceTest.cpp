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

// A song or file name that is not UTF-8 still gives a trace line that is JSON.
TEST(Trace, NamesThatAreNotUtf8StayValidJson) {
    auto path = (std::filesystem::temp_directory_path() / "bs_trace_utf8.jsonl").string();
    {
        LogCapture quiet;
        Trace trace;
        ASSERT_TRUE(trace.open(path).ok());
        Log::warning("cannot read /music/caf\xe9 \xff.wav");
        ASSERT_TRUE(trace.close().ok());
    }
    auto l = lines(path);
    ASSERT_EQ(l.size(), 1u);
    auto v = json::parse(l[0], "trace");
    ASSERT_TRUE(v.ok()) << l[0];
    EXPECT_EQ(v->find("text")->string, "cannot read /music/caf\xef\xbf\xbd \xef\xbf\xbd.wav");
    std::filesystem::remove(path);
}

// A trace that cannot be written whole (here onto the full device) is one error line,
// and close() says so, so that the player exits non-zero.
TEST(Trace, AFailedWriteIsOneErrorAndCloseReportsIt) {
    auto link = (std::filesystem::temp_directory_path() / "bs_trace_full.jsonl").string();
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/dev/full", link);
    LogCapture log;
    Trace trace;
    ASSERT_TRUE(trace.open(link).ok());
    for (int i = 0; i < 5; ++i) Log::info("line " + std::to_string(i));
    EXPECT_FALSE(trace.close().ok());
    std::vector<std::string> errors;
    for (auto& l : log.lines())
        if (l.level == LogLevel::Error) errors.push_back(l.text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(link + ": cannot write: No space left on device"), std::string::npos) << errors[0];
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link is left as it was";
    std::filesystem::remove(link);
}

TEST(Trace, AnUnwritablePathIsAnError) {
    Trace trace;
    auto r = trace.open("/nonexistent-folder/trace.jsonl");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(),
              "/nonexistent-folder/trace.jsonl: cannot write: the folder /nonexistent-folder does not exist");
}

} // namespace
