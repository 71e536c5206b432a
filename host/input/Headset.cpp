/*
 * Answers button queries from the shared headset state, cleans that state after a backend has
 * written it, and forwards recenter and quit requests to installed handlers. It also runs the
 * screen faders: each enabled one is listed in liveFaders(), moves its alpha towards a target
 * every frame, and the static frame queries combine the list for the renderer.
 */
#include "host/input/Headset.h"

#include <cmath>

#include "host/time/Time.h"

bool Headset::get(uint32_t buttonMask, uint32_t controllerMask) {
    const HeadsetState& s = s_state;
    if (!s.present) return false;
    // Active skips the controller check; any other mask must share a bit with the active
    // controller, so None gives false.
    if (controllerMask != HeadsetController::Active && (controllerMask & s.activeController) == 0)
        return false;
    return (s.buttons & buttonMask) != 0;
}

void Headset::recenter() {
    // The count rises even when no handler is installed.
    ++s_recenterRequests;
    if (s_recenter) s_recenter();
}

void Headset::showQuitConfirmation() {
    ++s_quitRequests;
    if (s_quitDialog) s_quitDialog();
}

void Headset::sanitize() {
    HeadsetState& s = s_state;
    auto fin = [](Vec3 v) { return math::isFinite(v) ? v : Vec3{}; };
    // One bad coordinate resets both. This comes before the clamp because NaN compares false with
    // either bound.
    if (!std::isfinite(s.touchPosition.x) || !std::isfinite(s.touchPosition.y)) s.touchPosition = {};
    s.touchPosition = {math::clamp(s.touchPosition.x, -1.0f, 1.0f), math::clamp(s.touchPosition.y, -1.0f, 1.0f)};
    s.orientation = math::isFinite(s.orientation) ? math::normalize(s.orientation) : Quat::identity();
    s.headOrientation = math::isFinite(s.headOrientation) ? math::normalize(s.headOrientation) : Quat::identity();
    s.angularVelocity = fin(s.angularVelocity);
    s.position = fin(s.position);
    s.acceleration = fin(s.acceleration);
    s.headPosition = fin(s.headPosition);
}

// ---- screen fader ----------------------------------------------------------------------

namespace {
std::vector<ScreenFader*>& liveFaders() {
    static std::vector<ScreenFader*> v;
    return v;
}
} // namespace

void ScreenFader::Describe(ComponentType<ScreenFader>& t) {
    t.field("fadeTime", &ScreenFader::fadeTime)
        .field("fadeColor", &ScreenFader::fadeColor)
        .field("fadeOnStart", &ScreenFader::fadeOnStart)
        .method("fadeOut", &ScreenFader::fadeOut)
        .method("fadeIn", &ScreenFader::fadeIn);
}
BS_COMPONENT(ScreenFader)

void ScreenFader::fadeOut() { m_target = 1; }
void ScreenFader::fadeIn() { m_target = 0; }

// m_started limits the fade from black to the first enable; later ones keep the current alpha.
void ScreenFader::onEnable() {
    liveFaders().push_back(this);
    if (fadeOnStart && !m_started) {
        m_alpha = 1;
        m_target = 0;
        m_started = true;
    }
}

// The list holds raw pointers, so a fader has to leave it before it is destroyed.
void ScreenFader::onDisable() { std::erase(liveFaders(), this); }

void ScreenFader::onFrame() {
    // With fadeTime 0.5 and a 0.02 s frame the step is 0.04, so a full fade takes 25 frames. A
    // fadeTime of 0 or less finishes in one frame.
    float step = fadeTime > 0 ? Time::delta() / fadeTime : 1.0f;
    m_alpha = math::moveTowards(m_alpha, m_target, step);
}

float ScreenFader::frameAlpha() {
    float a = 0;
    for (ScreenFader* f : liveFaders()) a = std::max(a, f->m_alpha);
    return a;
}

Color ScreenFader::frameColor() {
    for (ScreenFader* f : liveFaders())
        if (f->m_alpha > 0) return f->fadeColor;
    return {0, 0, 0, 1};
}
