#include "host/render/PngWriter.h"

#include <stb_image_write.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {
// stb keeps the level in a global: encodes at one level run in parallel, a different
// level waits for them (shared lock per level in use).
std::mutex g_levelMutex;
std::condition_variable g_levelFree;
int g_levelInUse = -1;
int g_encoders = 0;
} // namespace

PngWriter::PngWriter(int compressionLevel, size_t maxQueued, int threads)
    : m_level(compressionLevel), m_max(maxQueued ? maxQueued : 1) {
    if (threads <= 0) threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
    for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { run(); });
}

PngWriter::~PngWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void PngWriter::submit(std::string path, Image&& image) {
    std::unique_lock lock(m_mutex);
    m_space.wait(lock, [&] { return m_jobs.size() < m_max; });
    m_jobs.push_back({std::move(path), std::move(image)});
    m_wake.notify_one();
}

void PngWriter::flush() {
    std::unique_lock lock(m_mutex);
    m_space.wait(lock, [&] { return m_jobs.empty() && m_busy == 0; });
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
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return false;
    {
        std::unique_lock lock(g_levelMutex);
        g_levelFree.wait(lock, [&] { return g_encoders == 0 || g_levelInUse == compressionLevel; });
        g_levelInUse = compressionLevel;
        stbi_write_png_compression_level = compressionLevel;
        ++g_encoders;
    }
    bool ok = stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                             image.width * 4) != 0;
    {
        std::lock_guard lock(g_levelMutex);
        --g_encoders;
    }
    g_levelFree.notify_all();
    return ok;
}

void PngWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) return; // stop requested and nothing left
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_busy;
        m_space.notify_all();
        lock.unlock();
        bool ok = writeNow(job.path, job.image, m_level);
        lock.lock();
        --m_busy;
        if (ok) ++m_written;
        else m_errors.push_back(job.path + ": cannot write PNG (is the folder writable?)");
        m_space.notify_all();
    }
}
