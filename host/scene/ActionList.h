// ActionList<Args...>: reactions configured in a scene file, plus listeners added in code.
//
// Scene file form (a list; each entry binds one registered method of a component):
//   "OnBeat": [ {"target": "Lights/Strobe", "component": "ParticleFrequencyEmitter",
//                "method": "Emit", "arg": 3.0},                 // a constant argument
//               {"target": "Pad", "component": "PadWaveform",
//                "method": "SendRipple", "arg": "dynamic"},     // the invoked arguments
//               {"target": "Menu", "component": "BeatBasedGame", "method": "StartGame"} ]
// Listeners run in binding order (scene bindings first, then code listeners); an empty
// list does nothing; a binding whose target has been destroyed is skipped.
#pragma once

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "host/scene/Registry.h"

struct ActionBinding {
    Ref<Component> target;
    const MethodInfo* method = nullptr;
    bool dynamic = false; // pass the invoked arguments through
    ConstArg arg;
    // As written in the scene, for writing it back and for error texts.
    std::string targetPath, componentName, methodName;
    int componentIndex = 0; // position of the target among its object's components

    void call(const void* const* dynamicArgs) const;
};

namespace actionlist_detail {
// Reads one binding list; `dynamicParams` are the list's own argument types.
void read(std::vector<ActionBinding>& out, const json::Value& v, ReadContext& ctx,
          const std::vector<std::type_index>& dynamicParams);
json::Value write(const std::vector<ActionBinding>& in);
// Logs the exception being handled (a code listener threw) and lets the list go on.
void reportListenerException();
void copy(std::vector<ActionBinding>& dst, const std::vector<ActionBinding>& src,
          const CloneContext& ctx);
} // namespace actionlist_detail

template <class... Args> class ActionList {
public:
    std::vector<ActionBinding> bindings;

    void addListener(std::function<void(Args...)> fn, const void* key = nullptr) {
        m_listeners.push_back({key, std::move(fn)});
    }
    void removeListener(const void* key) {
        std::erase_if(m_listeners, [key](const Listener& l) { return l.key == key; });
    }
    void removeAllListeners() { m_listeners.clear(); }
    bool empty() const { return bindings.empty() && m_listeners.empty(); }
    size_t size() const { return bindings.size() + m_listeners.size(); }

    void invoke(Args... args) const {
        const void* ptrs[sizeof...(Args) + 1] = {static_cast<const void*>(&args)...};
        // Copies: a listener may change the lists while they run.
        auto b = bindings;
        for (const ActionBinding& x : b) x.call(ptrs);
        auto l = m_listeners;
        for (const Listener& x : l) {
            try {
                x.fn(args...);
            } catch (...) {
                actionlist_detail::reportListenerException();
            }
        }
    }

    static std::vector<std::type_index> paramTypes() {
        return {std::type_index(typeid(std::remove_cvref_t<Args>))...};
    }

private:
    struct Listener {
        const void* key;
        std::function<void(Args...)> fn;
    };
    std::vector<Listener> m_listeners;
};

template <class... Args> struct FieldTraits<ActionList<Args...>> {
    static void read(ActionList<Args...>& f, const json::Value& v, ReadContext& c) {
        actionlist_detail::read(f.bindings, v, c, ActionList<Args...>::paramTypes());
    }
    static json::Value write(const ActionList<Args...>& f) {
        return actionlist_detail::write(f.bindings);
    }
    static void copy(ActionList<Args...>& d, const ActionList<Args...>& s, const CloneContext& c) {
        actionlist_detail::copy(d.bindings, s.bindings, c);
    }
    static constexpr const char* name = "action list";
};
