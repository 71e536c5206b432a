// The live (active and enabled) components of one kind, kept by their own enable and
// disable hooks. The renderer reads these lists each frame instead of searching every
// component of the scene: with thousands of components the search cost more than
// drawing. Removal swaps the last entry in, so the order is that of the enables, not
// of creation. Main thread only.
#pragma once

#include <cstddef>
#include <vector>

template <class T> class LiveList {
public:
    static const std::vector<T*>& all() { return list(); }
    static void add(T* t, size_t& slot) {
        slot = list().size();
        list().push_back(t);
    }
    static void remove(T* t, size_t& slot) {
        auto& v = list();
        if (slot >= v.size() || v[slot] != t) return;
        v[slot] = v.back();
        v[slot]->liveSlot() = slot;
        v.pop_back();
        slot = static_cast<size_t>(-1);
    }

private:
    static std::vector<T*>& list() {
        static std::vector<T*> v;
        return v;
    }
};
