// ToggleText: the desktop viewer's help line. It shows "Press F1 to instructions." and,
// after F1, the viewer's instructions; F1 again goes back to the hint.
#pragma once

#include "host/scene/Scene.h"

class Text;

class ToggleText : public Behaviour {
public:
    // Also runs on the first frame; a second call does nothing.
    void Initialize();
    bool showingInstructions() const { return m_showInstr; }

    void onFirstFrame() override { Initialize(); }
    void onFrame() override;
    static void Describe(ComponentType<ToggleText>& t) { t.method("Initialize", &ToggleText::Initialize); }

private:
    void ShowF1();
    void ShowInstr();
    void set(const char* text);

    Ref<Text> m_textUI;
    bool m_showInstr = false;
    bool m_initialized = false;
};
