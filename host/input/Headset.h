// The headset runtime as the experience sees it: the 3-DoF controller (touchpad touch,
// position and click, trigger, Back), its motion, recentering, the quit-confirmation
// dialog and the screen fader.
//
// Backends (desktop emulation, the scripted timeline of headless runs, a real runtime)
// write HeadsetState during the input poll; components only read. Button queries
// answer "held": true on every frame the button is down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/math/Math.h"
#include "host/scene/Scene.h"

// Raw button masks of the controller query.
namespace HeadsetButton {
constexpr uint32_t Back = 0x00000200;
constexpr uint32_t PrimaryIndexTrigger = 0x00002000;
constexpr uint32_t PrimaryTouchpad = 0x00100000; // touchpad click
} // namespace HeadsetButton

// Controller masks.
namespace HeadsetController {
constexpr uint32_t None = 0;
constexpr uint32_t LTrackedRemote = 0x01000000;
constexpr uint32_t RTrackedRemote = 0x02000000;
constexpr uint32_t Touchpad = 0x08000000; // the headset's own touchpad
constexpr uint32_t Gamepad = 0x00000010;
constexpr uint32_t Active = 0x80000000;   // whichever controller is active
} // namespace HeadsetController

// The device name a backend lists in Headset::supportedDevices() when a headset runtime
// (or its desktop/scripted stand-in) is there.
inline constexpr const char* kHeadsetDeviceName = "Headset";

struct HeadsetState {
    bool present = false;              // a runtime (or its emulation) is there
    uint32_t activeController = HeadsetController::None;
    bool touching = false;             // finger on the primary touchpad
    Vec2 touchPosition;                // touchpad coordinates, centre (0, 0), range [-1, 1]
    uint32_t buttons = 0;              // HeadsetButton bits held now
    Quat orientation;                  // controller local rotation (tracking space)
    Vec3 angularVelocity;              // radians per second, tracking space
    Vec3 position;                     // controller local position
    Vec3 acceleration;                 // controller local acceleration
    Quat headOrientation;              // the head (camera) rotation
    Vec3 headPosition;
};

class Headset {
public:
    // Held query with a button mask and a controller mask (HeadsetController::Active
    // for the active controller).
    static bool get(uint32_t buttonMask, uint32_t controllerMask = HeadsetController::Active);
    static bool present() { return s_state.present; }
    static uint32_t activeController() { return s_state.activeController; }
    static bool touchpadTouched() { return s_state.touching; }
    static Vec2 touchpadPosition() { return s_state.touchPosition; }
    static bool touchpadClicked() { return (s_state.buttons & HeadsetButton::PrimaryTouchpad) != 0; }
    static bool trigger() { return (s_state.buttons & HeadsetButton::PrimaryIndexTrigger) != 0; }
    static bool back() { return (s_state.buttons & HeadsetButton::Back) != 0; }
    static Quat orientation() { return s_state.orientation; }
    static Vec3 angularVelocity() { return s_state.angularVelocity; }
    static Vec3 position() { return s_state.position; }
    static Vec3 acceleration() { return s_state.acceleration; }
    static Quat headOrientation() { return s_state.headOrientation; }
    static Vec3 headPosition() { return s_state.headPosition; }
    // The names of the XR devices the build supports (empty without a runtime).
    static const std::vector<std::string>& supportedDevices() { return s_devices; }

    // Requests; the backend carries them out.
    static void recenter();
    // Asks the runtime to show its quit-confirmation dialog (repeated requests while it
    // is open are ignored).
    static void showQuitConfirmation();

    // ---- backend side ----
    static HeadsetState& state() { return s_state; }
    static void setSupportedDevices(std::vector<std::string> d) { s_devices = std::move(d); }
    // Sanitises what a backend wrote: NaN or out-of-range values never reach components.
    static void sanitize();
    static void setRecenterHandler(std::function<void()> f) { s_recenter = std::move(f); }
    static void setQuitDialogHandler(std::function<void()> f) { s_quitDialog = std::move(f); }
    static uint64_t quitDialogRequests() { return s_quitRequests; }
    static uint64_t recenterRequests() { return s_recenterRequests; }

private:
    static inline HeadsetState s_state;
    static inline std::vector<std::string> s_devices;
    static inline std::function<void()> s_recenter, s_quitDialog;
    static inline uint64_t s_quitRequests = 0, s_recenterRequests = 0;
};

// The runtime's screen fader: fades the whole frame to black and back. The renderer
// draws ScreenFader::frameAlpha() over the frame.
class ScreenFader : public Behaviour {
public:
    float fadeTime = 0.5f;  // seconds for a full fade
    Color fadeColor{0, 0, 0, 1};
    bool fadeOnStart = true; // fade in from black when the scene starts

    void fadeOut();
    void fadeIn();
    float alpha() const { return m_alpha; }
    bool isFading() const { return m_target != m_alpha; }
    // The alpha the renderer puts over the frame (the strongest live fader's).
    static float frameAlpha();
    static Color frameColor();

    void onEnable() override;
    void onDisable() override;
    void onFrame() override;
    static void Describe(ComponentType<ScreenFader>& t);

private:
    float m_alpha = 0;
    float m_target = 0;
    bool m_started = false;
};
