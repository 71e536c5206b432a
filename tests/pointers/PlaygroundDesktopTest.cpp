// The playground played with the desktop stand-ins: the shipped scene runs on the test
// world while the desktop emulation turns mouse and keys into the headset state, as the
// window's platform does each frame. Aiming the cursor low and clicking the left button
// jumps; Space on the ball carries it, W with Space pushes it away, a flick of the
// mouse with Space let go throws it, and it comes to rest on the floor. In the shooting
// sample, Shift with a direction key swipes the pad and turns the listener.
#include <gtest/gtest.h>

#include <cmath>

#include "../host/TestWorld.h"
#include "app/player/AllComponents.h"
#include "host/core/Asset.h"
#include "host/platform/sdl/DesktopEmulation.h"
#include "host/scene/SceneFile.h"
#include "pointers/StandardGrabReceiver.h"
#include "pointers/StandardTeleportReceiver.h"

namespace {
struct DesktopPlayground {
    coretest::TestWorld w;
    DesktopEmulation emu;
    DesktopFrame in;
    Scene* scene = nullptr;
    std::vector<Vec3> jumps;
    std::vector<std::string> grabbed;
    std::vector<Vec3> throws;

    explicit DesktopPlayground(const char* sceneFile = "scenes/playground.json") {
        registerAllComponents();
        Assets::setSearchPaths({std::string(BS_SOURCE_DIR) + "/content",
                                std::string(BS_BINARY_DIR) + "/content/generated"});
        w.withPhysics().withHub(); // the headset's declaration; the scene brings its own hub
        auto r = scenefile::load(Assets::resolve(sceneFile));
        if (!r) {
            ADD_FAILURE() << r.error().message();
            return;
        }
        w.engine.setScene(std::move(r.value()));
        scene = w.engine.scene();
        StandardTeleportReceiver::OnTeleport.subscribe(
            this, [this](const std::string&, Vec3 p) { jumps.push_back(p); });
        StandardGrabReceiver::OnGrab.subscribe(
            this, [this](const std::string& o, Vec3, float) { grabbed.push_back(o); });
        StandardGrabReceiver::OnRelease.subscribe(
            this, [this](const std::string&, Vec3, Vec3 v) { throws.push_back(v); });
        cursorAt(0, 0);
        frames(60); // past the jump lockout, bodies settled
    }
    ~DesktopPlayground() {
        StandardTeleportReceiver::OnTeleport.unsubscribe(this);
        StandardGrabReceiver::OnGrab.unsubscribe(this);
        StandardGrabReceiver::OnRelease.unsubscribe(this);
    }
    // The cursor where the controller points `pitch` degrees down and `yaw` right.
    void cursorAt(float pitch, float yaw) {
        const float vfov = emu.aimFieldOfView;
        const float aspect =
            static_cast<float>(in.outputWidth) / static_cast<float>(in.outputHeight);
        const float hfov =
            2 * std::atan(std::tan(vfov * 0.5f * math::DEG2RAD) * aspect) * math::RAD2DEG;
        in.mouse = {(0.5f + yaw / hfov) * in.outputWidth, (0.5f - pitch / vfov) * in.outputHeight};
    }
    void frame() {
        emu.update(in, w.controller());
        w.frame();
        in.mouseDelta = {};
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    Transform& obj(const char* path) { return scene->find(path)->transform(); }
};
} // namespace

TEST(PlaygroundDesktop, MouseAndKeysJumpCarryPushAndThrow) {
    DesktopPlayground d;
    ASSERT_NE(d.scene, nullptr);

    // Left button held with the cursor low: the arc shows; let go: the rig jumps there.
    d.cursorAt(20, 0);
    d.in.mouseLeft = true;
    d.frames(20);
    EXPECT_TRUE(d.jumps.empty()) << "no jump while aiming";
    d.in.mouseLeft = false;
    d.frames(2);
    ASSERT_EQ(d.jumps.size(), 1u);
    const Vec3 rig = d.obj("Player Rig").position();
    EXPECT_NEAR(rig.y, 0, 0.01);
    EXPECT_GT(rig.z, 2.0f);
    EXPECT_LT(rig.z, 4.0f);

    // Space with the laser on the ball (straight ahead, a little down): carried.
    Transform& ball = d.obj("Ball");
    const Vec3 hand = d.obj("Player Rig/Hand/Grab Laser").position();
    const Vec3 to = ball.position() - hand;
    d.cursorAt(std::atan2(-to.y, to.z) * math::RAD2DEG, 0);
    d.frames(2);
    d.in.keyClick = true;
    d.frames(2);
    ASSERT_EQ(d.grabbed, std::vector<std::string>{"Ball"});
    auto* g = ball.object().getComponent<StandardGrabReceiver>();
    const float d0 = g->currentDistance;
    // W with Space: the thumb at the top of the pad pushes it away, 0.05 m per step.
    d.in.keyUp = true;
    d.frames(30);
    d.in.keyUp = false;
    d.frames(2);
    EXPECT_GT(g->currentDistance, d0 + 0.8f);
    EXPECT_NEAR(math::distance(ball.position(), hand),
                g->currentDistance + math::distance(to, {}) - d0, 0.3f);

    // A flick to the right, Space let go mid-flick: thrown to the right.
    for (int i = 0; i < 6; ++i) {
        d.in.mouse.x += 30;
        d.in.mouseDelta = {30, 0};
        d.frame();
    }
    d.in.keyClick = false;
    d.frame();
    ASSERT_EQ(d.throws.size(), 1u);
    EXPECT_GT(d.throws[0].x, 2.0f);
    EXPECT_FALSE(g->grabMode);

    // It lands and comes to rest on the floor (radius 0.2), away from where it was let go.
    const Vec3 let = ball.position();
    d.frames(600);
    EXPECT_NEAR(ball.position().y, 0.2f, 0.03f);
    EXPECT_GT(math::distance(Vec3{ball.position().x, 0, ball.position().z}, Vec3{let.x, 0, let.z}),
              1.0f);

    // Picked up again where it lies: the head turns towards it (right button and a
    // mouse move), the cursor puts the laser on it, Space.
    const Vec3 from = d.obj("Player Rig/Hand").position();
    const Vec3 dir = ball.position() - from;
    d.in.mouseRight = true;
    d.in.mouseDelta = {std::atan2(dir.x, dir.z) * math::RAD2DEG / d.emu.mouseLookDegreesPerPixel,
                       0};
    d.frame();
    d.in.mouseRight = false;
    d.frame();
    for (int i = 0; i < 3; ++i) { // the laser's position turns with the head: aim again from there
        const Vec3 p = d.obj("Player Rig/Hand/Grab Laser").position();
        const Vec3 aim = math::inverse(d.emu.headRotation()) * (ball.position() - p);
        d.cursorAt(std::atan2(-aim.y, std::hypot(aim.x, aim.z)) * math::RAD2DEG,
                   std::atan2(aim.x, aim.z) * math::RAD2DEG);
        d.frame();
    }
    d.in.keyClick = true;
    d.frames(2);
    EXPECT_EQ(d.grabbed, (std::vector<std::string>{"Ball", "Ball"}));
    EXPECT_TRUE(g->grabMode);
    EXPECT_EQ(d.w.log.count(LogLevel::Error), 0) << d.w.log.joined();
}

TEST(ShootingDesktop, ShiftWithADirectionKeySwipesThePadAndTurnsTheListener) {
    DesktopPlayground d("scenes/shooting.json");
    ASSERT_NE(d.scene, nullptr);
    Transform& rig = d.obj("Player Rig");
    // The rig's heading, degrees to the right of where it started.
    const Vec3 start = rig.forward();
    auto turned = [&] {
        const Vec3 f = rig.forward();
        return std::atan2(start.z * f.x - start.x * f.z, start.x * f.x + start.z * f.z) * math::RAD2DEG;
    };
    auto hold = [&](bool shift, bool right, bool left) {
        d.in.keySwipe = shift;
        d.in.keyRight = right;
        d.in.keyLeft = left;
        d.frames(20);
        d.in.keySwipe = d.in.keyRight = d.in.keyLeft = false;
        d.frames(5);
    };
    // D alone rests the thumb on the pad's right side: no slide, no turn.
    hold(false, true, false);
    EXPECT_NEAR(turned(), 0, 0.5);
    // Shift+D slides it across the pad, left edge to right: the listener turns right by
    // the slide's length (1.6 pads) times the rig's sensitivity (40 x 100 / 60 degrees).
    hold(true, true, false);
    const float right = turned();
    EXPECT_NEAR(right, 1.6f * 40 * 100 / 60, 3);
    // Shift+A turns back the other way.
    hold(true, false, true);
    EXPECT_NEAR(turned(), 0, 3);
}
