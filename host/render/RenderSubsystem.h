// The engine's render step: after the frame's onAfterFrame hooks it collects the
// current scene's rendering components and draws them; at present it shows the frame
// (a window) and hands it to the frame sink (--frames-out), the overlay included.
//
// With a surfaceless context (headless runs) it draws into an offscreen framebuffer,
// and only on frames the sink wants: headless runs render only with --frames-out.
//
//   auto ctx = EglContext::create();                       // or the desktop window's context
//   auto render = std::make_unique<RenderSubsystem>(ctx->get(), RenderSubsystem::Options{});
//   if (auto r = render->init(); !r) ... r.error() ...
//   render->setFrameSink(&capture);                        // OffscreenCapture, optional
//   engine.addSubsystem(std::move(render));
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "host/Engine.h"
#include "host/render/FrameSink.h"
#include "host/render/GlContext.h"
#include "host/render/GlRenderer.h"
#include "host/render/RenderCollector.h"

class RenderSubsystem final : public Subsystem {
public:
    struct Options {
        int width = 1280; // offscreen size; a window uses its drawable size
        int height = 720;
        bool stereo = false; // two eye views side by side
        float eyeSeparation = 0.064f;
        // A headset's renderer draws eye frames only (and never an offscreen frame of
        // its own for the sink between them).
        bool eyeFramesOnly = false;
        // Samples per pixel of the offscreen target (1: no multisampling). A window's
        // samples are chosen when it is made (SdlWindow::create); a headset's swapchain
        // images are single-sample and take a multisampled target resolved into them.
        int msaa = 4;
    };
    RenderSubsystem(GlContext* context, Options options);
    // Owns the context (and frees it after every GL object of the renderer).
    RenderSubsystem(std::unique_ptr<GlContext> context, Options options);
    ~RenderSubsystem() override;

    Result<void> init();
    void setFrameSink(FrameSink* sink) { m_sink = sink; }
    // Owns the sink: it is destroyed (and so finishes writing) with the subsystem.
    void setFrameSink(std::unique_ptr<FrameSink> sink) {
        m_ownedSink = std::move(sink);
        m_sink = m_ownedSink.get();
    }
    FrameSink* frameSink() const { return m_sink; }

    // Headset frames: the coming render() draws the eyes side by side into `target` (a
    // runtime's swapchain image) with the runtime's eye placements, whatever the sink
    // wants; target() and readFrame() answer for it until clearEyeFrame().
    void setEyeFrame(const RenderTarget& target, const std::array<EyeView, 2>& eyes);
    void clearEyeFrame() { m_eyeFrame = false; }
    bool hasEyeFrame() const { return m_eyeFrame; }

    // Where screen-space drawing (screen canvases, the overlay) goes in a headset frame:
    // a virtual screen of width x height pixels (origin bottom left) on a panel in
    // front of the main camera, `toWorld` taking its pixels to world points. None
    // outside headset frames.
    struct ScreenPanel {
        int width = 1280, height = 720;
        float distance = 1.5f; // metres in front of the head
        float metresWide = 1.6f;
        Mat4 toWorld;
    };
    const ScreenPanel* screenPanel() const { return m_eyeFrame && m_panelPlaced ? &m_panel : nullptr; }

    const char* name() const override { return "render"; }
    int order() const override { return 100; }
    void render() override;
    void present() override;

    // Draws `scene` now into the current target (tests, screenshots).
    void renderScene(const Scene& scene);
    // Reads back what was drawn last (waits for the GPU).
    void readFrame(Image& out);
    // Hands every frame still being read back to the sink (waits for the GPU). The
    // destructor does it too, so the last frames of a run are written.
    void finishReads();
    GlRenderer& renderer() { return m_renderer; }
    const RenderList& lastList() const { return m_list; }
    RenderTarget target() const;
    bool renderedThisFrame() const { return m_drawn; }

private:
    bool wantsThisFrame() const;
    // Captured frames are read into pixel buffers with a fence and handed to the sink
    // a frame or two later, when the copy is done, so the main thread does not wait for
    // the GPU to finish drawing.
    struct PendingRead {
        uint64_t frame = 0;
        unsigned buffer = 0;
        void* fence = nullptr;
        int width = 0, height = 0;
    };
    void startRead(uint64_t frame);
    void deliverReads(bool wait);
    std::deque<PendingRead> m_reads;
    std::vector<unsigned> m_freeBuffers;
    std::vector<size_t> m_bufferSizes; // by buffer name, bytes allocated
    // Declared first so they are destroyed last, after the GL objects below.
    std::unique_ptr<GlContext> m_ownedContext;
    std::unique_ptr<FrameSink> m_ownedSink;
    GlContext* m_context;
    Options m_options;
    GlRenderer m_renderer;
    Framebuffer m_offscreen;
    RenderCollector m_collector;
    RenderList m_list;
    FrameSink* m_sink = nullptr;
    bool m_drawn = false;
    bool m_eyeFrame = false;
    RenderTarget m_eyeTarget;
    std::array<EyeView, 2> m_eyes{};
    ScreenPanel m_panel;
    bool m_panelPlaced = false;
};
