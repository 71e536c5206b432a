#include "app/player/PlayerControls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/audio/AudioSubsystem.h"
#include "host/audio/NowPlaying.h"
#include "host/core/Log.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/render/Camera.h"
#include "host/time/Time.h"
#include "host/ui/Canvas.h"
#include "host/ui/Font.h"
#include "host/ui/Image.h"
#include "host/ui/ModalDialog.h"
#include "host/ui/Text.h"

namespace {
constexpr int kPadX = 2, kPadY = 3, kPadLeftBumper = 4, kPadRightStick = 9;
constexpr int kPadDpadY = 7; // joystick axis: d-pad up (+1) / down (-1)
} // namespace

// Looked up afresh on each call. Null when there is no engine or the run has no audio subsystem,
// so callers test the result before use.
AudioEngine* PlayerControls::audio() const {
    Engine* e = Engine::instance();
    AudioSubsystem* a = e ? e->subsystem<AudioSubsystem>() : nullptr;
    return a ? &a->engine() : nullptr;
}

// The panel was made in the scene running at the time, so it is only forgotten here, not destroyed
// through the new scene. m_shownSerial stays as it is: the title comes back only when the serial
// changes.
void PlayerControls::onSceneStart(Scene&) { m_title = nullptr; }

void PlayerControls::pollInput() {
    float padY = Input::getJoystickAxis(1, kPadDpadY);
    bool padUp = padY > 0.5f && m_lastPadY <= 0.5f, padDown = padY < -0.5f && m_lastPadY >= -0.5f;
    m_lastPadY = padY;
    // An open dialog has the keys (its own selection and choice).
    if (!ModalDialog::anyOpen()) {
        int vol = 0;
        if (Input::getKeyDown(Key::Equals) || Input::getKeyDown(Key::KeypadPlus) || padUp) vol = 1;
        if (Input::getKeyDown(Key::Minus) || Input::getKeyDown(Key::KeypadMinus) || padDown) vol = -1;
        AudioEngine* a = audio();
        if (vol && a) {
            float v = std::round((a->volume() + vol * kVolumeStep) * 10.0f) / 10.0f;
            a->setVolume(v);
            if (a->muted()) a->setMuted(false);
            Log::info("volume " + std::to_string(static_cast<int>(std::lround(a->volume() * 100))) + "%");
        }
        if ((Input::getKeyDown(Key::M) || Input::getJoystickButtonDown(1, kPadLeftBumper)) && a) {
            a->setMuted(!a->muted());
            Log::info(a->muted() ? "sound muted" : "sound on");
        }
        if ((Input::getKeyDown(Key::P) || Input::getJoystickButtonDown(1, kPadY)) && a) {
            a->setListenerPaused(!a->listenerPaused());
            Log::info(a->listenerPaused() ? "paused" : "playing");
        }
        if (Input::getKeyDown(Key::N) || Input::getJoystickButtonDown(1, kPadX)) {
            if (NowPlaying::next()) Log::info("next song: " + NowPlaying::title());
            else Log::info("next song: no other song to play here");
        }
        if (Input::getKeyDown(Key::R) || Input::getJoystickButtonDown(1, kPadRightStick)) {
            Headset::recenter();
            Log::info("view recentered");
        }
    }

    Engine* e = Engine::instance();
    Scene* scene = e ? e->scene() : nullptr;
    if (!scene) return;
    if (NowPlaying::serial() != m_shownSerial) {
        m_shownSerial = NowPlaying::serial();
        // A pause holds the song it was pressed in: the next one (the next scene's, or
        // the next song asked for) is heard, not started silent.
        if (AudioEngine* a = audio(); a && a->listenerPaused()) {
            a->setListenerPaused(false);
            Log::info("playing");
        }
        showTitle(*scene);
    }
    if (SceneObject* t = m_title.get()) {
        double age = Time::unscaledNow() - m_titleSince;
        if (age >= kTitleSeconds) {
            scene->destroy(t);
            m_title = nullptr;
        } else {
            float a = static_cast<float>(std::min(1.0, kTitleSeconds - age)); // the last second fades
            if (Text* text = t->getComponentInChildren<Text>()) text->color.a = a;
            if (UiImage* band = t->getComponentInChildren<UiImage>()) band->color.a = kBandAlpha * a;
        }
    }
}

void PlayerControls::showTitle(Scene& scene) {
    if (SceneObject* old = m_title.get()) scene.destroy(old);
    const std::string& title = NowPlaying::title();
    if (title.empty()) return;
    // Ahead of the head and a little above the eyes, clear of a menu in front, turned to face it.
    Vec3 pos{0, 1.6f, 0};
    Quat rot;
    if (Camera* cam = Camera::main()) {
        pos = cam->transform().position();
        rot = cam->transform().rotation();
    }
    Vec3 fwd = rot * Vec3::forward();
    SceneObject* o = scene.createObject("Song Title");
    o->transform().setPositionAndRotation(pos + fwd * kTitleDistance + rot * Vec3{0, kTitleLift, 0}, rot);
    o->transform().setLocalScale({0.0016f, 0.0016f, 0.0016f}); // canvas units to metres
    Canvas* c = o->addComponent<Canvas>();
    c->renderMode = CanvasRenderMode::WorldSpace;
    c->worldSize = {1100, 110};
    // A dark band behind the text, so it reads over any scene.
    SceneObject* band = scene.createObject("Band", &o->transform());
    UiRect* br = band->addComponent<UiRect>();
    br->anchorMin = {0, 0};
    br->anchorMax = {1, 1};
    UiImage* bi = band->addComponent<UiImage>();
    bi->color = {0, 0, 0, kBandAlpha};
    bi->raycastTarget = false;
    SceneObject* label = scene.createObject("Title", &o->transform());
    UiRect* r = label->addComponent<UiRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    Text* t = label->addComponent<Text>();
    t->text = title;
    t->fontSize = kTitleFontSize;
    t->alignment = TextAnchor::MiddleCenter;
    t->raycastTarget = false;
    // Inside the band with a margin. A long title takes a smaller font, down to
    // kTitleMinFontSize, and then as many lines as it needs: the band grows to hold them.
    r->sizeDelta = {-2 * kTitleMargin, -kTitleMargin};
    const float textWidth = c->worldSize.x - 2 * kTitleMargin;
    while (t->fontSize > kTitleMinFontSize && t->layoutLines(textWidth).size() > 1)
        t->fontSize = std::max(kTitleMinFontSize, t->fontSize - 4);
    if (const auto& font = t->resolvedFont(); font && font->valid()) {
        const float lineH = font->lineHeight() * t->fontSize / font->bakedSize() * t->lineSpacing;
        const auto lines = static_cast<float>(t->layoutLines(textWidth).size());
        c->worldSize.y = std::max(c->worldSize.y, lines * lineH + 2 * kTitleMargin);
    }
    m_title = o;
    m_titleSince = Time::unscaledNow();
}
