#include "app/player/Trace.h"

#include <filesystem>

#include "host/core/Event.h"
#include "host/scene/Scene.h"
#include "host/time/Time.h"

Trace::~Trace() { (void)close(); }

Result<void> Trace::open(const std::string& path) {
    (void)close();
    auto f = OutputFile::createInPlace(path);
    if (!f) return f.error();
    m_file.emplace(std::move(*f));
    m_reported = false;
    m_whole = 0;
    Log::addSink(this);
    EventBase::setTraceSink([this](const char* name, json::Value args) { event(name, std::move(args)); });
    return {};
}

Result<void> Trace::close() {
    if (!m_file) return {};
    Log::removeSink(this);
    EventBase::setTraceSink({});
    OutputFile f = std::move(*m_file);
    m_file.reset();
    const std::string path = f.path();
    const bool device = f.inPlace() && !std::filesystem::is_regular_file(path);
    auto r = f.commit();
    if (!r && !m_reported) {
        m_reported = true;
        Log::error(r.error().message());
    }
    if (!r && !device) {
        // Cut back to its whole lines and moved aside, so that nothing under the name
        // looks like a complete trace (both work on a full disk).
        std::error_code ec;
        std::filesystem::resize_file(path, uintmax_t(m_whole), ec);
        std::filesystem::rename(path, path + ".incomplete", ec);
    }
    return r;
}

void Trace::line(const char* kind, std::vector<std::pair<std::string, json::Value>> members) {
    if (!m_file || !m_file->ok()) return;
    json::Value o = json::Value::makeObject();
    o.set("frame", json::Value::makeInt(static_cast<int64_t>(Time::frameCount())));
    o.set("t", json::Value::makeNumber(Time::now()));
    o.set("kind", json::Value::makeString(kind));
    for (auto& m : members) o.set(std::move(m.first), std::move(m.second));
    std::string text = json::write(o);
    text += '\n';
    // Line by line on disk: a run that crashes or is killed keeps its trace so far.
    const bool ok = m_file->write(text) && m_file->flush();
    if (ok) m_whole = m_file->tell();
    if (!ok && !m_reported) {
        // The error goes to stderr (this sink drops it: its file is the one failing).
        m_reported = true;
        Log::error(m_file->path() + ": " + m_file->failure() + "; the trace is incomplete and is not kept");
    }
}

void Trace::write(LogLevel level, std::string_view text) {
    line("log", {{"level", json::Value::makeString(logLevelName(level))},
                 {"text", json::Value::makeString(std::string(text))}});
}

void Trace::scene(const Scene& s) {
    line("scene", {{"index", json::Value::makeInt(s.index())}, {"name", json::Value::makeString(s.name())}});
}

void Trace::event(const char* name, json::Value args) {
    line("event", {{"name", json::Value::makeString(name)}, {"args", std::move(args)}});
}
