// Without an OpenXR runtime: starting the headset is one clear error and leaves the
// engine as it was, and the player goes on without it (headless here: no display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/platform/openxr/XrHeadset.h"

namespace {
// The loader reads its runtime from this variable first: a file that is not there is
// a machine with no runtime, whatever this one has installed.
void noRuntime() { setenv("XR_RUNTIME_JSON", "/nonexistent/beatscape-test/runtime.json", 1); }

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}
} // namespace

TEST(HeadsetFallback, NoRuntimeIsOneErrorAndTheEngineIsUntouched) {
    noRuntime();
    Engine engine;
    auto xr = XrHeadset::start(engine);
    ASSERT_FALSE(xr);
    EXPECT_NE(xr.error().message().find("no OpenXR runtime"), std::string::npos) << xr.error().message();
    EXPECT_NE(xr.error().message().find("XR_ERROR_RUNTIME_UNAVAILABLE"), std::string::npos) << xr.error().message();
    EXPECT_TRUE(engine.subsystems().empty());
    // A second try is the same answer, not a crash on leftovers of the first.
    auto again = XrHeadset::start(engine);
    EXPECT_FALSE(again);
}

TEST(HeadsetFallback, PlayerGoesOnHeadlessWithOneLine) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BS_BINARY_DIR) / "test-tmp" / "headset-fallback";
    fs::create_directories(dir);
    const struct {
        const char* flags;
        const char* says;
    } runs[] = {
        {"--xr", "running headless (no display"},
        {"--xr --headless", "running headless"},
    };
    int n = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.flags);
        fs::path err = dir / ("stderr" + std::to_string(n) + ".txt");
        fs::path trace = dir / ("trace" + std::to_string(n) + ".jsonl");
        ++n;
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XR_RUNTIME_JSON=/nonexistent/runtime.json \"" +
                          std::string(BS_PLAYER) + "\" " + r.flags + " --scene 5 --frames 30 --seed 3 --trace \"" +
                          trace.string() + "\" 2> \"" + err.string() + "\" > /dev/null";
        int rc = std::system(cmd.c_str());
        ASSERT_EQ(rc, 0) << cmd;
        int said = 0;
        for (const std::string& l : lines(err.string())) {
            EXPECT_EQ(l.find("OpenXR-Loader"), std::string::npos) << "the loader's own lines are not shown: " << l;
            if (l.find("--xr") != std::string::npos) {
                ++said;
                EXPECT_NE(l.find("no OpenXR runtime"), std::string::npos) << l;
                EXPECT_NE(l.find(r.says), std::string::npos) << l;
            }
        }
        EXPECT_EQ(said, 1) << "one line says why the headset is not used";
        // The run went on: the home scene was entered and all 30 frames ran.
        bool scene = false, ran = false;
        for (const std::string& l : lines(trace.string())) {
            if (l.find("\"kind\":\"scene\"") != std::string::npos && l.find("\"index\":5") != std::string::npos)
                scene = true;
            if (l.find("ran 30 frames") != std::string::npos) ran = true;
        }
        EXPECT_TRUE(scene);
        EXPECT_TRUE(ran);
    }
}
