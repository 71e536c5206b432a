// The shipped desktop viewer: the mouse holding an on-screen arrow and the W A S D keys
// fly its camera, F1 shows the help, and the sun's night lights start off.
#include <gtest/gtest.h>

#include "app/player/AllComponents.h"
#include "flow/CameraScript.h"
#include "flow/RotateLight.h"
#include "host/Engine.h"
#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/input/Input.h"
#include "host/render/Camera.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Canvas.h"
#include "host/ui/EventSystem.h"
#include "host/ui/Text.h"
#include "host/ui/UiSubsystem.h"

namespace {
// Boots the real viewer scene in an engine with the UI subsystem and steps it with made-up input.
// When the scene fails to load, the constructor records a failure and leaves scene and cam null,
// so a test must check scene before it calls frames() or reads cam. log is declared first, so it
// already captures while the scene loads and outlives the engine.
struct Viewer {
    LogCapture log;
    Engine engine;
    Scene* scene = nullptr;
    Transform* cam = nullptr;
    Viewer() {
        registerAllComponents();
        Camera::setOutputSize(1280, 720);
        engine.addSubsystem(std::make_unique<UiSubsystem>());
        Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content"});
        auto r = scenefile::load(Assets::resolve("scenes/viewer.json"));
        if (!r) {
            ADD_FAILURE() << r.error().message();
            return;
        }
        // The raw pointer is taken before the next line hands ownership to the engine; after the
        // move r holds no scene to ask.
        scene = r.value().get();
        engine.setScene(std::move(r.value()));
        cam = &scene->find("Main Camera")->transform();
    }
    // `n` frames with this input (keys and the mouse at a pixel, button 0 held or not).
    void frames(int n, const std::vector<Key>& keys = {}, Vec2 mouse = {640, 360}, bool button = false) {
        for (int i = 0; i < n; ++i) {
            Input::beginPoll();
            // Keys are cleared first, then the listed ones set, so a key left out of `keys` counts
            // as released from this call on.
            for (int k = 0; k < static_cast<int>(Key::Count); ++k) Input::setKey(static_cast<Key>(k), false);
            for (Key k : keys) Input::setKey(k, true);
            // The delta needs the old position, so it is worked out before mousePosition is
            // overwritten; in the other order it would always be zero.
            Input::current().mouseDelta = mouse - Input::current().mousePosition;
            Input::current().mousePosition = mouse;
            Input::current().mouseButtons[0] = button;
            engine.frame(1.0 / 60, 0);
        }
    }
};
} // namespace

TEST(ViewerScene, ArrowButtonAndKeysFlyTheCameraAndFOneShowsTheHelp) {
    Viewer v;
    ASSERT_NE(v.scene, nullptr);
    // The reference pose is read after five idle frames, not straight after loading.
    v.frames(5);
    Vec3 p0 = v.cam->position();
    Vec3 f = v.cam->forward();
    // The on-screen Forward arrow (bottom left) held for one second: speed 3.
    const Vec2 forwardArrow{150, 225};
    // 60 frames of 1/60 s at speed 3 make 3 units. The button is then let go over the same pixel,
    // and the ten frames after it would add 0.5 units if the camera kept flying.
    v.frames(60, {}, forwardArrow, true);
    v.frames(10, {}, forwardArrow, false);
    // Projecting on the starting forward vector measures only travel along the view. One frame is
    // worth 0.05 units, so 0.15 allows about three frames of start and stop lag.
    EXPECT_NEAR(math::dot(v.cam->position() - p0, f), 3.0f, 0.15f);
    // W held for half a second, then S for half a second: back where it was.
    Vec3 p1 = v.cam->position();
    // Half a second at speed 3 is 1.5 units; the two idle frames that follow release the key
    // before the position is read.
    v.frames(30, {Key::W});
    v.frames(2);
    EXPECT_NEAR(math::dot(v.cam->position() - p1, f), 1.5f, 0.15f);
    v.frames(30, {Key::S});
    v.frames(2);
    EXPECT_NEAR(math::distance(v.cam->position(), p1), 0, 0.15f);
    // D turns right by the angular speed.
    float yaw0 = v.cam->eulerAngles().y;
    v.frames(30, {Key::D});
    v.frames(2);
    float turned = v.cam->eulerAngles().y - yaw0;
    // The yaw may wrap during the turn: from 350 to 20 the difference is -330, and adding 360
    // gives the real 30 degrees.
    if (turned < -180) turned += 360;
    EXPECT_NEAR(turned, 30, 2.5f);

    Text* help = v.scene->find("Controls/Help")->getComponent<Text>();
    EXPECT_EQ(help->text, "Press F1 to instructions.");
    v.frames(1, {Key::F1});
    v.frames(1);
    EXPECT_EQ(help->text.substr(0, 20), "Hold Mouse 0 To move");
    EXPECT_FALSE(v.scene->findFirst<RotateLight>()->nightLightsOn());
    // Checked before Escape is pressed, so the request seen afterwards can only come from that
    // key.
    EXPECT_FALSE(v.engine.quitRequested());
    v.frames(1, {Key::Escape});
    EXPECT_TRUE(v.engine.quitRequested());
    for (auto& l : v.log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST(HomeMenuScene, TheMouseHoversAndClicksAWorldSpaceMenuButton) {
    LogCapture log;
    Engine engine;
    registerAllComponents();
    Camera::setOutputSize(1280, 720);
    engine.addSubsystem(std::make_unique<UiSubsystem>());
    Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content",
                            std::string(BS_BINARY_DIR) + "/content/generated"});
    auto r = scenefile::load(Assets::resolve("scenes/home.json"));
    ASSERT_TRUE(r) << r.error().message();
    Scene* scene = r.value().get();
    engine.setScene(std::move(r.value()));
    std::vector<std::string> events;
    EventSystem::OnUiEvent.subscribe(&events, [&events](const std::string& kind, const std::string& path) {
        // Selection events are left out: "elect" matches both "Select" and "Deselect", whatever
        // the case of the s.
        if (kind.find("elect") == std::string::npos) events.push_back(kind + " " + path);
    });
    auto frame = [&](Vec2 mouse, bool button) {
        Input::beginPoll();
        Input::current().mouseDelta = mouse - Input::current().mousePosition;
        Input::current().mousePosition = mouse;
        Input::current().mouseButtons[0] = button;
        engine.frame(1.0 / 60, 0);
    };
    // Starts with the mouse in a corner away from the button, so that moving onto it produces a
    // PointerEnter.
    frame({5, 5}, false);
    Canvas* menu = scene->find("Menu")->getComponent<Canvas>();
    // The menu lives in world space, so the button's pixel is found by taking a point in the
    // canvas's own units to world space and then through the main camera to the screen.
    Vec3 at = menu->transform().transformPoint({255, 0, 0}); // "Desktop Viewer"
    Vec3 px = Camera::mainIn(*scene)->worldToScreenPoint(at);
    Vec2 p{px.x, px.y};
    frame(p, false);
    frame(p, true);
    frame(p, false);
    // The whole list is compared, so order matters and an extra or repeated event fails too.
    // Hovering gives the enter, pressing the down, and releasing over the same button gives the up
    // and then the click.
    EXPECT_EQ(events, (std::vector<std::string>{"PointerEnter Menu/Go Desktop Viewer", "PointerDown Menu/Go Desktop Viewer",
                                                "PointerUp Menu/Go Desktop Viewer",
                                                "PointerClick Menu/Go Desktop Viewer"}));
}
