// The desktop platform's part of the frame: SDL events into host input (keys, mouse,
// gamepads as joystick 1 with the named-axis layout), the headset emulation, F11
// fullscreen, F2 controls hint, the quit-confirmation dialog, and window close.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/input/Input.h"
#include "host/platform/sdl/DesktopEmulation.h"

class SdlWindow;
class ModalDialog;

class SdlPlatform final : public Subsystem {
public:
    explicit SdlPlatform(SdlWindow* window); // window may be null (input only, tests)
    ~SdlPlatform() override;
    const char* name() const override { return "desktop"; }
    int order() const override { return -10; } // input first, hint before the UI draws
    void pollInput() override;
    void overlay() override;
    void onSceneEnd(Scene& scene) override;

    bool hintVisible() const { return m_hint; }
    // The controls hint's lines for a window `screenWidth` pixels wide (0: unknown),
    // each line wrapped at spaces to fit it; a wrapped line goes on indented.
    static std::vector<std::string> hintLines(int screenWidth);
    // Estimated width in pixels of a hint line (the overlay's 14 px font).
    static float hintTextWidth(size_t chars) { return static_cast<float>(chars) * kHintCharWidth; }
    static constexpr float kHintCharWidth = 7.2f;
    static constexpr float kHintMargin = 12;
    DesktopEmulation& emulation() { return m_emulation; }
    bool gamepadConnected() const { return m_pad != nullptr; }

private:
    void openPad(int deviceIndex);
    void closePad();
    void showQuitDialog();
    SdlWindow* m_window;
    DesktopEmulation m_emulation;
    void* m_pad = nullptr; // SDL_GameController*
    int m_padInstance = -1;
    bool m_hint = true;
    // Released in the next poll: went down and up within one frame.
    std::array<bool, kMouseButtons> m_mouseReleaseNext{};
    std::vector<Key> m_keyReleaseNext;
    Ref<ModalDialog> m_dialog;
    bool m_dialogHolds = false; // the dialog has the buttons (see pollInput)
};

// Frames paced to the target frame rate on the real clock (vsync paces on its own).
class RealClock final : public FrameClock {
public:
    double nextFrame() override;
    double wallClockUtc() const override;
    bool isVirtual() const override { return false; }

private:
    double m_last = -1;
};
