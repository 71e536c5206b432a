/*
 * Keeps one process-wide list of the living events, which each event joins when constructed and
 * leaves when destroyed, and one sink that receives traced raises. Lookups by name walk that list
 * in order of construction. Nothing here locks the list or the sink.
 */
#include "host/core/Event.h"

#include <algorithm>
#include <exception>

#include "host/core/Log.h"

namespace {
// A function-local static, so the list exists before the first event registers, even during static
// initialisation. The pointers are not owned.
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

namespace {
// "OnBeatRecognized" names "AudioEventListener.OnBeatRecognized" too: events declared
// with their owner's name are found by their own name alone.
bool nameMatches(std::string_view want, std::string_view have) {
    if (want == have) return true;
    // "AudioUpdate" matches "AudioSampler.AudioUpdate", whose last 11 characters follow a dot;
    // "Update" does not, as an "o" precedes it.
    if (want.find('.') != std::string_view::npos || have.size() <= want.size()) return false;
    return have.substr(have.size() - want.size()) == want && have[have.size() - want.size() - 1] == '.';
}
} // namespace

EventBase* EventBase::find(std::string_view name) {
    for (EventBase* e : events())
        if (name == e->name()) return e;
    // Only after no full name matched, so an exact name wins over an earlier event's suffix.
    for (EventBase* e : events())
        if (nameMatches(name, e->name())) return e;
    return nullptr;
}

std::vector<EventBase*> EventBase::findAll(std::string_view name) {
    std::vector<EventBase*> out;
    for (EventBase* e : events())
        if (nameMatches(name, e->name())) out.push_back(e);
    return out;
}
std::vector<EventBase*> EventBase::all() { return events(); }
void EventBase::setTraceSink(std::function<void(const char*, json::Value)> s) { sink() = std::move(s); }
void EventBase::emitTrace(json::Value args) const {
    if (sink()) sink()(m_name, std::move(args));
}

void EventBase::reportHandlerException() const {
    std::string what = currentExceptionText();
    Log::error(std::string("exception in a handler of event ") + m_name + ": " + what);
}
