// The engine's log: info, warning and error lines sent to every attached sink
// (stderr, the JSONL trace, an in-memory capture for tests).
//
// Component code logs fixed texts; numbers in texts go through `Log::num`, the
// shortest form that reads back exactly, independent of the locale.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class LogLevel { Info, Warning, Error };

const char* logLevelName(LogLevel l); // "info", "warning", "error"

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view text) = 0;
};

class Log {
public:
    static void info(std::string_view text) { write(LogLevel::Info, text); }
    static void warning(std::string_view text) { write(LogLevel::Warning, text); }
    static void error(std::string_view text) { write(LogLevel::Error, text); }
    static void write(LogLevel level, std::string_view text);

    static void addSink(LogSink* sink);
    static void removeSink(LogSink* sink);
    // The stderr sink is attached by default; tests and quiet tools may detach it.
    static void setStderrEnabled(bool on);
    static bool stderrEnabled();
    // Lines below this level are not sent to stderr (the trace and captures get all).
    static void setStderrLevel(LogLevel min);
    // A tool's name on its stderr lines: "NAME: error: ...", "NAME: warning: ..." (info
    // lines stay bare). Without a name: "[error] ...", "[warning] ...".
    static void setProgramName(std::string name);

    // Shortest text that reads back to the same value ("0.1", "3", "1e-07").
    static std::string num(float v);
    static std::string num(double v);
    static std::string num(int v) { return std::to_string(v); }
    static std::string num(int64_t v) { return std::to_string(v); }
    static std::string num(unsigned v) { return std::to_string(v); }
    static std::string num(uint64_t v) { return std::to_string(v); }

    // Counts of lines written per level since start (for "no error lines" checks).
    static uint64_t count(LogLevel level);
};

// Collects lines while alive; for tests.
class LogCapture : public LogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    explicit LogCapture(bool muteStderr = true);
    ~LogCapture() override;
    void write(LogLevel level, std::string_view text) override;
    const std::vector<Line>& lines() const { return m_lines; }
    // Lines containing `needle` (at `level`, or any level when omitted).
    int count(std::string_view needle) const;
    int count(LogLevel level) const;
    bool contains(std::string_view needle) const { return count(needle) > 0; }
    std::string joined() const;
    void clear() { m_lines.clear(); }

private:
    std::vector<Line> m_lines;
    bool m_muted;
    bool m_stderrBefore = true; // restored when this capture ends (captures nest)
};

// Logs a line only the first time it is reached for a given key (an object, a slot):
// "one error line once" for faults that would otherwise repeat every frame.
class LogOnce {
public:
    bool first(const void* key, int slot = 0);
    void reset() { m_seen.clear(); }

private:
    std::vector<std::pair<const void*, int>> m_seen;
};

// The message of the exception being handled (call inside a catch block): its what(),
// or "unknown exception".
std::string currentExceptionText();

// Guards programmer errors: logs the text (which says how to fix it) and aborts in
// debug builds; in release builds it logs and continues.
#define HOST_ASSERT(cond, text)                                                              \
    do {                                                                                     \
        if (!(cond)) ::hostAssertFailed(#cond, text, __FILE__, __LINE__);                    \
    } while (0)
void hostAssertFailed(const char* cond, const char* text, const char* file, int line);
