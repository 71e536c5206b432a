// The GL context the renderer draws with, made by a platform backend: an EGL
// surfaceless context for headless runs (host/platform/egl), a window's context on
// the desktop. The renderer only needs it current on its thread; everything else about
// windows and displays stays in the backend.
#pragma once

#include <string>

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool makeCurrent() = 0;
    // Shows the default framebuffer (a window); offscreen contexts do nothing.
    virtual void swapBuffers() {}
    // False for surfaceless contexts: there is no default framebuffer, draw into an FBO.
    virtual bool hasDefaultFramebuffer() const = 0;
    // Size of the default framebuffer in pixels (0 x 0 when there is none).
    virtual int drawableWidth() const { return 0; }
    virtual int drawableHeight() const { return 0; }
    // "EGL surfaceless, GL 4.5 (Core Profile) Mesa ..." for the log.
    virtual std::string describe() const = 0;
};
