#include "host/render/PngWriter.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "host/core/OutputFile.h"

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
    return write(path, image, compressionLevel).ok();
}

Result<void> PngWriter::write(const std::string& path, const Image& image, int compressionLevel) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return makeError(path, "cannot write PNG: the image is empty");
    // Encoded into a checked output file: the PNG appears under its name only once it is
    // whole, so a full disk leaves no empty or cut frame behind.
    auto file = OutputFile::create(path);
    if (!file) return file.error();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return makeError(path, "cannot write PNG: the encoder failed");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return makeError(path, "cannot write PNG: the encoder failed");
    }
    // libpng reports failures by longjmp: nothing below owns anything setjmp would skip
    // (the output file lives outside, and is abandoned on the way out).
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return makeError(path, "cannot write PNG: the encoder failed");
    }
    png_set_write_fn(
        png, &*file,
        [](png_structp p, png_bytep data, png_size_t n) { static_cast<OutputFile*>(png_get_io_ptr(p))->write(data, n); },
        [](png_structp) {});
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed first: one cheap filter for every row (the left neighbour, which suits
    // rendered gradients) instead of trying all five per row, and zlib at the level asked.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, std::clamp(compressionLevel, 0, 9));
    png_write_info(png, info);
    const auto* rows = image.rgba.data();
    const size_t stride = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(reinterpret_cast<const png_byte*>(rows + y * stride)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file->commit();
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
        Result<void> r = write(job.path, job.image, m_level);
        lock.lock();
        --m_busy;
        if (r) ++m_written;
        else m_errors.push_back(r.error().message());
        m_space.notify_all();
    }
}
