/*
 * Eases a colour and a separate opacity towards the values the current level picks, then writes
 * the result to the materials and the light, whichever the object has.
 */
#include "visuals/ColorChange.h"

#include "host/render/MeshRenderer.h"
#include "host/time/Time.h"

BS_COMPONENT(ColorChange)

void ColorChange::Describe(ComponentType<ColorChange>& t) {
    t.inherit<BandReactive>()
        .field("lowColor", &ColorChange::lowColor)
        .field("highColor", &ColorChange::highColor)
        .field("lerpSpeed", &ColorChange::lerpSpeed)
        .method("Reset", &ColorChange::Reset);
}

void ColorChange::onCreate() {
    // Later changes to lowColor or highColor reach the gradient only through Reset, while the
    // opacity reads both directly each frame.
    gradient = GetColorGradient(lowColor, highColor);
    // Without materials the opacity starts from 0, not from an unread value.
    alpha = 0;
    m_renderer = getComponent<MeshRenderer>();
    if (MeshRenderer* mr = m_renderer.get()) {
        auto mats = mr->materials(); // this renderer's own instances
        if (!mats.empty() && mats[0]) alpha = mats[0]->color().a;
    }
    light = getComponent<Light>();
    audioColor = lowColor;
}

void ColorChange::LerpColors() {
    AudioSampler* s = reachSampler();
    if (!s) return;
    float t = level(*s);
    float f = lerpSpeed * Time::delta();
    audioColor = math::lerp(audioColor, gradient.evaluate(t), f);
    // Opacities 0.2 and 1 with a level of 0.5 aim at 0.6. This value replaces the gradient's own
    // alpha below.
    alpha = math::lerp(alpha, lowColor.a + t * (highColor.a - lowColor.a), f);
    audioColor.a = alpha;
    if (MeshRenderer* mr = m_renderer.get())
        for (Material* m : mr->materials())
            if (m) m->setColor(audioColor);
    if (Light* l = light.get()) l->setColor(audioColor);
}
