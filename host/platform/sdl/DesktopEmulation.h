// The headset and its 3-DoF controller, stood in for by a desktop's mouse, keyboard and
// gamepad. Pure mapping (no SDL): the desktop platform gathers a DesktopFrame from its
// devices each frame and this turns it into the headset state the components read.
//
// Mouse and keyboard: the controller points where the mouse is (its orientation and
// angular velocity follow the cursor); holding the right button or Left Alt turns the
// head instead (mouse-look). WASD or the arrow keys touch the touchpad towards that
// side; with Shift they swipe that way instead (the finger slides across the pad from
// the opposite edge, as a thumb does, so the hub sees a swipe); Space clicks it, the left button / T / Return is the trigger, Escape or
// Backspace is Back. A gamepad: the left stick touches the pad, A clicks it, the right
// trigger or right bumper is the trigger, B is Back, the right stick (or the pad's gyro,
// where it has one) turns the controller. Without a gamepad, or when it is unplugged,
// the mouse and keyboard drive everything.
#pragma once

#include "host/input/Headset.h"
#include "host/math/Math.h"

struct DesktopFrame {
    float dt = 1.0f / 60.0f;
    int outputWidth = 1280, outputHeight = 720;
    Vec2 mouse;      // pixels, origin bottom left
    Vec2 mouseDelta; // pixels, y up
    bool mouseLeft = false, mouseRight = false;
    bool lookModifier = false; // Left Alt
    bool keyUp = false, keyDown = false, keyLeft = false, keyRight = false;
    bool keySwipe = false;   // Shift: the direction keys swipe
    bool keyClick = false;   // Space
    bool keyTrigger = false; // T, Return
    bool keyBack = false;    // Escape, Backspace
    bool padConnected = false;
    Vec2 padLeftStick, padRightStick; // y up, [-1, 1]
    float padRightTrigger = 0;
    bool padA = false, padB = false, padRightBumper = false;
    bool padHasGyro = false;
    Vec3 padGyro; // radians per second, pad axes (x pitch, y yaw, z roll)
};

class DesktopEmulation {
public:
    float mouseLookDegreesPerPixel = 0.15f;
    float aimFieldOfView = 60; // vertical degrees the cursor spans
    float stickTurnDegreesPerSecond = 120;
    float touchDeadZone = 0.2f;
    // How long a Shift-swipe takes to cross the pad, edge to edge.
    float swipeSeconds = 0.15f;
    // Where the emulated hand holds the controller, relative to the head and turning with
    // it: a 3-DoF runtime reports such an arm-model position, and pointers hide their
    // laser while the controller reports none (the origin).
    Vec3 handOffset{0.2f, -0.3f, 0.3f};

    // Writes everything a frame's devices say into `out` (present, controller, buttons,
    // touch, orientation, angular velocity, hand position, head).
    void update(const DesktopFrame& f, HeadsetState& out);
    Quat headRotation() const { return math::euler(m_pitch, m_yaw, 0); }
    // The head looks straight ahead again and the pad's aim returns to it.
    void recenter();
    float yaw() const { return m_yaw; }
    float pitch() const { return m_pitch; }
    bool usingGamepad() const { return m_padAim; }

private:
    float m_yaw = 0, m_pitch = 0;
    Quat m_padAimRot;    // controller offset from the head, turned by stick or gyro
    bool m_padAim = false;
    Quat m_prevOrientation;
    bool m_hasPrev = false;
    bool m_swiping = false;
    Vec2 m_swipeDir;     // unit direction of the swipe under way
    float m_swipe = 0;   // how far across: 0 at the starting edge, 1 at the far one
};
