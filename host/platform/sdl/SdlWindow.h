// The desktop window: an SDL2 window with an OpenGL 3.3 core context, resizable, with
// F11 fullscreen and vsync. It is the renderer's GL context on the desktop.
#pragma once

#include <memory>
#include <string>

#include "host/core/Result.h"
#include "host/render/GlContext.h"

class SdlWindow final : public GlContext {
public:
    // Whether a real display is there. SDL quietly picks an offscreen video driver when
    // there is none, so the driver's name decides; `why` says what was found.
    static bool displayAvailable(std::string* why = nullptr);
    static Result<std::unique_ptr<SdlWindow>> create(const std::string& title, int width, int height,
                                                     bool vsync = true, int samples = 1);
    ~SdlWindow() override;

    bool makeCurrent() override;
    void swapBuffers() override;
    bool hasDefaultFramebuffer() const override { return true; }
    int drawableWidth() const override;
    int drawableHeight() const override;
    std::string describe() const override { return m_description; }

    void toggleFullscreen();
    bool fullscreen() const { return m_fullscreen; }
    void setVsync(bool on);
    uint32_t windowId() const;
    void* handle() const { return m_window; }

private:
    SdlWindow() = default;
    void* m_window = nullptr;
    void* m_gl = nullptr;
    bool m_fullscreen = false;
    int m_windowedX = 0, m_windowedY = 0, m_windowedW = 1280, m_windowedH = 720; // restored on leaving
    std::string m_description;
};
