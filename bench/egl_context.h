// The offscreen GL context the rendering benchmarks share: made once per program and
// made current on every call; null where the machine has no EGL.
#pragma once

#include "host/platform/egl/EglContext.h"

namespace benchgl {
inline EglContext* context() {
    static EglContext* c = [] {
        auto r = EglContext::create();
        return r ? std::move(r.value()).release() : nullptr;
    }();
    if (c) c->makeCurrent();
    return c;
}
} // namespace benchgl
