// The sample scenes through the player: reaching them from the home menu, the
// diagnostics read-out following the controller, and a sample opened without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/Json.h"

namespace fs = std::filesystem;

namespace {
struct SampleRun {
    std::vector<std::string> ui;      // "PointerClick Menu/Go Samples", in trace order
    std::vector<std::string> headers; // the diagnostics panel's first line, as it changes
    std::vector<std::string> hub;     // hub gesture events by name
    std::vector<int> scenes;          // scene indices entered
    int exitCode = -1;
};

SampleRun runPlayer(const std::string& name, int scene, const std::string& input, double seconds,
                    const std::string& flags = "") {
    SampleRun r;
    fs::path dir = fs::temp_directory_path() / ("beatscape-samples-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string inputArg;
    if (!input.empty()) {
        std::ofstream(dir / "input.json") << input;
        inputArg = " --input \"" + (dir / "input.json").string() + "\"";
    }
    std::string cmd = std::string("\"") + BS_PLAYER + "\" --headless --seed 3 --scene " + std::to_string(scene) +
                      " --seconds " + std::to_string(seconds) + inputArg + flags + " --trace \"" +
                      (dir / "trace.jsonl").string() +
                      "\" --trace-events OnUiEvent,OnReadoutHeader,On_SwipeDetected,On_QuickTouchEnd > \"" +
                      (dir / "out.log").string() + "\" 2>&1";
    int rc = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(dir / "trace.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        auto v = json::parse(line, "trace");
        if (!v) continue;
        const std::string kind = v->find("kind")->string;
        if (kind == "scene") r.scenes.push_back(static_cast<int>(v->find("index")->integer));
        if (kind != "event") continue;
        const std::string ev = v->find("name")->string;
        const json::Value& a = *v->find("args");
        if (ev == "EventSystem.OnUiEvent") r.ui.push_back(a.items[0].string + " " + a.items[1].string);
        else if (ev == "ControllerDiagnostics.OnReadoutHeader")
            r.headers.push_back(a.items[0].string + ": " + a.items[1].string);
        else r.hub.push_back(ev);
    }
    fs::remove_all(dir);
    return r;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}
} // namespace

TEST(Samples, HomeToSamplesToDiagnosticsAndBackWithTheLaser) {
    // The hand controller below and right of the head: aimed at "Samples" on the home
    // menu and clicked, then at "Diagnostics" on the samples menu and clicked; on the
    // diagnostics panel a swipe right and a tap; the controller's Back, held a whole
    // second, returns to the samples menu, and only there: the menu opening while it is
    // still held does not take the same press for its own Back.
    auto r = runPlayer("laser", 5, R"([
      { "t": 0, "headset": { "position": [0.2, -0.3, 0.3], "orientation": [5.45, 3.94, 0] } },
      { "t": 0.5, "headset": { "trigger": true } },
      { "t": 0.6, "headset": { "trigger": false } },
      { "t": 2.5, "step": true, "headset": { "orientation": [-8.17, -7.56, 0] } },
      { "t": 3.0, "headset": { "trigger": true } },
      { "t": 3.1, "headset": { "trigger": false } },
      { "t": 5.0, "headset": { "touching": true, "touchPosition": [-0.8, 0] } },
      { "t": 5.15, "headset": { "touching": true, "touchPosition": [0.8, 0] } },
      { "t": 5.2, "headset": { "touching": false } },
      { "t": 5.6, "headset": { "touching": true, "touchPosition": [0.1, 0.1] } },
      { "t": 5.65, "headset": { "touching": false } },
      { "t": 6.5, "headset": { "back": true } },
      { "t": 7.5, "headset": { "back": false } } ])", 8.5);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(has(r.ui, "PointerClick Menu/Go Samples"));
    EXPECT_TRUE(has(r.ui, "PointerClick Menu/Go Diagnostics"));
    EXPECT_EQ(r.scenes, (std::vector<int>{5, 9, 10, 9}));
    EXPECT_EQ(r.headers, (std::vector<std::string>{"Panel: controller: right hand"}));
    EXPECT_TRUE(has(r.hub, "On_SwipeDetected"));
    EXPECT_TRUE(has(r.hub, "On_QuickTouchEnd"));
}

TEST(Samples, DiagnosticsWithoutAControllerSaysSoAndLeavesAfterItsTime) {
    // Headless with no script: no headset. The panel says so, and the sample returns to
    // the samples menu after its time as the experiences move on after theirs.
    auto r = runPlayer("none", 10, "", 64);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.headers, (std::vector<std::string>{"Panel: no controller"}));
    EXPECT_EQ(r.scenes, (std::vector<int>{10, 9}));
}

TEST(Samples, DiagnosticsFlagPutsTheReadOutOverAnExperience) {
    // Pulse Ring with --diagnostics: the overlay's read-out follows the controller there
    // too, and goes when the script takes the headset away. Without the flag, no overlay.
    const std::string input = R"([
      { "t": 0, "headset": { "activeController": "RTrackedRemote" } },
      { "t": 1.0, "headset": { "present": false } } ])";
    auto r = runPlayer("flag", 1, input, 1.5, " --diagnostics");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.headers, (std::vector<std::string>{"Diagnostics Overlay/Panel: controller: right hand",
                                                   "Diagnostics Overlay/Panel: no controller"}));
    auto plain = runPlayer("noflag", 1, input, 1.5);
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_TRUE(plain.headers.empty());
}
