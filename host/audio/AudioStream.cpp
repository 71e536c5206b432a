/*
 * A ring of interleaved frames indexed by two running counters: write() advances m_head, read()
 * and discard() move m_tail, and the difference is what is buffered. Each release store pairs with
 * the other side's acquire load, so samples are in place before the count that covers them is
 * seen.
 */
#include "host/audio/AudioStream.h"

#include <algorithm>

AudioStream::AudioStream(int channels, size_t capacityFrames) : m_channels(std::clamp(channels, 1, 2)) {
    // Doubling from 1024 keeps the size a power of two, so `& (m_capacity - 1)` can replace a
    // modulo: 48000 requested gives 65536.
    m_capacity = 1024;
    while (m_capacity < capacityFrames) m_capacity <<= 1;
    m_data.reset(new float[m_capacity * size_t(m_channels)]());
}

size_t AudioStream::write(const float* in, size_t frames) {
    size_t h = m_head.load(std::memory_order_relaxed);
    // Head 1000 and tail 0 in a ring of 1024 leave room for 24.
    size_t room = m_capacity - (h - m_tail.load(std::memory_order_acquire));
    size_t n = std::min(frames, room);
    const size_t ch = size_t(m_channels);
    for (size_t i = 0; i < n; ++i) {
        size_t idx = ((h + i) & (m_capacity - 1)) * ch;
        for (size_t c = 0; c < ch; ++c) m_data[idx + c] = in[i * ch + c];
    }
    m_head.store(h + n, std::memory_order_release);
    if (n < frames) m_dropped.fetch_add(frames - n, std::memory_order_relaxed);
    return n;
}

size_t AudioStream::read(float* out, size_t frames) {
    size_t t = m_tail.load(std::memory_order_relaxed);
    size_t n = std::min(frames, m_head.load(std::memory_order_acquire) - t);
    const size_t ch = size_t(m_channels);
    for (size_t i = 0; i < n; ++i) {
        size_t idx = ((t + i) & (m_capacity - 1)) * ch;
        for (size_t c = 0; c < ch; ++c) out[i * ch + c] = m_data[idx + c];
    }
    m_tail.store(t + n, std::memory_order_release);
    return n;
}

size_t AudioStream::available() const {
    return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire);
}

void AudioStream::discard() { m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release); }
