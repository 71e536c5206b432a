// What the sample scenes' panels share: the first line says which controller drives the
// sample ("controller: right hand") or "no controller" (no headset runtime, or none
// active), and a panel's text is written only when it changed, raising OnPanelText with
// the panel's path and the new text so a trace shows what the user read
// (`--trace-events OnPanelText`).
#pragma once

#include <string>

#include "host/core/Event.h"

class Behaviour;
class Text;

// "right hand", "left hand", "headset pad", "gamepad", or empty for none.
std::string controllerDeviceName(uint32_t activeController);

// The panel's first line for the headset as it is now.
std::string controllerLine();

// Writes a sample's panel text through one owner.
class SamplePanel {
public:
    static inline Event<std::string, std::string> OnPanelText{"SamplePanel.OnPanelText"};

    // Sets `text` (when there is one) to the controller line, a newline and `body`, and
    // raises OnPanelText from `owner` when the whole differs from the last write.
    void write(const Behaviour& owner, Text* text, const std::string& body);
    const std::string& shown() const { return m_shown; }

private:
    std::string m_shown;
    bool m_written = false;
};
