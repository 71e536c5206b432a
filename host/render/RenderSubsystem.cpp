#include "host/render/RenderSubsystem.h"

#include "host/core/Log.h"
#include "host/render/Camera.h"
#include "host/time/Time.h"

RenderSubsystem::RenderSubsystem(GlContext* context, Options options)
    : m_context(context), m_options(options) {}

RenderSubsystem::RenderSubsystem(std::unique_ptr<GlContext> context, Options options)
    : m_ownedContext(std::move(context)), m_context(m_ownedContext.get()), m_options(options) {}

RenderSubsystem::~RenderSubsystem() {
    // GL objects die with the renderer and the framebuffer: their context must be current.
    if (m_context) m_context->makeCurrent();
}

Result<void> RenderSubsystem::init() {
    if (!m_context) return makeError("renderer", "no GL context");
    if (!m_context->makeCurrent()) return makeError("renderer", "cannot make the GL context current");
    if (auto r = m_renderer.init(); !r) return r;
    if (!m_context->hasDefaultFramebuffer() && !m_options.eyeFramesOnly) {
        if (auto r = m_offscreen.create(m_options.width, m_options.height); !r) return r;
    }
    if (m_options.eyeFramesOnly) {
        Camera::setOutputSize(m_panel.width, m_panel.height);
        Log::info("renderer: " + m_context->describe() + ", headset eye frames");
        return {};
    }
    RenderTarget t = target();
    Camera::setOutputSize(t.width, t.height);
    Log::info("renderer: " + m_context->describe() + ", " + std::to_string(t.width) + "x" +
              std::to_string(t.height));
    return {};
}

void RenderSubsystem::setEyeFrame(const RenderTarget& target, const std::array<EyeView, 2>& eyes) {
    m_eyeTarget = target;
    m_eyes = eyes;
    m_eyeFrame = true;
}

RenderTarget RenderSubsystem::target() const {
    if (m_eyeFrame) return m_eyeTarget;
    if (!m_context || !m_context->hasDefaultFramebuffer()) return m_offscreen.target();
    return {0, m_context->drawableWidth(), m_context->drawableHeight()};
}

bool RenderSubsystem::wantsThisFrame() const {
    if (m_eyeFrame) return true;
    if (m_options.eyeFramesOnly) return false;
    if (m_context && m_context->hasDefaultFramebuffer()) return true;
    return m_sink && m_sink->wantsFrame(Time::frameCount());
}

void RenderSubsystem::renderScene(const Scene& scene) {
    RenderTarget t = target();
    if (m_eyeFrame) {
        // Screen canvases lay out on the panel's virtual screen, which hangs in front of
        // the head wherever it turns.
        Camera::setOutputSize(m_panel.width, m_panel.height);
        m_panelPlaced = false;
        if (Camera* cam = Camera::mainIn(scene)) {
            const Transform& ct = cam->transform();
            float w = m_panel.metresWide, h = w * static_cast<float>(m_panel.height) / static_cast<float>(m_panel.width);
            m_panel.toWorld = Mat4::trs(ct.position(), ct.rotation(), {1, 1, 1}) *
                              Mat4::translation({-w * 0.5f, -h * 0.5f, m_panel.distance}) *
                              Mat4::scale({w / static_cast<float>(m_panel.width), h / static_cast<float>(m_panel.height), 1});
            m_panelPlaced = true;
        }
    } else {
        Camera::setOutputSize(t.width, t.height);
    }
    CollectOptions opt;
    opt.width = t.width;
    opt.height = t.height;
    opt.stereo = m_options.stereo;
    opt.eyeSeparation = m_options.eyeSeparation;
    if (m_eyeFrame) opt.eyes = m_eyes;
    m_collector.collect(scene, m_list, opt);
    m_renderer.render(m_list, t);
}

void RenderSubsystem::render() {
    m_drawn = false;
    Engine* e = Engine::instance();
    if (!e || !e->scene() || !m_renderer.ready() || !wantsThisFrame()) return;
    m_context->makeCurrent();
    renderScene(*e->scene());
    m_drawn = true;
}

void RenderSubsystem::readFrame(Image& out) { readPixels(target(), out); }

void RenderSubsystem::present() {
    if (!m_drawn) return;
    if (m_sink && m_sink->wantsFrame(Time::frameCount())) {
        Image img;
        readFrame(img);
        m_sink->frameRendered(Time::frameCount(), std::move(img));
    }
    if (m_context->hasDefaultFramebuffer() && !m_eyeFrame) m_context->swapBuffers();
}
