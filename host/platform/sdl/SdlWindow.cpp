#include "host/platform/sdl/SdlWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/core/Log.h"

namespace {
bool videoUp() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}
} // namespace

bool SdlWindow::displayAvailable(std::string* why) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) {
        if (why) *why = "no DISPLAY or WAYLAND_DISPLAY is set";
        return false;
    }
    if (!videoUp()) {
        if (why) *why = std::string("SDL video does not start: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        if (why) *why = std::string("SDL picked the \"") + (driver ? driver : "none") + "\" video driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (why) *why = std::string("video driver ") + driver;
    return true;
}

Result<std::unique_ptr<SdlWindow>> SdlWindow::create(const std::string& title, int w, int h, bool vsync, int samples) {
    if (!videoUp()) return makeError("window", std::string("SDL video does not start: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
    auto open = [&] {
        return SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    };
    SDL_Window* win = open();
    if (!win && samples > 1) {
        // No multisampled visual: a plain window is better than none.
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        win = open();
    }
    if (!win) return makeError("window", std::string("cannot open a window: ") + SDL_GetError());
    SDL_GLContext gl = SDL_GL_CreateContext(win);
    if (!gl) {
        std::string e = SDL_GetError();
        SDL_DestroyWindow(win);
        return makeError("window", "no OpenGL 3.3 core context: " + e);
    }
    auto out = std::unique_ptr<SdlWindow>(new SdlWindow());
    out->m_window = win;
    out->m_gl = gl;
    out->setVsync(vsync);
    out->m_description = std::string("SDL window (") + SDL_GetCurrentVideoDriver() + ")";
    return out;
}

SdlWindow::~SdlWindow() {
    if (m_gl) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_gl));
    if (m_window) SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
}

bool SdlWindow::makeCurrent() {
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), static_cast<SDL_GLContext>(m_gl)) == 0;
}

void SdlWindow::swapBuffers() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window)); }

int SdlWindow::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
    return w;
}

int SdlWindow::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
    return h;
}

void SdlWindow::toggleFullscreen() {
    // A borderless window moved and sized over its display, not the window manager's
    // fullscreen state: on a display without a window manager nobody grants that state,
    // and SDL would report the display's size for a window that stayed as it was (the
    // picture drawn for 1920x1080 into a 1280x720 window). Moving and resizing our own
    // window works with a window manager and without one, and the sizes agree.
    auto* w = static_cast<SDL_Window*>(m_window);
    if (!m_fullscreen) {
        int display = SDL_GetWindowDisplayIndex(w);
        SDL_Rect bounds;
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
        SDL_GetWindowPosition(w, &m_windowedX, &m_windowedY);
        SDL_GetWindowSize(w, &m_windowedW, &m_windowedH);
        SDL_SetWindowBordered(w, SDL_FALSE);
        SDL_SetWindowPosition(w, bounds.x, bounds.y);
        SDL_SetWindowSize(w, bounds.w, bounds.h);
        SDL_RaiseWindow(w);
        m_fullscreen = true;
    } else {
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, m_windowedW, m_windowedH);
        SDL_SetWindowPosition(w, m_windowedX, m_windowedY);
        m_fullscreen = false;
    }
}

void SdlWindow::setVsync(bool on) {
    // Adaptive vsync first, plain vsync if the driver has no adaptive mode.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

uint32_t SdlWindow::windowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(m_window)); }
