/*
 * Hands each engine object a slot in one shared table and takes it back on destruction, which is
 * what lets a Ref notice that its target is gone.
 */
#include "host/scene/Ref.h"

namespace handles {
namespace {
struct Table {
    std::vector<Entry> entries;
    std::vector<uint32_t> freeSlots;
    Table() {
        entries.reserve(1024);
        entries.push_back({}); // slot 0 is never used
    }
};
Table& table() {
    static Table t;
    return t;
}
} // namespace
Entry* g_entries = table().entries.data();
} // namespace handles

HostObject::HostObject() {
    auto& t = handles::table();
    if (!t.freeSlots.empty()) {
        m_slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        m_slot = static_cast<uint32_t>(t.entries.size());
        t.entries.push_back({});
        // push_back may move the entries, and Ref::get reads through this pointer, so it must be
        // refreshed.
        handles::g_entries = t.entries.data();
    }
    auto& e = t.entries[m_slot];
    e.ptr = this;
    m_gen = e.gen;
}

HostObject::~HostObject() {
    auto& t = handles::table();
    auto& e = t.entries[m_slot];
    e.ptr = nullptr;
    // A Ref made at generation 0 no longer matches once this is 1, even after the slot is reused.
    e.gen++;
    t.freeSlots.push_back(m_slot);
}
