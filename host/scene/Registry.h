// The component registry: every component type is registered once, with its
// scene-settable fields and its invokable methods.
//
//   class ObjectScale : public Behaviour {
//   public:
//       FrequencyRange frequencyRange = FrequencyRange::Bass;
//       float sensitivity = 1.0f;
//       Ref<Transform> target;
//       void Boost(float amount);
//       static void Describe(ComponentType<ObjectScale>& t) {
//           t.field("frequencyRange", &ObjectScale::frequencyRange)
//            .field("sensitivity", &ObjectScale::sensitivity, {"sens"})   // alias
//            .field("target", &ObjectScale::target)
//            .method("Boost", &ObjectScale::Boost);
//       }
//   };
//   BS_COMPONENT(ObjectScale)          // in ObjectScale.cpp
//
// BS_COMPONENT does not register anything by itself: it defines the type's registration
// step, and the build collects every BS_COMPONENT line of a library's sources into that
// library's one register function (registerVisualsComponents() for visuals/, declared
// in visuals/Components.h). A program calls the register functions of the libraries it
// uses before it loads a scene; each also registers the libraries it is built on, and
// calling one twice does nothing. docs/components.md tells the whole story.
//
// The same description serves scene loading and writing, clone, schedule-by-name,
// scene-bound action lists and the trace. A field's name is its JSON key.
// Plain records used as fields (settings structs) describe themselves the same way with
// `static void Describe(RecordType<S>& t)`. Enums name their values with BS_ENUM_NAMES.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "host/core/Json.h"
#include "host/math/Math.h"
#include "host/scene/Component.h"

class SceneObject;

// What a field reader may ask of the scene loader.
class ReadContext {
public:
    virtual ~ReadContext() = default;
    // Records a load error at `at` ("wrong type", "unknown value"); the loader adds the
    // file, object path, component and field.
    virtual void error(const json::Value& at, std::string what) = 0;
    // Resolves an object path ("Root/Child") once every object of the scene exists;
    // `set` receives nullptr for JSON null. A path that names nothing is an error.
    virtual void resolveObject(const json::Value& path, std::function<void(SceneObject*)> set) = 0;
    // Loads (or finds in the cache) an asset of the given type from a content path.
    virtual std::shared_ptr<void> loadAsset(std::type_index type, const std::string& path,
                                            const json::Value& at) = 0;
};

// Maps objects of a cloned tree to their copies, so that references inside the copied
// tree point at the copies and references outside it stay as they are.
class CloneContext {
public:
    virtual ~CloneContext() = default;
    virtual SceneObject* remap(SceneObject* original) const = 0;
    // The copy of a component: itself when it lies outside the copied tree, nullptr when
    // it has no copy. The default finds it by position on the copied object, which is
    // right unless the original had components being destroyed (not copied).
    virtual Component* remapComponent(Component* original) const;
};

// An asset a scene value names, found from the JSON alone (nothing is built), so that
// background scene loads can load assets on their worker thread ahead of the build.
struct AssetRequest {
    std::type_index type;
    std::string path;
};

struct EnumInfo;
struct FieldInfo;

struct FieldOps {
    const char* typeName;
    void (*read)(void* field, const json::Value& v, ReadContext& ctx);
    json::Value (*write)(const void* field);
    void (*copy)(void* dst, const void* src, const CloneContext& ctx);
    // Adds the assets a value of this field names (none for most kinds).
    void (*assets)(const json::Value& v, std::vector<AssetRequest>& out);
    // The shape of the kind, for tools that make values of any field (the registry's
    // round-trip test); nullptr where it does not apply.
    json::Value (*writeDefault)();                   // a value-initialised field, written
    const EnumInfo* (*enumInfo)();                   // enums: the value names
    const std::vector<FieldInfo>* (*recordFields)(); // described records: their fields
    const FieldOps* (*element)();                    // lists: the element's kind
    std::type_index (*valueType)();                  // the C++ type; T for Ref<T> and assets
    bool (*accepts)(SceneObject* o);                 // references: whether `o` has a T
};

// FieldTraits<F> teaches the registry one C++ field type: read, write, copy.
template <class F, class = void> struct FieldTraits; // specialisations below and in Registry.cpp

template <class F> const FieldOps& fieldOps();

struct FieldInfo {
    std::string name;
    std::vector<std::string> aliases;
    const FieldOps* ops = nullptr;
    std::function<void*(void* owner)> address; // owner: Component* (as void*) or record*
    // The largest value a scene may give a number field (`.atMost(n)`): counts that size
    // memory or work carry one, so that one number in a file cannot ask for gigabytes.
    double maxValue = std::numeric_limits<double>::infinity();
    bool matches(std::string_view key) const;
};

// Argument kinds a scene-bound call can carry as a constant.
enum class ArgKind : uint8_t { None, Int, Float, Bool, String, Other };

// A constant argument as a scene file gives it.
struct ConstArg {
    ArgKind kind = ArgKind::None;
    int64_t i = 0;
    double f = 0;
    bool b = false;
    std::string s;
};

struct MethodInfo {
    std::string name;
    std::vector<std::type_index> params;
    std::vector<ArgKind> kinds;
    // Calls with one pointer per parameter, each pointing at a value of that type.
    std::function<void(Component*, const void* const* args)> call;
    // Calls with a scene constant converted to the parameter's type (methods with no
    // parameter, or one int, float, bool, enum or string parameter).
    std::function<void(Component*, const ConstArg& arg)> callConst;
};

struct TypeInfo {
    std::string name;
    std::type_index cpp = typeid(void);
    uint16_t hooks = HookAll;
    Component* (*create)() = nullptr; // nullptr for abstract types
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    bool registered = false;
    const FieldInfo* findField(std::string_view nameOrAlias) const;
    const MethodInfo* findMethod(std::string_view name) const;
};

namespace registry {
const TypeInfo* find(std::string_view name);
std::vector<const TypeInfo*> all();
void add(TypeInfo* t);
// For a component name some library of this build declares, the register function
// that adds it ("registerVisualsComponents" for "Rotate"); nullptr for any other name.
// The build writes this table from the libraries' BS_COMPONENT lines, so that a program
// that forgot a register call is told which one.
const char* registerFunctionOf(std::string_view componentName);
} // namespace registry

template <class T> constexpr uint16_t hookMaskOf() {
    uint16_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>)
        m |= HookPhysicsStep;
    if constexpr (!std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) m |= HookFrame;
    if constexpr (!std::is_same_v<decltype(&T::onAfterFrame), void (Component::*)()>)
        m |= HookAfterFrame;
    if constexpr (!std::is_same_v<decltype(&T::onOverlay), void (Component::*)()>)
        m |= HookOverlay;
    if constexpr (!std::is_same_v<decltype(&T::onFirstFrame), void (Component::*)()>)
        m |= HookFirstFrame;
    using ContactHook = void (Component::*)(const Collision&);
    if constexpr (!std::is_same_v<decltype(&T::onContactBegin), ContactHook> ||
                  !std::is_same_v<decltype(&T::onContactStay), ContactHook> ||
                  !std::is_same_v<decltype(&T::onContactEnd), ContactHook>)
        m |= HookContacts;
    using VolumeHook = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::onVolumeEnter), VolumeHook> ||
                  !std::is_same_v<decltype(&T::onVolumeStay), VolumeHook> ||
                  !std::is_same_v<decltype(&T::onVolumeExit), VolumeHook>)
        m |= HookVolumes;
    return m;
}

template <class T> class ComponentTypeBase;

// The type record of T, created and described on first use, registered or not: a
// component added from C++ clones and writes its fields even in a program that never
// registered its type by name.
template <class T> TypeInfo& typeInfoOf() {
    static TypeInfo info = [] {
        TypeInfo t;
        t.cpp = typeid(T);
        t.name = typeid(T).name();
        t.hooks = hookMaskOf<T>();
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            t.create = []() -> Component* { return new T(); };
        ComponentTypeBase<T> ct(t);
        if constexpr (requires { T::Describe(ct); }) T::Describe(ct);
        return t;
    }();
    return info;
}

// Shared field/method builder for components (Owner = T) and records.
template <class T, bool IsComponent> class FieldSetBuilder {
public:
    explicit FieldSetBuilder(std::vector<FieldInfo>& fields) : m_fields(fields) {}

    template <class F, class C>
    void field(const char* name, F C::*mp, std::initializer_list<const char*> aliases) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        FieldInfo f;
        f.name = name;
        for (auto* a : aliases) f.aliases.emplace_back(a);
        f.ops = &fieldOps<F>();
        if constexpr (IsComponent)
            f.address = [mp](void* owner) -> void* {
                return &(static_cast<T*>(static_cast<Component*>(owner))->*mp);
            };
        else
            f.address = [mp](void* owner) -> void* { return &(static_cast<T*>(owner)->*mp); };
        m_fields.push_back(std::move(f));
    }

private:
    std::vector<FieldInfo>& m_fields;
};

template <class A> constexpr ArgKind argKindOf() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
    else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) return ArgKind::Int;
    else if constexpr (std::is_floating_point_v<D>) return ArgKind::Float;
    else if constexpr (std::is_same_v<D, std::string>) return ArgKind::String;
    else return ArgKind::Other;
}

template <class T> class ComponentTypeBase {
public:
    explicit ComponentTypeBase(TypeInfo& info) : m_info(info) {}
    TypeInfo& info() { return m_info; }

    template <class F, class C>
    ComponentTypeBase& field(const char* name, F C::*mp,
                             std::initializer_list<const char*> aliases = {}) {
        FieldSetBuilder<T, true> b(m_info.fields);
        b.field(name, mp, aliases);
        return *this;
    }

    // The upper bound of the field described last: a scene value above it is a load
    // error naming the field and the bound. Give one to every count that sizes memory
    // or work (cells, particles, copies), and say it in the field's comment.
    ComponentTypeBase& atMost(double most) {
        m_info.fields.back().maxValue = most;
        return *this;
    }

    // A method callable by name (schedule, scene-bound actions, animation events).
    template <class C, class R, class... A>
    ComponentTypeBase& method(const char* name, R (C::*fn)(A...)) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        MethodInfo m;
        m.name = name;
        m.params = {std::type_index(typeid(std::remove_cvref_t<A>))...};
        m.kinds = {argKindOf<A>()...};
        m.call = [fn](Component* c, const void* const* args) {
            invokeWith(static_cast<T*>(c), fn, args, std::index_sequence_for<A...>{});
        };
        if constexpr (sizeof...(A) == 0) {
            m.callConst = [fn](Component* c, const ConstArg&) { (static_cast<T*>(c)->*fn)(); };
        } else if constexpr (sizeof...(A) == 1) {
            using P = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
            if constexpr (argKindOf<P>() != ArgKind::Other)
                m.callConst = [fn](Component* c, const ConstArg& a) {
                    P v{};
                    if constexpr (std::is_same_v<P, bool>) v = a.kind == ArgKind::Bool ? a.b : a.i != 0;
                    else if constexpr (std::is_integral_v<P>)
                        v = a.kind == ArgKind::Float ? math::saturatingCast<P>(a.f)
                                                     : static_cast<P>(std::clamp<int64_t>(
                                                           a.i, int64_t(std::numeric_limits<P>::min()),
                                                           int64_t(std::min<uint64_t>(std::numeric_limits<P>::max(),
                                                                                      uint64_t(INT64_MAX)))));
                    else if constexpr (std::is_enum_v<P>)
                        v = static_cast<P>(a.kind == ArgKind::Float ? math::saturatingCast<int>(a.f)
                                                                    : math::saturatingCast<int>(double(a.i)));
                    else if constexpr (std::is_floating_point_v<P>)
                        v = static_cast<P>(a.kind == ArgKind::Int ? static_cast<double>(a.i) : a.f);
                    else v = a.s;
                    (static_cast<T*>(c)->*fn)(v);
                };
        }
        m_info.methods.push_back(std::move(m));
        return *this;
    }

    // Takes over the fields and methods a base class registered.
    template <class Base> ComponentTypeBase& inherit() {
        static_assert(std::is_base_of_v<Base, T>);
        const TypeInfo& b = typeInfoOf<Base>();
        for (auto& f : b.fields) m_info.fields.push_back(f);
        for (auto& m : b.methods) m_info.methods.push_back(m);
        return *this;
    }

private:
    template <class C, class R, class... A, size_t... I>
    static void invokeWith(T* self, R (C::*fn)(A...), const void* const* args,
                           std::index_sequence<I...>) {
        (self->*fn)(*static_cast<std::remove_reference_t<A>*>(
            const_cast<void*>(args[I]))...);
    }
    TypeInfo& m_info;
};

template <class T> using ComponentType = ComponentTypeBase<T>;

template <class S> class RecordType {
public:
    explicit RecordType(std::vector<FieldInfo>& f) : m_fields(f) {}
    template <class F, class C>
    RecordType& field(const char* name, F C::*mp, std::initializer_list<const char*> aliases = {}) {
        FieldSetBuilder<S, false> b(m_fields);
        b.field(name, mp, aliases);
        return *this;
    }
    // As ComponentType::atMost.
    RecordType& atMost(double most) {
        m_fields.back().maxValue = most;
        return *this;
    }

private:
    std::vector<FieldInfo>& m_fields;
};

template <class S>
concept DescribedRecord = requires(RecordType<S>& t) { S::Describe(t); };

template <class S> const std::vector<FieldInfo>& recordFields() {
    static std::vector<FieldInfo> fields = [] {
        std::vector<FieldInfo> f;
        RecordType<S> t(f);
        S::Describe(t);
        return f;
    }();
    return fields;
}

// Makes T findable by `name` (scene files, addComponent(name)). A second call for the
// same type does nothing. Libraries do not call this directly: see BS_COMPONENT.
template <class T> bool registerComponent(const char* name) {
    TypeInfo& t = typeInfoOf<T>();
    if (t.registered) return true;
    t.name = name;
    t.registered = true;
    registry::add(&t);
    return true;
}

// In a library's .cpp, at namespace scope and at the start of a line (the build finds
// these lines): defines the registration step of component type T under its class name,
// which the library's generated register function calls. T is a plain class name (write
// a using-declaration for a type in a namespace).
#define BS_COMPONENT(T)                                                                      \
    void bsRegisterComponent_##T();                                                         \
    void bsRegisterComponent_##T() { ::registerComponent<T>(#T); }
// The same under a scene name other than the class name: BS_COMPONENT_NAMED(UiImage, "Image").
#define BS_COMPONENT_NAMED(T, NAME)                                                          \
    void bsRegisterComponent_##T();                                                         \
    void bsRegisterComponent_##T() { ::registerComponent<T>(NAME); }
// A registration step that is not a component (asset loaders, backends): the library's
// register function runs the body that follows, once.
//   BS_REGISTER_STEP(RenderAssetLoaders) { Assets::registerLoader<Texture>(...); }
#define BS_REGISTER_STEP(NAME)                                                               \
    void bsRegisterStep_##NAME();                                                           \
    void bsRegisterStep_##NAME()

// ---- enum names ---------------------------------------------------------------------

struct EnumInfo {
    std::vector<std::pair<std::string, int>> values;
    const char* nameOf(int v) const;
    bool valueOf(std::string_view name, int& out) const;
};
template <class E> struct EnumNames; // specialise with BS_ENUM_NAMES

// BS_ENUM_NAMES(FrequencyRange, "SubBase", "Bass", ...): names of values 0, 1, 2, ...
#define BS_ENUM_NAMES(E, ...)                                                                \
    template <> struct EnumNames<E> {                                                        \
        static const EnumInfo& info() {                                                      \
            static const EnumInfo i = [] {                                                   \
                EnumInfo r;                                                                  \
                int n = 0;                                                                   \
                for (const char* s : {__VA_ARGS__}) r.values.emplace_back(s, n++);           \
                return r;                                                                    \
            }();                                                                             \
            return i;                                                                        \
        }                                                                                    \
    };

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::info(); };

// ---- field traits --------------------------------------------------------------------

namespace fieldio {
// Readers for the base kinds; each reports a type error through ctx.
bool readBool(const json::Value& v, ReadContext& ctx, bool& out);
bool readInt(const json::Value& v, ReadContext& ctx, int64_t& out);
bool readFloat(const json::Value& v, ReadContext& ctx, double& out);
bool readString(const json::Value& v, ReadContext& ctx, std::string& out);
bool readFloats(const json::Value& v, ReadContext& ctx, float* out, int n, const char* what);
bool readEnum(const json::Value& v, ReadContext& ctx, const EnumInfo& e, int& out);
json::Value writeFloats(const float* in, int n);
void readFields(void* owner, const std::vector<FieldInfo>& fields, const json::Value& v,
                ReadContext& ctx);
// Reads one field's value into `owner` and checks it against the field's bound
// (`inRecord`: a field of a described record, named in the error).
void readField(const FieldInfo& f, void* owner, const json::Value& v, ReadContext& ctx, bool inRecord = false);
json::Value writeFields(const void* owner, const std::vector<FieldInfo>& fields);
void copyFields(void* dst, const void* src, const std::vector<FieldInfo>& fields,
                const CloneContext& ctx);
void collectAssets(const std::vector<FieldInfo>& fields, const json::Value& v,
                   std::vector<AssetRequest>& out);
void resolveRef(const json::Value& v, ReadContext& ctx, std::function<void(SceneObject*)> set);
json::Value writeObjectRef(const SceneObject* o);
std::string assetPathOf(const void* asset);
} // namespace fieldio

template <> struct FieldTraits<bool> {
    static void read(bool& f, const json::Value& v, ReadContext& c) { fieldio::readBool(v, c, f); }
    static json::Value write(const bool& f) { return json::Value::makeBool(f); }
    static constexpr const char* name = "bool";
};
template <class I>
struct FieldTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static void read(I& f, const json::Value& v, ReadContext& c) {
        int64_t x;
        if (!fieldio::readInt(v, c, x)) return;
        // A value the field cannot hold would wrap silently (300 in a byte reads as 44).
        bool fits;
        if constexpr (std::is_unsigned_v<I>)
            fits = x >= 0 && (sizeof(I) >= sizeof(int64_t) ||
                              static_cast<uint64_t>(x) <= static_cast<uint64_t>(std::numeric_limits<I>::max()));
        else
            fits = x >= static_cast<int64_t>(std::numeric_limits<I>::min()) &&
                   x <= static_cast<int64_t>(std::numeric_limits<I>::max());
        if (!fits) {
            c.error(v, "value " + std::to_string(x) + " is out of range (" +
                           std::to_string(std::numeric_limits<I>::min()) + " to " +
                           std::to_string(std::numeric_limits<I>::max()) + ")");
            return;
        }
        f = static_cast<I>(x);
    }
    static json::Value write(const I& f) { return json::Value::makeInt(static_cast<int64_t>(f)); }
    static constexpr const char* name = "int";
};
template <class F> struct FieldTraits<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static void read(F& f, const json::Value& v, ReadContext& c) {
        double x;
        if (!fieldio::readFloat(v, c, x)) return;
        if (std::isfinite(x) && !std::isfinite(static_cast<F>(x))) {
            c.error(v, "value is too large for this field (a single-precision number)");
            return;
        }
        f = static_cast<F>(x);
    }
    static json::Value write(const F& f) {
        // Through float's shortest form, so 0.1f is written "0.1", not 0.100000001.
        if constexpr (std::is_same_v<F, float>) {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, f);
            double d = 0;
            std::from_chars(buf, r.ptr, d);
            return json::Value::makeNumber(d);
        } else {
            return json::Value::makeNumber(f);
        }
    }
    static constexpr const char* name = "number";
};
template <> struct FieldTraits<std::string> {
    static void read(std::string& f, const json::Value& v, ReadContext& c) {
        fieldio::readString(v, c, f);
    }
    static json::Value write(const std::string& f) { return json::Value::makeString(f); }
    static constexpr const char* name = "string";
};
template <class V>
struct FieldTraits<V, std::enable_if_t<std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> ||
                                       std::is_same_v<V, Vec4> || std::is_same_v<V, Quat>>> {
    static constexpr int N = sizeof(V) / sizeof(float);
    static void read(V& f, const json::Value& v, ReadContext& c) {
        fieldio::readFloats(v, c, reinterpret_cast<float*>(&f), N, "a vector");
    }
    static json::Value write(const V& f) {
        return fieldio::writeFloats(reinterpret_cast<const float*>(&f), N);
    }
    static constexpr const char* name = "vector";
};
// Colours read as [r, g, b], [r, g, b, a] or "#rrggbb[aa]".
template <> struct FieldTraits<Color> {
    static void read(Color& f, const json::Value& v, ReadContext& c);
    static json::Value write(const Color& f);
    static constexpr const char* name = "colour";
};
template <class E> struct FieldTraits<E, std::enable_if_t<NamedEnum<E>>> {
    static void read(E& f, const json::Value& v, ReadContext& c) {
        int x;
        if (fieldio::readEnum(v, c, EnumNames<E>::info(), x)) f = static_cast<E>(x);
    }
    static json::Value write(const E& f) {
        const char* n = EnumNames<E>::info().nameOf(static_cast<int>(f));
        return n ? json::Value::makeString(n) : json::Value::makeInt(static_cast<int>(f));
    }
    static constexpr const char* name = "enum";
};
template <class S> struct FieldTraits<S, std::enable_if_t<DescribedRecord<S>>> {
    static void read(S& f, const json::Value& v, ReadContext& c) {
        fieldio::readFields(&f, recordFields<S>(), v, c);
    }
    static json::Value write(const S& f) { return fieldio::writeFields(&f, recordFields<S>()); }
    static void copy(S& d, const S& s, const CloneContext& c) {
        fieldio::copyFields(&d, &s, recordFields<S>(), c);
    }
    static void assets(const json::Value& v, std::vector<AssetRequest>& out) {
        fieldio::collectAssets(recordFields<S>(), v, out);
    }
    static constexpr const char* name = "record";
};
template <class T> struct FieldTraits<std::vector<T>> {
    static void read(std::vector<T>& f, const json::Value& v, ReadContext& c) {
        if (!v.isArray()) {
            c.error(v, std::string("expected a list, found ") + json::kindName(v.kind));
            return;
        }
        f.clear();
        f.resize(v.items.size());
        for (size_t i = 0; i < v.items.size(); ++i)
            fieldOps<T>().read(&f[i], v.items[i], c);
    }
    static json::Value write(const std::vector<T>& f) {
        json::Value a = json::Value::makeArray();
        for (auto& e : f) a.add(fieldOps<T>().write(&e));
        return a;
    }
    static void copy(std::vector<T>& d, const std::vector<T>& s, const CloneContext& c) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) fieldOps<T>().copy(&d[i], &s[i], c);
    }
    static void assets(const json::Value& v, std::vector<AssetRequest>& out) {
        if (v.isArray())
            for (auto& e : v.items) fieldOps<T>().assets(e, out);
    }
    static constexpr const char* name = "list";
};
// References to objects and components by object path ("Root/Child"); for a component
// type, the first component of that type on the named object.
template <class T> struct FieldTraits<Ref<T>> {
    static T* pick(SceneObject* o);
    static void read(Ref<T>& f, const json::Value& v, ReadContext& c) {
        if (v.isNull()) {
            f = nullptr;
            return;
        }
        Ref<T>* slot = &f;
        const json::Value* at = &v;
        fieldio::resolveRef(v, c, [slot, at, &c](SceneObject* o) {
            if (!o) {
                *slot = nullptr;
                return;
            }
            T* t = pick(o);
            if (!t) c.error(*at, "the object has no component of the referenced type");
            *slot = t;
        });
    }
    static json::Value write(const Ref<T>& f);
    static void copy(Ref<T>& d, const Ref<T>& s, const CloneContext& c);
    static constexpr const char* name = "reference";
};
// Assets (clips, textures, text) by content path.
template <class T> struct FieldTraits<std::shared_ptr<T>> {
    static void read(std::shared_ptr<T>& f, const json::Value& v, ReadContext& c) {
        if (v.isNull()) {
            f.reset();
            return;
        }
        std::string path;
        if (!fieldio::readString(v, c, path)) return;
        f = std::static_pointer_cast<T>(c.loadAsset(typeid(T), path, v));
    }
    static void assets(const json::Value& v, std::vector<AssetRequest>& out) {
        if (v.isString()) out.push_back({typeid(T), v.string});
    }
    static json::Value write(const std::shared_ptr<T>& f) {
        if (!f) return json::Value::makeNull();
        return json::Value::makeString(fieldio::assetPathOf(f.get()));
    }
    static constexpr const char* name = "asset";
};

namespace fieldshape {
template <class F> struct Element { using type = void; };
template <class T> struct Element<std::vector<T>> { using type = T; };
template <class F> struct Value { using type = F; };
template <class T> struct Value<Ref<T>> { using type = T; };
template <class T> struct Value<std::shared_ptr<T>> { using type = T; };
template <class F> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type {};
} // namespace fieldshape

template <class F> const FieldOps& fieldOps() {
    using Tr = FieldTraits<F>;
    using Elem = typename fieldshape::Element<F>::type;
    static const FieldOps ops{
        Tr::name,
        [](void* f, const json::Value& v, ReadContext& c) { Tr::read(*static_cast<F*>(f), v, c); },
        [](const void* f) -> json::Value { return Tr::write(*static_cast<const F*>(f)); },
        [](void* d, const void* s, const CloneContext& c) {
            if constexpr (requires(F& a, const F& b, const CloneContext& cc) { Tr::copy(a, b, cc); })
                Tr::copy(*static_cast<F*>(d), *static_cast<const F*>(s), c);
            else
                *static_cast<F*>(d) = *static_cast<const F*>(s);
        },
        [](const json::Value& v, std::vector<AssetRequest>& out) {
            if constexpr (requires { Tr::assets(v, out); }) Tr::assets(v, out);
        },
        []() -> json::Value {
            if constexpr (std::is_default_constructible_v<F>) {
                const F f{};
                return Tr::write(f);
            } else {
                return json::Value::makeNull();
            }
        },
        []() -> const EnumInfo* {
            if constexpr (NamedEnum<F>) return &EnumNames<F>::info();
            else return nullptr;
        },
        []() -> const std::vector<FieldInfo>* {
            if constexpr (DescribedRecord<F>) return &::recordFields<F>();
            else return nullptr;
        },
        []() -> const FieldOps* {
            if constexpr (std::is_void_v<Elem>) return nullptr;
            else return &fieldOps<Elem>();
        },
        []() -> std::type_index { return typeid(typename fieldshape::Value<F>::type); },
        fieldshape::IsRef<F>::value
            ? +[](SceneObject* o) -> bool {
                  if constexpr (fieldshape::IsRef<F>::value) return Tr::pick(o) != nullptr;
                  else return false;
              }
            : nullptr};
    return ops;
}
