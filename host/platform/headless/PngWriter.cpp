/*
 * Encodes images to PNG on one background thread, so a caller waits only when the queue is full or
 * when it flushes. submit() queues a job and wakes run(), which takes jobs in order, encodes them
 * with m_mutex released and records the outcome. m_space signals progress back to submit() and
 * flush().
 */
#include "host/platform/headless/PngWriter.h"

#include <stb_image_write.h>

#include <mutex>

namespace {
// stb keeps the level in a global; every writer in the program uses the same setting,
// so set it under a lock before each encode.
std::mutex g_stbMutex;
} // namespace

// A limit of 0 becomes 1; with 0, submit() would wait forever.
PngWriter::PngWriter(int compressionLevel, size_t maxQueued)
    : m_level(compressionLevel), m_max(maxQueued ? maxQueued : 1), m_thread([this] { run(); }) {}

PngWriter::~PngWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // run() returns only once the queue is empty, so the join waits until the queued images are
    // processed.
    m_wake.notify_all();
    m_thread.join();
}

void PngWriter::submit(std::string path, Image&& image) {
    std::unique_lock lock(m_mutex);
    m_space.wait(lock, [&] { return m_jobs.size() < m_max; });
    m_jobs.push_back({std::move(path), std::move(image)});
    m_wake.notify_one();
}

void PngWriter::flush() {
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last job leaves it before being encoded, and m_busy covers
    // that time.
    m_space.wait(lock, [&] { return m_jobs.empty() && !m_busy; });
}

std::vector<std::string> PngWriter::takeErrors() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_errors, {});
}

size_t PngWriter::written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

bool PngWriter::writeNow(const std::string& path, const Image& image, int compressionLevel) {
    // Four bytes per pixel: a 2 x 2 image needs at least 16.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return false;
    std::lock_guard lock(g_stbMutex);
    stbi_write_png_compression_level = compressionLevel;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                          image.width * 4) != 0;
}

void PngWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) return; // stop requested and nothing left
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        m_space.notify_all();
        lock.unlock();
        bool ok = writeNow(job.path, job.image, m_level);
        lock.lock();
        m_busy = false;
        if (ok) ++m_written;
        else m_errors.push_back(job.path + ": cannot write PNG (is the folder writable?)");
        m_space.notify_all();
    }
}
