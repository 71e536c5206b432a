// A bounded single-producer single-consumer queue: the main thread hands commands to the
// audio thread and the audio thread hands back what it is done with, without locks or
// allocation on either side. One thread pushes, one thread pops; which thread plays
// which role may change only while the other side is known to be idle (device stopped).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

template <class T, size_t Capacity> class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    bool push(const T& v) {
        size_t h = m_head.load(std::memory_order_relaxed);
        if (h - m_tail.load(std::memory_order_acquire) >= Capacity) return false;
        m_items[h & (Capacity - 1)] = v;
        m_head.store(h + 1, std::memory_order_release);
        return true;
    }
    bool pop(T& out) {
        size_t t = m_tail.load(std::memory_order_relaxed);
        if (t == m_head.load(std::memory_order_acquire)) return false;
        out = m_items[t & (Capacity - 1)];
        m_tail.store(t + 1, std::memory_order_release);
        return true;
    }
    size_t sizeApprox() const {
        return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire);
    }

private:
    std::array<T, Capacity> m_items{};
    alignas(64) std::atomic<size_t> m_head{0};
    alignas(64) std::atomic<size_t> m_tail{0};
};
