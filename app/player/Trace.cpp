#include "app/player/Trace.h"

#include "host/core/Event.h"
#include "host/scene/Scene.h"
#include "host/time/Time.h"

Trace::~Trace() { close(); }

Result<void> Trace::open(const std::string& path) {
    close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return makeError(path, "cannot write the trace file");
    Log::addSink(this);
    EventBase::setTraceSink([this](const char* name, json::Value args) { event(name, std::move(args)); });
    return {};
}

void Trace::close() {
    if (!m_file) return;
    Log::removeSink(this);
    EventBase::setTraceSink({});
    std::fclose(m_file);
    m_file = nullptr;
}

void Trace::line(const char* kind, std::vector<std::pair<std::string, json::Value>> members) {
    if (!m_file) return;
    json::Value o = json::Value::makeObject();
    o.set("frame", json::Value::makeInt(static_cast<int64_t>(Time::frameCount())));
    o.set("t", json::Value::makeNumber(Time::now()));
    o.set("kind", json::Value::makeString(kind));
    for (auto& m : members) o.set(std::move(m.first), std::move(m.second));
    std::string text = json::write(o);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), m_file);
    // Line by line on disk: a run that crashes or is killed keeps its trace so far.
    std::fflush(m_file);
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
