// A GL 3.3+ core context on Mesa's surfaceless EGL platform: no window, no display
// server, no DISPLAY variable needed. The renderer draws into a framebuffer object.
#pragma once

#include <memory>
#include <string>

#include "host/core/Result.h"
#include "host/render/GlContext.h"

class EglContext final : public GlContext {
public:
    // Creates the context and makes it current on the calling thread.
    static Result<std::unique_ptr<EglContext>> create();
    ~EglContext() override;

    bool makeCurrent() override;
    bool hasDefaultFramebuffer() const override { return false; }
    std::string describe() const override { return m_description; }

private:
    EglContext() = default;
    void* m_display = nullptr;
    void* m_context = nullptr;
    std::string m_description;
};
