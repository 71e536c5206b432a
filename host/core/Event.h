// Event<Args...>: a static, named list of handlers.
//
//   static inline Event<Beat> OnBeatRecognized{"OnBeatRecognized"};
//   OnBeatRecognized.subscribe(this, &Game::onBeat);
//   OnBeatRecognized.raise(beat);
//
// Handlers run synchronously in subscription order; subscribing twice calls twice.
// A raise works on a snapshot, so handlers added or removed during it take effect from
// the next raise. Removing a handler that is not registered does nothing. A handler
// whose component has been freed is skipped (and dropped), never called. A handler that
// throws is logged and the raise goes on with the next one.
// Every event is declared once with its name, so `--trace-events` can trace any of them.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/core/Json.h"
#include "host/math/Math.h"
#include "host/scene/Ref.h"

class EventBase {
public:
    explicit EventBase(const char* name);
    virtual ~EventBase();
    EventBase(const EventBase&) = delete;
    EventBase& operator=(const EventBase&) = delete;
    const char* name() const { return m_name; }
    virtual size_t handlerCount() const = 0;
    // Whether a raise would reach anyone: a handler, or the trace. Producers that skip
    // building an argument nobody listens to ask this, so tracing still sees the raise.
    bool wanted() const { return m_traced || handlerCount() > 0; }
    virtual void clear() = 0;

    bool traced() const { return m_traced; }
    void setTraced(bool on) { m_traced = on; }
    // By full name ("AudioSampler.AudioUpdate") or by the name after the owner's prefix
    // ("AudioUpdate"); findAll returns every event a name matches.
    static EventBase* find(std::string_view name);
    static std::vector<EventBase*> findAll(std::string_view name);
    static std::vector<EventBase*> all();
    // Where traced raises go (the player points it at the trace file).
    static void setTraceSink(std::function<void(const char* name, json::Value args)> sink);

protected:
    void emitTrace(json::Value args) const;
    // Logs the exception being handled, naming this event.
    void reportHandlerException() const;

private:
    const char* m_name;
    bool m_traced = false;
};

// How a value shows in the trace; records may overload `traceValue(const T&)` next to
// their declaration (found by argument-dependent lookup).
namespace trace_detail {
template <class T> json::Value toJson(const T& v) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) return json::Value::makeBool(v);
    else if constexpr (std::is_integral_v<D>) return json::Value::makeInt(static_cast<int64_t>(v));
    else if constexpr (std::is_enum_v<D>) return json::Value::makeInt(static_cast<int64_t>(v));
    else if constexpr (std::is_floating_point_v<D>) return json::Value::makeNumber(static_cast<double>(v));
    else if constexpr (std::is_convertible_v<const D&, std::string_view>)
        return json::Value::makeString(std::string(std::string_view(v)));
    else if constexpr (std::is_same_v<D, Vec2>) {
        auto a = json::Value::makeArray(); a.add(toJson(v.x)); a.add(toJson(v.y)); return a;
    } else if constexpr (std::is_same_v<D, Vec3>) {
        auto a = json::Value::makeArray(); a.add(toJson(v.x)); a.add(toJson(v.y)); a.add(toJson(v.z)); return a;
    } else if constexpr (std::is_same_v<D, Quat>) {
        auto a = json::Value::makeArray(); a.add(toJson(v.x)); a.add(toJson(v.y)); a.add(toJson(v.z)); a.add(toJson(v.w)); return a;
    } else if constexpr (requires { traceValue(v); }) return traceValue(v);
    else return json::Value::makeNull();
}
} // namespace trace_detail

template <class... Args> class Event final : public EventBase {
public:
    explicit Event(const char* name) : EventBase(name), m_handlers(std::make_shared<List>()) {}

    template <class C> void subscribe(C* obj, void (C::*fn)(Args...)) {
        Handler h = makeMember(obj, fn);
        mutate([&](List& l) { l.push_back(std::move(h)); });
    }
    template <class C> void unsubscribe(C* obj, void (C::*fn)(Args...)) {
        Handler h = makeMember(obj, fn);
        removeLast([&](const Handler& e) {
            return e.obj == h.obj && std::memcmp(e.mfp, h.mfp, sizeof h.mfp) == 0 && !e.fn;
        });
    }
    // A free handler identified by `key` (remove it with the same key).
    void subscribe(const void* key, std::function<void(Args...)> fn) {
        Handler h;
        h.obj = const_cast<void*>(key);
        h.fn = std::make_shared<std::function<void(Args...)>>(std::move(fn));
        mutate([&](List& l) { l.push_back(std::move(h)); });
    }
    void unsubscribe(const void* key) {
        removeLast([&](const Handler& e) { return e.obj == key && e.fn; });
    }
    template <class C> bool isSubscribed(C* obj, void (C::*fn)(Args...)) const {
        Handler h = makeMember(obj, fn);
        for (auto& e : *m_handlers)
            if (e.obj == h.obj && std::memcmp(e.mfp, h.mfp, sizeof h.mfp) == 0) return true;
        return false;
    }

    void raise(Args... args) {
        if (traced()) emitTrace(argsJson(args...));
        std::shared_ptr<const List> snap = m_handlers; // the snapshot this raise works on
        bool sawDead = false;
        for (const Handler& h : *snap) {
            if (h.checked && !handles::alive(h.slot, h.gen)) {
                sawDead = true;
                continue;
            }
            // One failing handler must not stop the others (they belong to other
            // components); the raise's caller would otherwise lose them all.
            try {
                if (h.fn) (*h.fn)(args...);
                else h.thunk(h.obj, h.mfp, args...);
            } catch (...) {
                reportHandlerException();
            }
        }
        if (sawDead) pruneDead();
    }

    size_t handlerCount() const override { return m_handlers->size(); }
    void clear() override { m_handlers = std::make_shared<List>(); }

private:
    struct Handler {
        void* obj = nullptr;
        alignas(void*) unsigned char mfp[16] = {};
        void (*thunk)(void*, const unsigned char*, Args...) = nullptr;
        std::shared_ptr<std::function<void(Args...)>> fn;
        bool checked = false;
        uint32_t slot = 0, gen = 0;
    };
    using List = std::vector<Handler>;

    template <class C> static Handler makeMember(C* obj, void (C::*fn)(Args...)) {
        static_assert(sizeof(fn) <= 16, "member function pointer too large");
        Handler h;
        h.obj = static_cast<void*>(obj);
        std::memcpy(h.mfp, &fn, sizeof fn);
        h.thunk = [](void* o, const unsigned char* m, Args... a) {
            void (C::*f)(Args...);
            std::memcpy(&f, m, sizeof f);
            (static_cast<C*>(o)->*f)(a...);
        };
        if constexpr (std::is_base_of_v<HostObject, C>) {
            h.checked = true;
            h.slot = static_cast<HostObject*>(obj)->handleSlot();
            h.gen = static_cast<HostObject*>(obj)->handleGeneration();
        }
        return h;
    }
    template <class F> void mutate(F f) {
        // No raise holds the list: change it in place (subscribing n handlers stays O(n)).
        // The list was made non-const (make_shared<List>), so this cast is sound.
        if (m_handlers.use_count() == 1) {
            f(const_cast<List&>(*m_handlers));
            return;
        }
        auto copy = std::make_shared<List>(*m_handlers);
        f(*copy);
        m_handlers = std::move(copy);
    }
    template <class P> void removeLast(P pred) {
        const List& l = *m_handlers;
        for (size_t i = l.size(); i-- > 0;)
            if (pred(l[i])) {
                mutate([i](List& c) { c.erase(c.begin() + static_cast<long>(i)); });
                return;
            }
    }
    void pruneDead() {
        mutate([](List& c) {
            std::erase_if(c, [](const Handler& h) { return h.checked && !handles::alive(h.slot, h.gen); });
        });
    }
    static json::Value argsJson(const Args&... args) {
        json::Value a = json::Value::makeArray();
        (a.add(trace_detail::toJson(args)), ...);
        return a;
    }

    std::shared_ptr<const List> m_handlers;
};
