// Where rendered frames go besides the screen: the headless frame capture
// (--frames-out) implements this; the render subsystem asks before drawing a frame
// and hands over the pixels once the frame (overlay included) is finished.
#pragma once

#include <cstdint>

#include "host/core/Result.h"
#include "host/render/GlRenderer.h"

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool wantsFrame(uint64_t frameIndex) const = 0;
    virtual void frameRendered(uint64_t frameIndex, Image&& image) = 0;
    // Writes what is still queued. An error when any frame could not be kept; the sink
    // has logged it already (one error line), so callers only turn it into an exit code.
    virtual Result<void> finish() { return {}; }
};
