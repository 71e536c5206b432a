/*
 * Opens Mesa's surfaceless EGL display, creates a GL 3.3 core context on it and makes it current
 * with no draw or read surface, so drawing has to go into a framebuffer object. create() tests
 * each requirement in turn and returns an error for the first one that is not met. The object it
 * returns keeps the handles and a description; makeCurrent() binds the context again later, and
 * the destructor unbinds and destroys it.
 */
#include "host/platform/egl/EglContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <fmt/format.h>

namespace {
std::string eglErrorText(const char* call) {
    return fmt::format("{} failed (EGL error 0x{:x})", call, static_cast<unsigned>(eglGetError()));
}
} // namespace

Result<std::unique_ptr<EglContext>> EglContext::create() {
    const char* where = "EGL surfaceless";
    // The surfaceless platform needs no display server; the plain default display would
    // fail at eglInitialize without one.
    EGLDisplay dpy = EGL_NO_DISPLAY;
    // These are client extensions, so they are queried without a display. Both are needed: one
    // defines the platform, the other provides eglGetPlatformDisplayEXT.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
        epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
        dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY)
        return makeError(where, "no surfaceless EGL display (is Mesa's libegl-mesa0 installed?)");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) return makeError(where, eglErrorText("eglInitialize"));
    // For failures after eglInitialize. The argument is evaluated before the body runs, so an
    // eglErrorText passed in reads the error code before eglTerminate can replace it.
    auto fail = [&](std::string what) -> Error {
        eglTerminate(dpy);
        return makeError(where, std::move(what));
    };
    if (!epoxy_has_egl_extension(dpy, "EGL_KHR_surfaceless_context"))
        return fail("the EGL driver lacks EGL_KHR_surfaceless_context");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(eglErrorText("eglBindAPI"));

    // Name and value pairs ended by EGL_NONE. The colour sizes are minimums, not exact matches.
    const EGLint configAttrs[] = {EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,      EGL_RED_SIZE,    8,
                                  EGL_GREEN_SIZE,      8,               EGL_BLUE_SIZE,
                                  8,                   EGL_ALPHA_SIZE,  8,
                                  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A config is optional with surfaceless contexts; use one when offered.
    if (!eglChooseConfig(dpy, configAttrs, &config, 1, &count) || count == 0) config = nullptr;

    const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttrs);
    if (ctx == EGL_NO_CONTEXT) return fail(eglErrorText("eglCreateContext (GL 3.3 core)"));
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        eglDestroyContext(dpy, ctx);
        return fail(eglErrorText("eglMakeCurrent"));
    }
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<EglContext> c(new EglContext());
    c->m_display = dpy;
    c->m_context = ctx;
    c->m_config = config;
    // glGetString needs a current context, hence its place after eglMakeCurrent. A null result
    // becomes "?", since a std::string must not be built from null.
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    c->m_description = fmt::format("EGL {}.{} surfaceless, GL {}, {}", major, minor,
                                   str(GL_VERSION), str(GL_RENDERER));
    return c;
}

EglContext::~EglContext() {
    if (!m_display) return;
    EGLDisplay dpy = static_cast<EGLDisplay>(m_display);
    // EGL puts off destroying a context while it is current on a thread, so it is unbound first.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context) eglDestroyContext(dpy, static_cast<EGLContext>(m_context));
    // No eglTerminate: the display handle is one per process, shared by every context
    // on it, and terminating it would pull the ground from under the others.
}

// Binds to the calling thread. A context can be current on one thread at a time, so this returns
// false while another thread holds it.
bool EglContext::makeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(m_context)) == EGL_TRUE;
}
