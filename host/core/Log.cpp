/*
 * Sends each log line to stderr and to the registered sinks, keeping a count per level, through
 * one process-wide state. Log::write counts the line first, then applies the stderr switch and
 * level, then calls the sinks, which get every level. A capture is itself a sink: it registers on
 * construction, gathers lines through its own write, and detaches on destruction.
 */
#include "host/core/Log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace {
// Sinks are held as plain pointers and not owned, so a sink has to be removed before it is
// destroyed. The mutex is recursive because write holds it while calling sinks: a sink that logs
// or detaches itself locks it again on the same thread.
struct LogState {
    std::vector<LogSink*> sinks;
    bool stderrOn = true;
    LogLevel stderrMin = LogLevel::Info;
    std::string program;
    std::array<uint64_t, 3> counts{};
    std::recursive_mutex mutex; // tools log from worker threads
};
// Built on first use, so logging also works from the initialisers of other static objects.
LogState& state() {
    static LogState s;
    return s;
}
} // namespace

const char* logLevelName(LogLevel l) {
    switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    default: return "error";
    }
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Counted before any filter, so lines muted on stderr still count. The level is the index:
    // Info 0, Warning 1, Error 2.
    s.counts[static_cast<int>(level)]++;
    if (s.stderrOn && level >= s.stderrMin) {
        std::string prefix;
        if (level != LogLevel::Info)
            prefix = s.program.empty() ? std::string("[") + logLevelName(level) + "] "
                                       : s.program + ": " + logLevelName(level) + ": ";
        // One write per line, so lines from several threads never interleave.
        std::string line = prefix;
        line.append(text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // Copy: a sink may detach itself while being written to.
    auto sinks = s.sinks;
    for (LogSink* sink : sinks) sink->write(level, text);
}

void Log::addSink(LogSink* sink) {
    std::lock_guard lock(state().mutex);
    state().sinks.push_back(sink);
}

void Log::removeSink(LogSink* sink) {
    std::lock_guard lock(state().mutex);
    auto& v = state().sinks;
    // Removes every entry for this sink, as addSink does not check for duplicates; an unknown sink
    // changes nothing.
    v.erase(std::remove(v.begin(), v.end(), sink), v.end());
}

void Log::setStderrEnabled(bool on) { state().stderrOn = on; }
bool Log::stderrEnabled() { return state().stderrOn; }
void Log::setStderrLevel(LogLevel min) { state().stderrMin = min; }
void Log::setProgramName(std::string name) {
    std::lock_guard lock(state().mutex);
    state().program = std::move(name);
}
uint64_t Log::count(LogLevel level) { return state().counts[static_cast<int>(level)]; }

// Instantiated per type so a float is not widened first: 0.1f gives "0.1", whereas as a double it
// would give "0.10000000149011612". 64 bytes exceed the longest shortest form, so the error code
// is not checked.
template <class F> static std::string shortest(F v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string Log::num(float v) { return shortest(v); }
std::string Log::num(double v) { return shortest(v); }

LogCapture::LogCapture(bool muteStderr) : m_muted(muteStderr) {
    Log::addSink(this);
    // Must be read before muting, or the destructor would restore the muted state.
    m_stderrBefore = Log::stderrEnabled();
    if (m_muted) Log::setStderrEnabled(false);
}
LogCapture::~LogCapture() {
    Log::removeSink(this);
    // Back to what it was: an inner capture must not unmute an outer one (or a tool
    // that silenced stderr on purpose).
    if (m_muted) Log::setStderrEnabled(m_stderrBefore);
}
void LogCapture::write(LogLevel level, std::string_view text) {
    m_lines.push_back({level, std::string(text)});
}
// Counts matching lines, not occurrences: a line holding the needle twice adds one.
int LogCapture::count(std::string_view needle) const {
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const Line& l) {
        return l.text.find(needle) != std::string::npos;
    }));
}
int LogCapture::count(LogLevel level) const {
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(),
                                          [&](const Line& l) { return l.level == level; }));
}
std::string LogCapture::joined() const {
    std::string s;
    for (auto& l : m_lines) {
        s += logLevelName(l.level);
        s += ": ";
        s += l.text;
        s += '\n';
    }
    return s;
}

// Key and slot are compared together, so slots 0 and 1 of one object each get their first time.
// The key is only an address and is not dereferenced.
bool LogOnce::first(const void* key, int slot) {
    for (auto& p : m_seen)
        if (p.first == key && p.second == slot) return false;
    m_seen.emplace_back(key, slot);
    return true;
}

// Rethrows the current exception to learn its type; with none being handled, the bare throw ends
// the program.
std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Returns when NDEBUG is defined, so code after a failed HOST_ASSERT still runs.
void hostAssertFailed(const char* cond, const char* text, const char* file, int line) {
    Log::error(std::string("assertion failed: ") + cond + " (" + file + ":" +
               std::to_string(line) + "): " + text);
#ifndef NDEBUG
    std::abort();
#endif
}
