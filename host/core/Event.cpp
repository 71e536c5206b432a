#include "host/core/Event.h"

#include <algorithm>
#include <exception>

#include "host/core/Log.h"

namespace {
std::vector<EventBase*>& events() {
    static std::vector<EventBase*> v;
    return v;
}
std::function<void(const char*, json::Value)>& sink() {
    static std::function<void(const char*, json::Value)> s;
    return s;
}
} // namespace

EventBase::EventBase(const char* name) : m_name(name) { events().push_back(this); }
EventBase::~EventBase() { std::erase(events(), this); }

EventBase* EventBase::find(std::string_view name) {
    for (EventBase* e : events())
        if (name == e->name()) return e;
    return nullptr;
}
std::vector<EventBase*> EventBase::all() { return events(); }
void EventBase::setTraceSink(std::function<void(const char*, json::Value)> s) { sink() = std::move(s); }
void EventBase::emitTrace(json::Value args) const {
    if (sink()) sink()(m_name, std::move(args));
}

void EventBase::reportHandlerException() const {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Log::error(std::string("exception in a handler of event ") + m_name + ": " + what);
}
