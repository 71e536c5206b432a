// Headless rendering in one call, for the player's --frames-out DIR --every K: an EGL
// surfaceless context, the render subsystem drawing into an offscreen framebuffer, and
// the PNG capture, all owned by the returned subsystem.
//
//   auto r = makeOffscreenRenderer(dir, every);        // 1280 x 720 unless told otherwise
//   if (!r) { print r.error().message(); exit non-zero }
//   engine.addSubsystem(std::move(r.value()));
//
// The frames are finished (every queued PNG written) when the subsystem is destroyed.
#pragma once

#include <memory>
#include <string>

#include "host/core/Result.h"
#include "host/render/RenderSubsystem.h"

Result<std::unique_ptr<RenderSubsystem>> makeOffscreenRenderer(const std::string& framesDir, int every,
                                                               RenderSubsystem::Options options = {});
