// A live feed of samples for a clip to play: a capture device (or a file standing in for
// one) writes, the mixer reads. Lock-free, one writer thread and one reader thread;
// what does not fit is dropped, what is missing plays as silence.
//
// A streamed clip is endless: it plays until stopped, has no length and no position to
// seek. It plays on one source at a time. Unless `monitored`, it is not sent to the
// output (no feedback from a microphone into the speakers), but its source's taps still
// see it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

class AudioStream {
public:
    // `channels` 1 or 2; room for `capacityFrames` frames between writer and reader.
    explicit AudioStream(int channels, size_t capacityFrames = 48000);
    int channels() const { return m_channels; }

    // Writer side. Returns the frames taken (all of them unless the reader fell behind).
    size_t write(const float* interleaved, size_t frames);
    // Reader side (the mixer). Returns the frames read.
    size_t read(float* interleaved, size_t frames);
    size_t available() const;
    // Drops whatever is buffered (reader side), e.g. when playback restarts.
    void discard();

    void setMonitored(bool on) { m_monitored.store(on, std::memory_order_relaxed); }
    bool monitored() const { return m_monitored.load(std::memory_order_relaxed); }
    // Frames the writer had to drop because the buffer was full.
    size_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    int m_channels;
    size_t m_capacity; // frames, a power of two
    std::unique_ptr<float[]> m_data;
    alignas(64) std::atomic<size_t> m_head{0}; // frames written
    alignas(64) std::atomic<size_t> m_tail{0}; // frames read
    std::atomic<bool> m_monitored{false};
    std::atomic<size_t> m_dropped{0};
};
