// ControllerDiagnostics: a live read-out of the controller layer on a UI text. Each frame
// it writes the active device, the touch position, the buttons held, the orientation and
// angular velocity, the active pointer and what it is on, and the latest hub events
// (newest last, with their gesture). It also moves `padDot` over a pad drawing (a UiRect
// at the touch position, hidden without a touch) and turns `arrow` to the controller's
// orientation, stretched along its length by the angular speed.
//
// Without a controller (no headset runtime, or none active) the text reads
// "no controller" and the dot and arrow are hidden.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "input/TactoConstants.h"

class Text;
class StandardComboPointer;
class TactoModule;

// What the read-out shows, gathered from the hub, the headset and the pointer.
struct DiagnosticsState {
    bool controller = false;  // a controller is present and active
    std::string device;       // "right hand", "left hand", "headset pad", "gamepad"
    bool touching = false;
    Vec2 touch;               // touchpad coordinates, [-1, 1]
    bool trigger = false, touchClick = false, back = false;
    Vec3 euler;               // degrees
    Vec3 angularVelocity;     // radians per second
    std::string pointer;      // "laser", "gaze" or empty when there is none
    std::string hit;          // object path under the pointer, empty for nothing
    std::vector<std::string> events; // oldest first
};

// The read-out's lines for a state (pure: the panel's text is these joined by newlines).
std::vector<std::string> diagnosticsLines(const DiagnosticsState& s);

class ControllerDiagnostics : public Behaviour {
public:
    Ref<Text> text;
    Ref<SceneObject> padDot;       // a UiRect moved over the pad drawing
    float padRadius = 60;          // canvas units from the pad's centre to its rim
    Ref<SceneObject> arrow;        // turned to the controller's orientation
    float arrowStretchPerRadian = 0.5f; // extra length per rad/s of angular speed
    Ref<StandardComboPointer> pointer;
    Ref<TactoModule> uiModule;
    int eventLines = 6;

    // State.
    DiagnosticsState state;

    // Raised with the panel's object path and its first line whenever that line changes
    // ("controller: right hand", "no controller"), for the trace
    // (`--trace-events OnReadoutHeader`).
    static inline Event<std::string, std::string> OnReadoutHeader{"ControllerDiagnostics.OnReadoutHeader"};

    void onEnable() override;
    void onDisable() override;
    void onFrame() override;
    static void Describe(ComponentType<ControllerDiagnostics>& t);

private:
    void note(const char* event, const std::string& detail);
    void gather();
    std::deque<std::string> m_events;
    Vec3 m_arrowScale{0, 0, 0};
    bool m_subscribed = false;
    std::string m_header;
};
