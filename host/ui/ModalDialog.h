// ModalDialog: a title, a message and two buttons over a dimmed screen; everything under
// it is blocked until one button is chosen. The desktop shows the headset's quit
// confirmation with it.
//
// One button is always selected (a light frame around it; Cancel at first) and the
// pointer hovering a button brightens and selects it. Keyboard: Left/Right, A/D or Tab
// move the selection, Return, Space or keypad Enter choose it, Escape or Backspace
// cancel. Gamepad: the d-pad or left stick moves, A chooses, B cancels.
#pragma once

#include <functional>
#include <string>

#include "host/ui/Selectable.h"

class Text;

class ModalDialog : public Component {
public:
    std::string title = "Quit?";
    std::string message;
    std::string confirmLabel = "Quit";
    std::string cancelLabel = "Cancel";

    // Opens a dialog in `scene` (on a new screen canvas above everything, with an event
    // system if the scene has none). The callbacks run once, then the dialog closes.
    static ModalDialog* open(Scene& scene, std::string title, std::string message,
                             std::string confirmLabel, std::string cancelLabel,
                             std::function<void()> onConfirm, std::function<void()> onCancel);
    void confirm();
    void cancel();
    bool isOpen() const { return m_open; }
    // Whether any dialog is open now (the mouse module leaves the keys to it).
    static bool anyOpen() { return s_open > 0; }
    // The selected button: 0 confirm, 1 cancel.
    int selectedButton() const { return m_selected; }
    void selectButton(int index);
    void onFrame() override;
    void onDestroy() override;
    Button* confirmButton() const { return m_confirm.get(); }
    Button* cancelButton() const { return m_cancel.get(); }
    // The texts, so a dialog's object written or cloned while it is open keeps them.
    static void Describe(ComponentType<ModalDialog>& t) {
        t.field("title", &ModalDialog::title)
            .field("message", &ModalDialog::message)
            .field("confirmLabel", &ModalDialog::confirmLabel)
            .field("cancelLabel", &ModalDialog::cancelLabel);
    }

private:
    void build();
    void close();
    std::function<void()> m_onConfirm, m_onCancel;
    Ref<Button> m_confirm, m_cancel;
    Ref<SceneObject> m_frame; // the selection frame
    bool m_open = false;
    int m_selected = 1;
    float m_lastStick = 0;
    static inline int s_open = 0;
};
