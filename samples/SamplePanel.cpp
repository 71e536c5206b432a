/*
 * Turns the headset's active controller into a panel's first line and writes panel text only when
 * the whole of it has changed. Because that line is part of the comparison, switching controllers
 * refreshes a panel even when its body stays the same.
 */
#include "samples/SamplePanel.h"

#include "host/input/Headset.h"
#include "host/scene/Component.h"
#include "host/scene/SceneObject.h"
#include "host/ui/Text.h"

std::string controllerDeviceName(uint32_t active) {
    switch (active) {
    case HeadsetController::RTrackedRemote: return "right hand";
    case HeadsetController::LTrackedRemote: return "left hand";
    case HeadsetController::Touchpad: return "headset pad";
    case HeadsetController::Gamepad: return "gamepad";
    default: return "";
    }
}

std::string controllerLine() {
    const std::string device = controllerDeviceName(Headset::activeController());
    // An unrecognised controller value has an empty name and so reads the same as having no
    // headset.
    if (!Headset::present() || device.empty()) return "no controller";
    return "controller: " + device;
}

void SamplePanel::write(const Behaviour& owner, Text* text, const std::string& body) {
    std::string whole = controllerLine() + "\n" + body;
    // Compares with the last text written through this object, not with what `text` holds now.
    if (m_written && whole == m_shown) return;
    m_written = true;
    m_shown = std::move(whole);
    if (text) text->text = m_shown;
    if (OnPanelText.wanted()) OnPanelText.raise(owner.transform().path(), m_shown);
}
