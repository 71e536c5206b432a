/*
 * Hands every K-th rendered frame to a background PNG writer and counts the ones that are lost.
 * The writer exists from a successful start() until finish(), and its presence is what turns
 * capture on: without it wantsFrame() refuses and frameRendered() drops the image. Failures
 * surface later than the submit that caused them, so the writer's error list is drained after each
 * submit and once more at the end.
 */
#include "host/render/OffscreenCapture.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "host/core/Log.h"

OffscreenCapture::~OffscreenCapture() { (void)finish(); }

Result<void> OffscreenCapture::start(const std::string& dir, int every) {
    if (every < 1)
        return makeError("--every", "must be a whole number of frames, 1 or more (got " +
                                        std::to_string(every) + ")");
    if (dir.empty()) return makeError("--frames-out", "needs a folder");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir))
        return makeError(dir, "cannot create the --frames-out folder" +
                                  (ec ? " (" + ec.message() + ")" : std::string()));
    m_dir = dir;
    m_every = every;
    m_writer = std::make_unique<PngWriter>();
    return {};
}

bool OffscreenCapture::wantsFrame(uint64_t frameIndex) const {
    // With m_every = 3 this keeps frames 0, 3, 6 and so on. start() refuses values below 1, so the
    // divisor cannot be zero.
    return m_writer && frameIndex % static_cast<uint64_t>(m_every) == 0;
}

std::string OffscreenCapture::pathFor(uint64_t frameIndex) const {
    return (std::filesystem::path(m_dir) / fmt::format("frame_{:06}.png", frameIndex)).string();
}

void OffscreenCapture::frameRendered(uint64_t frameIndex, Image&& image) {
    if (!m_writer) return;
    m_writer->submit(pathFor(frameIndex), std::move(image));
    ++m_queued;
    reportErrors();
}

// The first failure is reported at once; when the disk keeps failing, the rest are
// counted and summed up at the end rather than flooding the log frame after frame.
void OffscreenCapture::reportErrors() {
    for (const std::string& e : m_writer->takeErrors()) {
        if (m_failed++ == 0) Log::error(e + " (--frames-out: frames from here on may be missing)");
    }
}

Result<void> OffscreenCapture::finish() {
    if (m_writer) {
        // Flushing first means each queued job has left its result before the errors are taken.
        // Dropping the writer then makes a second call, such as the destructor's, skip this block
        // and answer from the counters alone.
        m_writer->flush();
        reportErrors();
        m_writer.reset();
        if (m_failed)
            Log::info(fmt::format("--frames-out: {} of {} frames could not be written to {}", m_failed, m_queued, m_dir));
    }
    if (m_failed) return makeError(m_dir, fmt::format("{} of {} frames could not be written", m_failed, m_queued));
    return {};
}
