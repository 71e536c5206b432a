#include "host/platform/sdl/DesktopEmulation.h"

#include <algorithm>
#include <cmath>

void DesktopEmulation::update(const DesktopFrame& f, HeadsetState& out) {
    out.present = true;
    out.activeController = HeadsetController::RTrackedRemote;
    float dt = f.dt > 0 && std::isfinite(f.dt) ? f.dt : 1.0f / 60.0f;

    // Head: mouse-look while the modifier or the right button is held.
    bool looking = f.mouseRight || f.lookModifier;
    if (looking) {
        m_yaw += f.mouseDelta.x * mouseLookDegreesPerPixel;
        m_pitch -= f.mouseDelta.y * mouseLookDegreesPerPixel;
    }
    m_yaw = math::repeat(m_yaw, 360.0f);
    m_pitch = math::clamp(m_pitch, -85.0f, 85.0f);
    Quat head = headRotation();
    out.headOrientation = head;

    // Controller aim: a gamepad that is turning the controller takes over from the mouse;
    // moving the mouse (not looking) gives it back.
    if (!f.padConnected) m_padAim = false;
    Vec2 rs = f.padRightStick;
    if (f.padConnected && (rs.length() > 0.2f || (f.padHasGyro && f.padGyro.length() > 0.05f))) m_padAim = true;
    if (!looking && f.mouseDelta.lengthSquared() > 0.25f) m_padAim = false;
    Quat aim;
    if (m_padAim) {
        if (rs.length() > 0.2f) {
            float step = stickTurnDegreesPerSecond * dt;
            m_padAimRot = math::angleAxis(rs.x * step, Vec3::up()) * m_padAimRot;
            m_padAimRot = m_padAimRot * math::angleAxis(-rs.y * step, Vec3::right());
        }
        if (f.padHasGyro) {
            Vec3 g = f.padGyro * (dt * math::RAD2DEG);
            m_padAimRot = m_padAimRot * math::euler(-g.x, -g.y, -g.z);
        }
        m_padAimRot = math::normalize(m_padAimRot);
        aim = m_padAimRot;
    } else {
        float w = static_cast<float>(std::max(1, f.outputWidth)), h = static_cast<float>(std::max(1, f.outputHeight));
        float vfov = aimFieldOfView;
        float hfov = 2 * std::atan(std::tan(vfov * 0.5f * math::DEG2RAD) * w / h) * math::RAD2DEG;
        float u = math::clamp(f.mouse.x / w, 0.0f, 1.0f) - 0.5f, v = math::clamp(f.mouse.y / h, 0.0f, 1.0f) - 0.5f;
        // Euler x turns the forward direction down, so a cursor above centre is negative.
        aim = math::euler(-v * vfov, u * hfov, 0);
        m_padAimRot = aim;
    }
    Quat q = math::normalize(head * aim);
    out.orientation = q;
    if (m_hasPrev) {
        // The turn since last frame as an angular velocity (radians per second).
        Quat d = math::normalize(q * math::inverse(m_prevOrientation));
        float deg;
        Vec3 axis;
        math::toAngleAxis(d, deg, axis);
        if (deg > 180) deg -= 360;
        out.angularVelocity = deg > 1e-4f || deg < -1e-4f ? axis * (deg * math::DEG2RAD / dt) : Vec3{};
    } else {
        out.angularVelocity = {};
    }
    m_prevOrientation = q;
    m_hasPrev = true;

    // Touchpad: direction keys or the left stick.
    Vec2 dir{(f.keyRight ? 1.0f : 0.0f) - (f.keyLeft ? 1.0f : 0.0f), (f.keyUp ? 1.0f : 0.0f) - (f.keyDown ? 1.0f : 0.0f)};
    bool touching = dir.lengthSquared() > 0;
    Vec2 pos = touching ? math::normalize(dir) * 0.8f : Vec2{};
    if (touching && f.keySwipe) {
        // The touch starts at the opposite edge and slides over to the keys' side, where
        // it rests until they are let go (a new direction starts a new slide).
        const Vec2 d = math::normalize(dir);
        if (!m_swiping || (d - m_swipeDir).lengthSquared() > 1e-6f) {
            m_swiping = true;
            m_swipeDir = d;
            m_swipe = 0;
        } else {
            m_swipe = std::min(1.0f, m_swipe + dt / std::max(swipeSeconds, 1e-3f));
        }
        pos = d * (0.8f * (2 * m_swipe - 1));
    } else {
        m_swiping = false;
    }
    if (f.padConnected && f.padLeftStick.length() > touchDeadZone) {
        touching = true;
        pos = f.padLeftStick.length() > 1 ? math::normalize(f.padLeftStick) : f.padLeftStick;
    }
    bool click = f.keyClick || (f.padConnected && f.padA);
    if (click) touching = true; // a click presses on the pad, where the finger is
    out.touching = touching;
    out.touchPosition = pos;

    uint32_t b = 0;
    if (click) b |= HeadsetButton::PrimaryTouchpad;
    bool trig = (f.mouseLeft && !looking) || f.keyTrigger ||
                (f.padConnected && (f.padRightTrigger > 0.5f || f.padRightBumper));
    if (trig) b |= HeadsetButton::PrimaryIndexTrigger;
    if (f.keyBack || (f.padConnected && f.padB)) b |= HeadsetButton::Back;
    out.buttons = b;
    out.position = head * handOffset;
    out.acceleration = {};
}

void DesktopEmulation::recenter() {
    m_yaw = m_pitch = 0;
    m_padAimRot = Quat{};
    m_hasPrev = false;
}
