/*
 * Draws the engine's scene once per frame into a window, an offscreen target or a headset's eye
 * target, and hands finished images to a sink. After init(), each frame goes through render() and
 * then present(), which share m_drawn. Readback is asynchronous: present() queues a copy into a
 * pixel buffer with a fence, and a later call delivers it once the GPU is done. The GL context
 * must be current for this work.
 */
#include "host/render/RenderSubsystem.h"

#include <epoxy/gl.h>

#include <cstring>

#include "host/core/Log.h"
#include "host/render/Camera.h"
#include "host/time/Time.h"

RenderSubsystem::RenderSubsystem(GlContext* context, Options options)
    : m_context(context), m_options(options) {}

// `context` has been moved from by the time m_context is set, so the pointer comes from the
// member; m_ownedContext must therefore be declared before m_context.
RenderSubsystem::RenderSubsystem(std::unique_ptr<GlContext> context, Options options)
    : m_ownedContext(std::move(context)), m_context(m_ownedContext.get()), m_options(options) {}

RenderSubsystem::~RenderSubsystem() {
    // GL objects die with the renderer and the framebuffer: their context must be current.
    if (m_context) m_context->makeCurrent();
    if (m_context && m_renderer.ready()) {
        // Delivering the pending reads first puts their buffers on the free list, so the loop
        // below deletes those too. The sink can still be called here.
        finishReads();
        for (unsigned b : m_freeBuffers) glDeleteBuffers(1, &b);
    }
}

void RenderSubsystem::startRead(uint64_t frame) {
    // This drains the whole queue, not just the oldest entry, so the GPU is waited for here when
    // it falls behind.
    if (m_reads.size() >= 3) deliverReads(true); // at most three frames in flight
    RenderTarget t = target();
    RenderTarget src = t;
    if (!m_eyeFrame && !m_context->hasDefaultFramebuffer()) {
        // Multisampled contents cannot be read directly with glReadPixels, so the samples are
        // resolved and the copy is taken from the result.
        m_offscreen.resolve();
        src = m_offscreen.resolvedTarget();
    }
    if (src.width <= 0 || src.height <= 0) return;
    size_t bytes = static_cast<size_t>(src.width) * src.height * 4;
    unsigned buf = 0;
    if (!m_freeBuffers.empty()) {
        buf = m_freeBuffers.back();
        m_freeBuffers.pop_back();
    } else {
        glGenBuffers(1, &buf);
    }
    // Indexed by GL buffer name. A new name starts at size 0, which forces the allocation below; a
    // reused buffer is reallocated only when the frame size changes, such as 1280 x 720 x 4 =
    // 3,686,400 bytes.
    if (m_bufferSizes.size() <= buf) m_bufferSizes.resize(buf + 1, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buf);
    if (m_bufferSizes[buf] != bytes) {
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
        m_bufferSizes[buf] = bytes;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src.framebuffer);
    // deliverReads expects rows of exactly width * 4 bytes. With an alignment of 8, a width of 3
    // would be padded from 12 to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, and the call need
    // not wait for the pixels.
    glReadPixels(0, 0, src.width, src.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush(); // the fence must reach the GPU for a later poll to see it signalled
    m_reads.push_back({frame, buf, fence, src.width, src.height});
}

// Hands frames to the sink oldest first. A poll stops at the first unfinished fence, so a later
// frame never overtakes an earlier one; with `wait` each fence gets up to ten seconds (the timeout
// is in nanoseconds).
void RenderSubsystem::deliverReads(bool wait) {
    while (!m_reads.empty()) {
        PendingRead& r = m_reads.front();
        auto fence = static_cast<GLsync>(r.fence);
        GLenum st = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, wait ? GLuint64(10'000'000'000) : 0);
        if (st == GL_TIMEOUT_EXPIRED && !wait) return;
        glDeleteSync(fence);
        Image img;
        img.width = r.width;
        img.height = r.height;
        size_t row = static_cast<size_t>(r.width) * 4;
        img.rgba.resize(row * r.height);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
        const auto* src = static_cast<const uint8_t*>(
            glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(img.rgba.size()), GL_MAP_READ_BIT));
        if (src) {
            // GL's rows start at the bottom; images start at the top.
            for (int y = 0; y < r.height; ++y)
                std::memcpy(&img.rgba[static_cast<size_t>(r.height - 1 - y) * row], src + static_cast<size_t>(y) * row, row);
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        } else {
            Log::error("renderer: frame " + std::to_string(r.frame) + " could not be read back");
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // `r` refers to the queue's front and dangles after pop_front, so the frame number is
        // copied out. The sink is called last, when the entry is gone and its buffer is free
        // again.
        uint64_t frame = r.frame;
        m_freeBuffers.push_back(r.buffer);
        m_reads.pop_front();
        if (src && m_sink) m_sink->frameRendered(frame, std::move(img));
    }
}

void RenderSubsystem::finishReads() {
    if (m_context) m_context->makeCurrent();
    deliverReads(true);
}

Result<void> RenderSubsystem::init() {
    if (!m_context) return makeError("renderer", "no GL context");
    if (!m_context->makeCurrent()) return makeError("renderer", "cannot make the GL context current");
    if (auto r = m_renderer.init(); !r) return r;
    // The offscreen target is needed only when there is neither a window nor a headset to draw
    // into.
    if (!m_context->hasDefaultFramebuffer() && !m_options.eyeFramesOnly) {
        if (auto r = m_offscreen.create(m_options.width, m_options.height, m_options.msaa); !r) return r;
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

// Call before render(): while m_eyeFrame is set, the eye target takes precedence over the window
// and the offscreen target.
void RenderSubsystem::setEyeFrame(const RenderTarget& target, const std::array<EyeView, 2>& eyes) {
    m_eyeTarget = target;
    m_eyes = eyes;
    m_eyeFrame = true;
}

RenderTarget RenderSubsystem::target() const {
    if (m_eyeFrame) return m_eyeTarget;
    if (!m_context || !m_context->hasDefaultFramebuffer()) return m_offscreen.target();
    // Framebuffer 0 is the window's. Its size is asked for on each call, so a resize takes effect
    // on the next frame.
    return {0, m_context->drawableWidth(), m_context->drawableHeight()};
}

// Offscreen frames are drawn only if the sink wants them; window and eye frames are drawn
// regardless, and present() asks the sink separately about reading them.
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
            // Read right to left: pixels are scaled to metres, centred and pushed forward, then
            // placed at the head. On a 1000 x 500 panel 2 m wide, h is 1 and pixel (500, 250)
            // becomes (1, 0.5), then (0, 0, distance).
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
    // Cleared first so that an early return leaves present() nothing to read or swap.
    m_drawn = false;
    Engine* e = Engine::instance();
    if (!e || !e->scene() || !m_renderer.ready() || !wantsThisFrame()) return;
    m_context->makeCurrent();
    renderScene(*e->scene());
    m_drawn = true;
}

// Bypasses the queue of pending reads. For a window, call it before present(), since a swap leaves
// the back buffer's contents undefined.
void RenderSubsystem::readFrame(Image& out) {
    if (!m_eyeFrame && (!m_context || !m_context->hasDefaultFramebuffer()))
        m_offscreen.read(out); // resolves the samples first
    else
        readPixels(target(), out);
}

void RenderSubsystem::present() {
    // Polled even when nothing was drawn, so earlier frames still reach the sink.
    if (!m_reads.empty()) deliverReads(false);
    if (!m_drawn) return;
    // The copy must be queued before the swap, while the back buffer still holds this frame.
    if (m_sink && m_sink->wantsFrame(Time::frameCount())) startRead(Time::frameCount());
    if (m_context->hasDefaultFramebuffer() && !m_eyeFrame) m_context->swapBuffers();
}
