// Checked references to engine objects (scene objects and components).
//
// Every HostObject owns a slot in one handle table; a Ref<T> remembers the slot and its
// generation. When the object is freed the generation moves on, so every Ref to it
// reads as none from then on: `if (!m_Sprite)` works and nothing dangles. Static
// instance fields (`AudioSampler::instance`, ...) are Refs too, so they clear themselves.
// Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

class HostObject {
public:
    HostObject();
    virtual ~HostObject();
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    uint32_t handleSlot() const { return m_slot; }
    uint32_t handleGeneration() const { return m_gen; }

private:
    uint32_t m_slot;
    uint32_t m_gen;
};

namespace handles {
struct Entry {
    HostObject* ptr = nullptr;
    uint32_t gen = 0;
};
// The table; exposed inline so that Ref::get is a load and a compare.
extern Entry* g_entries;
inline bool alive(uint32_t slot, uint32_t gen) { return g_entries[slot].gen == gen; }
} // namespace handles

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) {
        reset(o.get());
    }
    Ref& operator=(T* p) {
        reset(p);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        m_ptr = nullptr;
        return *this;
    }

    T* get() const {
        if (!m_ptr) return nullptr;
        return handles::alive(m_slot, m_gen) ? m_ptr : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    // True if a target was set once and has since been destroyed.
    bool wasDestroyed() const { return m_ptr && !handles::alive(m_slot, m_gen); }

private:
    void reset(T* p) {
        m_ptr = p;
        if (p) {
            m_slot = static_cast<const HostObject*>(p)->handleSlot();
            m_gen = static_cast<const HostObject*>(p)->handleGeneration();
        }
    }
    T* m_ptr = nullptr;
    uint32_t m_slot = 0;
    uint32_t m_gen = 0;
};
