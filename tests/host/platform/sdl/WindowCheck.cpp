// Opens a real window (under a virtual X server in the test run), draws a small lit
// scene on screen and the same scene into an offscreen framebuffer, and compares the
// two loosely. Exit status 0 when they match; 77 (skipped) when no display is there.
#include <cmath>
#include <cstdio>

#include "host/Engine.h"
#include "host/core/Log.h"
#include "host/platform/sdl/SdlWindow.h"
#include "host/render/Camera.h"
#include "host/render/Light.h"
#include "host/render/MeshRenderer.h"
#include "host/render/RenderSubsystem.h"

// Runs a minimal engine around one window, with a camera, a light and a cube, to see whether
// drawing to the screen gives the picture that drawing to a framebuffer gives. After three frames
// the scene is drawn once to each target, and the two images are compared by mean channel
// difference. A setup failure or a mismatch ends in exit status 1. The engine takes over the
// subsystem and the scene, so raw pointers are kept for the later calls.
int main() {
    std::string why;
    if (!SdlWindow::displayAvailable(&why)) {
        std::printf("no display (%s): skipped\n", why.c_str());
        return 77;
    }
    auto win = SdlWindow::create("beatscape window check", 320, 240, false);
    if (!win) {
        std::printf("%s\n", win.error().message().c_str());
        return 1;
    }
    Engine engine;
    auto rs = std::make_unique<RenderSubsystem>(win->get(), RenderSubsystem::Options{320, 240});
    SdlWindow& window = **win;
    if (auto r = rs->init(); !r) {
        std::printf("%s\n", r.error().message().c_str());
        return 1;
    }
    RenderSubsystem* render = rs.get();
    engine.addSubsystem(std::move(rs));
    auto s = std::make_unique<Scene>("Check");
    SceneObject* cam = s->createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>()->clearFlags = CameraClear::SolidColor;
    cam->transform().setPosition({0, 0, -3});
    SceneObject* light = s->createObject("Light");
    light->addComponent<Light>();
    light->transform().setRotation(math::euler(50, -30, 0));
    SceneObject* cube = s->createObject("Cube");
    cube->addComponent<MeshRenderer>();
    cube->transform().setRotation(math::euler(20, 30, 0));
    // Taken before the move below, because s is empty once the engine owns the scene.
    Scene* scene = s.get();
    engine.setScene(std::move(s));
    for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60, 0);

    Image onScreen, offscreen;
    render->renderScene(*scene);
    // Read straight after the draw, with no engine frame between, so the pixels are those of this
    // draw. The drawable size is used because it can differ from the window size asked for.
    readPixels({0, window.drawableWidth(), window.drawableHeight()}, onScreen);
    Framebuffer fb;
    if (!fb.create(window.drawableWidth(), window.drawableHeight())) return 1;
    {
        // The same scene, collected the same way, into the framebuffer.
        RenderCollector collector;
        RenderList list;
        CollectOptions options;
        options.width = fb.width();
        options.height = fb.height();
        collector.collect(*scene, list, options);
        render->renderer().render(list, fb.target());
        fb.read(offscreen);
    }
    // Both images are indexed with the same x and y below, so their sizes must agree first.
    if (onScreen.width != offscreen.width || onScreen.height != offscreen.height) return 1;
    double diff = 0;
    int bright = 0;
    for (int y = 0; y < onScreen.height; ++y)
        for (int x = 0; x < onScreen.width; ++x) {
            Color a = onScreen.pixel(x, y), b = offscreen.pixel(x, y);
            diff += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
            bright += (a.r + a.g + a.b) > 1.2f;
        }
    diff /= 3.0 * onScreen.width * onScreen.height;
    std::printf("mean channel difference %.4f, %d bright pixels on screen\n", diff, bright);
    // Two blank images would also match, so more than 200 bright pixels are required as proof that
    // something was drawn.
    return diff < 0.03 && bright > 200 ? 0 : 1;
}
