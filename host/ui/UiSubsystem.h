// The UI's part of the frame: lays out every canvas, runs the event system after the
// input poll, and draws the canvases and the immediate-mode overlay over the rendered
// frame (screen canvases and the overlay in pixels, world canvases in each view).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "host/ui/UiRect.h"

#include "host/Engine.h"

class UiDrawList;
class UiPass;
class Canvas;

class UiSubsystem final : public Subsystem {
public:
    UiSubsystem();
    ~UiSubsystem() override;
    const char* name() const override { return "ui"; }
    int order() const override { return 150; } // after input backends and the renderer
    void pollInput() override;
    void afterFrame() override;
    void overlay() override;

    // Computes every UiRect of the scene's canvases.
    static void layout(Scene& scene);
    // The scene's canvases as quads: screen canvases in output pixels, world canvases in
    // world units.
    static void build(Scene& scene, UiDrawList& screen, UiDrawList& world);
    // The overlay commands of this frame, in output pixels (origin bottom left).
    static void buildOverlay(UiDrawList& out, int outputHeight);

private:
    static std::vector<std::pair<Canvas*, Rect>> canvasState(Scene& scene);
    void layoutAndRemember(Scene& scene);
    std::unique_ptr<UiPass> m_pass;
    // What the last layout covered, so that the one before input runs only when needed.
    Scene* m_laidOutScene = nullptr;
    uint64_t m_laidOutFrame = 0;
    std::vector<std::pair<Canvas*, Rect>> m_laidOut;
    bool m_passFailed = false;
};

// Adds the UI subsystem to the engine.
void installUi(Engine& engine);
