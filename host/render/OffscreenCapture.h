// --frames-out DIR --every K: keeps every K-th rendered frame as DIR/frame_NNNNNN.png
// (N = the frame index, so files sort in frame order and a run can be matched against
// its trace). Frames are encoded off the main thread by a PngWriter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/Result.h"
#include "host/render/PngWriter.h"
#include "host/render/FrameSink.h"

class OffscreenCapture final : public FrameSink {
public:
    OffscreenCapture() = default;
    ~OffscreenCapture() override;

    // Creates DIR if needed. every < 1 is an error (it names the flag).
    Result<void> start(const std::string& dir, int every);
    bool active() const { return m_writer != nullptr; }

    bool wantsFrame(uint64_t frameIndex) const override;
    void frameRendered(uint64_t frameIndex, Image&& image) override;
    // Writes what is queued. The first frame that could not be written was one error
    // line when it failed; finish() adds an info line counting the frames lost, and
    // returns an error when there were any.
    Result<void> finish() override;

    std::string pathFor(uint64_t frameIndex) const;
    size_t framesQueued() const { return m_queued; }
    size_t framesFailed() const { return m_failed; }

private:
    void reportErrors();
    std::string m_dir;
    int m_every = 1;
    size_t m_queued = 0;
    size_t m_failed = 0;
    std::unique_ptr<PngWriter> m_writer;
};
