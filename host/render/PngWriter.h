// Writes PNG files on worker threads, so encoding (about 75 ms per 720p frame here)
// never stalls the frame loop; several workers keep up with a frame every few frames. The queue is bounded: when the disk falls behind, submit
// waits instead of piling frames up in memory, and every submitted frame is written.
//
// Failures are collected and reported by the owner's thread (`takeErrors`), so log lines
// stay in frame order.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/Result.h"
#include "host/render/GlRenderer.h"

class PngWriter {
public:
    // compressionLevel: zlib level 0-9; low levels cost a little size and save a lot of time.
    // threads <= 0: half the cores, at most four.
    explicit PngWriter(int compressionLevel = 1, size_t maxQueued = 8, int threads = 0);
    ~PngWriter(); // writes what is queued, then stops

    void submit(std::string path, Image&& image);
    // Blocks until everything submitted so far is on disk.
    void flush();
    // Messages of failed writes since the last call ("path: cannot write: <reason>").
    std::vector<std::string> takeErrors();
    size_t written() const;

    // Encodes synchronously (tests, one-off screenshots). False if the file could not be written.
    static bool writeNow(const std::string& path, const Image& image, int compressionLevel = 2);
    // The same, with the reason of a failure; the file appears only when written whole.
    static Result<void> write(const std::string& path, const Image& image, int compressionLevel = 2);

private:
    struct Job {
        std::string path;
        Image image;
    };
    void run();
    int m_level;
    size_t m_max;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // worker: a job or stop
    std::condition_variable m_space; // producers: room in the queue / queue drained
    std::deque<Job> m_jobs;
    int m_busy = 0; // jobs being encoded now
    bool m_stop = false;
    size_t m_written = 0;
    std::vector<std::string> m_errors;
    std::vector<std::thread> m_threads;
};
