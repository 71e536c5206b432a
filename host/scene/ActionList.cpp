/*
 * Turns the binding lists of a scene file into callable bindings, runs them, writes them back and
 * carries them over to clones. Reading has two steps: the strings and the constant are stored at
 * once, while the target, component and method are looked up in a callback given to
 * ctx.resolveObject. An entry with missing strings or a failed lookup keeps its place in the list
 * but has no method, so calling it does nothing. The texts kept from the file serve the error
 * messages and the writing of a binding whose target is gone.
 */
#include "host/scene/ActionList.h"

#include <exception>

#include "host/core/Log.h"
#include "host/scene/Scene.h"

// The target is fetched on each call because it may have been destroyed since loading. dynamicArgs
// is used only by a dynamic binding; its pointers carry no type, so the call relies on the
// parameter check done in read.
void ActionBinding::call(const void* const* dynamicArgs) const {
    Component* c = target.get();
    if (!c || !method) return;
    Scene::guarded(c, method->name.c_str(), [&] {
        if (dynamic) method->call(c, dynamicArgs);
        else method->callConst(c, arg);
    });
}

namespace actionlist_detail {

static const char* kindWord(ArgKind k) {
    switch (k) {
    case ArgKind::Int: return "a whole number";
    case ArgKind::Float: return "a number";
    case ArgKind::Bool: return "true or false";
    case ArgKind::String: return "a string";
    default: return "no constant";
    }
}

void read(std::vector<ActionBinding>& out, const json::Value& v, ReadContext& ctx,
          const std::vector<std::type_index>& dynamicParams) {
    if (!v.isArray()) {
        ctx.error(v, std::string("expected a list of bindings, found ") + json::kindName(v.kind));
        return;
    }
    // The list gets its full size before the first lookup, because the callbacks keep a pointer to
    // it and an index. Rejected entries stay as default bindings, so index i still matches entry i
    // of the file.
    out.clear();
    out.resize(v.items.size());
    for (size_t i = 0; i < v.items.size(); ++i) {
        const json::Value& e = v.items[i];
        if (!e.isObject()) {
            ctx.error(e, "expected a binding {\"target\", \"component\", \"method\"}");
            continue;
        }
        const json::Value* t = e.find("target");
        const json::Value* comp = e.find("component");
        const json::Value* m = e.find("method");
        const json::Value* a = e.find("arg");
        for (auto& [k, x] : e.members)
            if (k != "target" && k != "component" && k != "method" && k != "arg")
                ctx.error(x, "unknown binding member \"" + k + "\"");
        if (!t || !t->isString() || !comp || !comp->isString() || !m || !m->isString()) {
            ctx.error(e, "a binding needs \"target\", \"component\" and \"method\" strings");
            continue;
        }
        ActionBinding& b = out[i];
        b.targetPath = t->string;
        b.componentName = comp->string;
        b.methodName = m->string;
        if (a) {
            // The string "dynamic" is tested first, so it cannot be given as constant text. A
            // whole number fills both i and f: an arg of 3 is stored as i = 3 and f = 3.0, ready
            // for a float parameter.
            if (a->isString() && a->string == "dynamic") b.dynamic = true;
            else if (a->isBool()) b.arg.kind = ArgKind::Bool, b.arg.b = a->boolean;
            else if (a->isNumber() && a->isInteger) b.arg.kind = ArgKind::Int, b.arg.i = a->integer, b.arg.f = static_cast<double>(a->integer);
            else if (a->isNumber()) b.arg.kind = ArgKind::Float, b.arg.f = a->number;
            else if (a->isString()) b.arg.kind = ArgKind::String, b.arg.s = a->string;
            else ctx.error(*a, "an argument is a number, a bool, a string or \"dynamic\"");
        }
        const json::Value* at = &e;
        std::vector<ActionBinding>* list = &out;
        // The callback holds the list by pointer and ctx by reference, so both must still exist,
        // and the list must keep its length, whenever it runs. dynamicParams is captured by value
        // because FieldTraits passes in a temporary.
        ctx.resolveObject(*t, [list, i, at, &ctx, dynamicParams](SceneObject* o) {
            ActionBinding& b = (*list)[i];
            if (!o) {
                ctx.error(*at, "a binding's target cannot be null");
                return;
            }
            const auto& comps = o->components();
            // The first component with the name wins; a second one of the same type on that object
            // cannot be reached from a scene file.
            for (size_t k = 0; k < comps.size(); ++k)
                if (comps[k]->type().name == b.componentName) {
                    b.target = comps[k].get();
                    b.componentIndex = static_cast<int>(k);
                    break;
                }
            if (!b.target) {
                ctx.error(*at, "\"" + b.targetPath + "\" has no component " + b.componentName);
                return;
            }
            const MethodInfo* m = b.target->type().findMethod(b.methodName);
            if (!m) {
                ctx.error(*at, b.componentName + " has no registered method \"" + b.methodName + "\"");
                b.target = nullptr;
                return;
            }
            if (b.dynamic) {
                // Types must match exactly and in order, without even int to float, because the
                // method receives raw pointers to the arguments.
                if (m->params != dynamicParams) {
                    ctx.error(*at, b.componentName + "." + b.methodName +
                                       " does not take the arguments this list passes");
                    b.target = nullptr;
                    return;
                }
            } else {
                if (!m->callConst) {
                    ctx.error(*at, b.componentName + "." + b.methodName +
                                       " takes arguments a scene constant cannot give; use \"arg\": \"dynamic\"");
                    b.target = nullptr;
                    return;
                }
                ArgKind want = m->kinds.empty() ? ArgKind::None : m->kinds[0];
                // A whole number will do for a float, and a missing arg is accepted where a value
                // is wanted, leaving a constant of kind None. With want = Float, an Int passes and
                // a String fails.
                bool ok = want == b.arg.kind || (want == ArgKind::Float && b.arg.kind == ArgKind::Int) ||
                          (want != ArgKind::None && b.arg.kind == ArgKind::None);
                if (want == ArgKind::None && b.arg.kind != ArgKind::None) ok = false;
                if (!ok) {
                    ctx.error(*at, b.componentName + "." + b.methodName + " takes " + kindWord(want) +
                                       ", the binding gives " + kindWord(b.arg.kind));
                    b.target = nullptr;
                    return;
                }
            }
            // Set last, so a binding has a method only once the checks above have passed.
            b.method = m;
        });
    }
}

void reportListenerException() {
    std::string what = currentExceptionText();
    Log::error("exception in an action list listener: " + what);
}

json::Value write(const std::vector<ActionBinding>& in) {
    json::Value a = json::Value::makeArray();
    for (auto& b : in) {
        json::Value o = json::Value::makeObject();
        Component* c = b.target.get();
        // A live target gives its present path, so an object moved since loading is written where
        // it is now.
        o.set("target", json::Value::makeString(c ? c->object().transform().path() : b.targetPath));
        o.set("component", json::Value::makeString(b.componentName));
        o.set("method", json::Value::makeString(b.methodName));
        if (b.dynamic) o.set("arg", json::Value::makeString("dynamic"));
        else switch (b.arg.kind) {
            case ArgKind::Int: o.set("arg", json::Value::makeInt(b.arg.i)); break;
            case ArgKind::Float: o.set("arg", json::Value::makeNumber(b.arg.f)); break;
            case ArgKind::Bool: o.set("arg", json::Value::makeBool(b.arg.b)); break;
            case ArgKind::String: o.set("arg", json::Value::makeString(b.arg.s)); break;
            default: break;
            }
        a.add(std::move(o));
    }
    return a;
}

void copy(std::vector<ActionBinding>& dst, const std::vector<ActionBinding>& src,
          const CloneContext& ctx) {
    dst = src;
    for (auto& b : dst) {
        Component* c = b.target.get();
        if (!c) continue;
        Component* copy = ctx.remapComponent(c);
        // A target outside the cloned tree comes back unchanged and stays shared with the source.
        // One without a counterpart becomes null, and call then skips it.
        if (copy == c) continue;
        b.target = copy;
        b.componentIndex = 0;
        if (copy) {
            const auto& comps = copy->object().components();
            for (size_t k = 0; k < comps.size(); ++k)
                if (comps[k].get() == copy) b.componentIndex = static_cast<int>(k);
        }
    }
}

} // namespace actionlist_detail
