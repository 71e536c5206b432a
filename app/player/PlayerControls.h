// The listener's controls, on the desktop keys, a gamepad and scripted input alike:
//   + / = / keypad +   volume up        gamepad d-pad up
//   - / keypad -       volume down      gamepad d-pad down
//   M                  mute / sound on  gamepad left bumper
//   P                  pause / resume   gamepad Y
//   N                  next song        gamepad X
//   R                  recenter view    gamepad right stick press
// Each logs one line ("volume 80%", "sound muted", "paused", "next song: TITLE",
// "view recentered"). A pause ends when the next song starts. It also shows each song's title when it starts: a panel in the
// world, ahead of where the head looks, for a few seconds (so the headset sees it too).
#pragma once

#include <cstdint>

#include "host/Engine.h"
#include "host/scene/Ref.h"

class AudioEngine;
class Text;

class PlayerControls final : public Subsystem {
public:
    static constexpr float kVolumeStep = 0.1f;
    static constexpr float kTitleSeconds = 5.0f; // shown, then faded out over the last second
    static constexpr float kTitleDistance = 1.8f; // metres ahead of the head
    // Metres above the line of sight: menus hang at or below eye height (home's third
    // row sits about 10 degrees down), so the title reads above them, about 12 degrees up.
    static constexpr float kTitleLift = 0.38f;
    static constexpr float kBandAlpha = 0.6f;     // the dark band behind the title
    static constexpr float kTitleFontSize = 64;    // canvas units (the band is 1100 x 110)
    static constexpr float kTitleMinFontSize = 40; // a long title shrinks to this, then wraps
    static constexpr float kTitleMargin = 20;      // between the band's edges and the text

    const char* name() const override { return "controls"; }
    int order() const override { return 5; } // after the input backends poll
    void pollInput() override;
    void onSceneStart(Scene& scene) override;

    // The title panel now shown (null when none).
    SceneObject* titleObject() const { return m_title.get(); }

private:
    AudioEngine* audio() const;
    void showTitle(Scene& scene);
    uint64_t m_shownSerial = 0;
    Ref<SceneObject> m_title;
    double m_titleSince = 0;
    float m_lastPadY = 0;
};
