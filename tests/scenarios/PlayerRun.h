// Running the built player headless from a scenario test and reading back its JSONL
// trace. Each test picks from the parsed lines what it checks.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/core/Json.h"

namespace scenario {

namespace fs = std::filesystem;

// One traced event: its full name ("Component.Event"), scene time and argument list.
struct Traced {
    std::string name;
    double t;
    json::Value args;
};

// One scene switch.
struct SceneSwitch {
    long frame;
    double t;
    int index;
};

struct PlayerRun {
    fs::path dir;                        // input.json, trace.jsonl, out.log (and what the test wrote)
    int exitCode = -1;                   // -1 when the player did not exit normally
    std::vector<json::Value> lines;      // trace lines with a string "kind", in order
    std::vector<std::string> unreadable; // trace lines that were not JSON
    std::vector<std::string> errors;     // texts of the "error" log lines

    std::vector<Traced> events() const {
        std::vector<Traced> out;
        for (const json::Value& v : lines)
            if (v.find("kind")->string == "event")
                out.push_back({v.find("name")->string, v.find("t")->number, *v.find("args")});
        return out;
    }
    // Texts of the "info" log lines, in order.
    std::vector<std::string> infos() const {
        std::vector<std::string> out;
        for (const json::Value& v : lines)
            if (v.find("kind")->string == "log" && v.find("level")->string == "info")
                out.push_back(v.find("text")->string);
        return out;
    }
    std::vector<SceneSwitch> scenes() const {
        std::vector<SceneSwitch> out;
        for (const json::Value& v : lines)
            if (v.find("kind")->string == "scene")
                out.push_back({static_cast<long>(v.find("frame")->integer), v.find("t")->number,
                               static_cast<int>(v.find("index")->integer)});
        return out;
    }
};

// A fresh, empty folder for one run: <tmp>/beatscape-<name>-<pid>.
inline fs::path freshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("beatscape-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Writes `input` to dir/input.json and runs the player headless on it with `flags`
// (seed, seconds, scene, trace events ...), tracing to dir/trace.jsonl and sending its
// output to dir/out.log. An empty `input` runs without a script: no headset at all.
inline PlayerRun runPlayer(const fs::path& dir, const std::string& input, const std::string& flags) {
    PlayerRun r;
    r.dir = dir;
    std::string inputArg;
    if (!input.empty()) {
        std::ofstream(dir / "input.json") << input;
        inputArg = " --input \"" + (dir / "input.json").string() + "\"";
    }
    const std::string cmd = std::string("\"") + BS_PLAYER + "\" --headless " + flags + inputArg + " --trace \"" +
                            (dir / "trace.jsonl").string() + "\" > \"" + (dir / "out.log").string() + "\" 2>&1";
    const int rc = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(dir / "trace.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        auto v = json::parse(line, "trace");
        if (!v) {
            r.unreadable.push_back(line);
            continue;
        }
        const json::Value* kind = v->find("kind");
        if (!kind || !kind->isString()) continue;
        if (kind->string == "log") {
            const json::Value* level = v->find("level");
            if (level && level->string == "error") r.errors.push_back(v->find("text")->string);
        }
        r.lines.push_back(std::move(*v));
    }
    return r;
}

} // namespace scenario
