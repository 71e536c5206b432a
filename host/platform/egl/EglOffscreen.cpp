/*
 * Builds a headless renderer step by step, returning the first error; the unique_ptrs release
 * whatever was already built.
 */
#include "host/platform/egl/EglOffscreen.h"

#include "host/platform/egl/EglContext.h"
#include "host/render/OffscreenCapture.h"

Result<std::unique_ptr<RenderSubsystem>> makeOffscreenRenderer(const std::string& framesDir, int every,
                                                               RenderSubsystem::Options options) {
    // Check the flags before paying for a GL context.
    auto capture = std::make_unique<OffscreenCapture>();
    if (auto r = capture->start(framesDir, every); !r) return r.error();
    auto ctx = EglContext::create();
    if (!ctx) return ctx.error();
    // The subsystem owns the context from here, and takes the capture only after init() succeeds.
    auto render = std::make_unique<RenderSubsystem>(std::unique_ptr<GlContext>(std::move(ctx.value())), options);
    if (auto r = render->init(); !r) return r.error();
    render->setFrameSink(std::move(capture));
    return render;
}
