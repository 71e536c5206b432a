/*
 * Writes one of two texts into the Text on its object on every initialized frame, so anything else
 * written there lasts only until the next one.
 */
#include "flow/ToggleText.h"

#include "host/core/Log.h"
#include "host/input/Input.h"
#include "host/ui/Text.h"

BS_COMPONENT(ToggleText)

void ToggleText::Initialize() {
    if (m_initialized) return;
    if (Text* t = getComponent<Text>()) {
        m_textUI = t;
        // Set only on success, so a call that finds no Text leaves a later one free to search
        // again.
        m_initialized = true;
    } else {
        Log::error("ToggleText on \"" + transform().path() + "\": cannot find the Text component on its object");
    }
}

void ToggleText::onFrame() {
    if (!m_initialized) {
        Log::error("component not initialized.");
        return;
    }
    // Toggled before the text is chosen, so a press shows in the same frame.
    if (Input::getKeyDown(Key::F1)) m_showInstr = !m_showInstr;
    if (m_showInstr) ShowInstr();
    else ShowF1();
}

void ToggleText::set(const char* text) {
    Text* t = m_textUI.get();
    if (!t || t->isBeingDestroyed()) {
        Log::error("object cannot be null.");
        return;
    }
    t->text = text;
}

void ToggleText::ShowF1() { set("Press F1 to instructions."); }

void ToggleText::ShowInstr() {
    set("Hold Mouse 0 To move\nW - forward camera relative\nS - backwards camera relative\n"
        "A - left camera relative\nD - right camera relative");
}
