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

    // The EGL handles (EGLDisplay, EGLConfig or none, EGLContext), for a headset runtime
    // that shares the context.
    void* nativeDisplay() const { return m_display; }
    void* nativeConfig() const { return m_config; }
    void* nativeContext() const { return m_context; }

private:
    EglContext() = default;
    void* m_display = nullptr;
    void* m_config = nullptr;
    void* m_context = nullptr;
    std::string m_description;
};
