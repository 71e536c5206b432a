#include "host/render/OffscreenCapture.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "host/core/Log.h"

OffscreenCapture::~OffscreenCapture() { finish(); }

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
        if (m_failed++ == 0) Log::error(e);
    }
}

void OffscreenCapture::finish() {
    if (!m_writer) return;
    m_writer->flush();
    reportErrors();
    if (m_failed > 1)
        Log::error(fmt::format("{} more frames could not be written to {}", m_failed - 1, m_dir));
    m_writer.reset();
}
