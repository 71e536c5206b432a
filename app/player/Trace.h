// The JSONL trace of a run (--trace FILE): one JSON object per line, each with the
// frame number and the scene clock first:
//   {"frame":12,"t":0.2,"kind":"log","level":"info","text":"..."}
//   {"frame":130,"t":2.1666666666666665,"kind":"scene","index":1,"name":"Pulse Ring"}
//   {"frame":200,"t":3.3333333333333335,"kind":"event","name":"OnBeatRecognized","args":[...]}
// Headless runs give the same trace byte for byte for the same command.
//
// The file is written line by line under its name, so a run that crashes or is killed
// keeps its trace so far. A write that fails (a full disk) is one error line, later lines
// are dropped, close() reports the failure (the player then exits non-zero), and the
// file is cut back to its whole lines and moved to "<FILE>.incomplete": nothing under the
// name looks like a complete trace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/Json.h"
#include "host/core/Log.h"
#include "host/core/OutputFile.h"
#include "host/core/Result.h"

class Scene;

class Trace final : public LogSink {
public:
    Trace() = default;
    ~Trace() override;
    Result<void> open(const std::string& path);
    bool isOpen() const { return m_file.has_value(); }

    void write(LogLevel level, std::string_view text) override;
    void scene(const Scene& s);
    void event(const char* name, json::Value args);
    // Finishes the file; an error when any of it could not be written (already logged).
    Result<void> close();

private:
    void line(const char* kind, std::vector<std::pair<std::string, json::Value>> members);
    std::optional<OutputFile> m_file;
    bool m_reported = false;
    int64_t m_whole = 0; // bytes of the lines written whole
};
