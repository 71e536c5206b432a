/*
 * Draws a round pad of line rings and lifts their points with audio samples. The first frame
 * checks the settings, fixes the ring and point counts, fills the angle tables and lays the rings
 * flat; the drawing code relies on those counts and tables. Physics steps then count up to a
 * redraw, which reads the pad's frame afresh and hands over to one style. Ripples run beside this
 * as routines, each with its own samples, and write to the same line renderers.
 */
#include "visuals/PadWaveform.h"

#include <cmath>

#include "host/time/Time.h"

BS_COMPONENT(PadWaveform)

void PadWaveform::Describe(ComponentType<PadWaveform>& t) {
    t.field("audioIndex", &PadWaveform::audioIndex)
        .field("numLines", &PadWaveform::numLines)
        .atMost(kMaxLines)
        .field("radius", &PadWaveform::radius)
        .field("maxHeight", &PadWaveform::maxHeight)
        .field("updateRate", &PadWaveform::updateRate)
        .field("padType", &PadWaveform::padType)
        .field("rippleColor", &PadWaveform::rippleColor)
        .field("rippleWidth", &PadWaveform::rippleWidth)
        .field("lineAttributes", &PadWaveform::lineAttributes)
        .field("useAudioFile", &PadWaveform::useAudioFile)
        .method("SendRipple", &PadWaveform::SendRipple)
        .method("CreatePad", &PadWaveform::CreatePad);
}

float PadWaveform::ringFraction(int i) const {
    // With 5 rings the fractions are 0, 0.25, 0.5, 0.75 and 1; the test avoids a division by zero
    // for a single ring.
    return m_rings > 1 ? static_cast<float>(i) / static_cast<float>(m_rings - 1) : 0.0f;
}

// One ring's spacing; a pad of one ring has only its centre ring, drawn (in the Ripple
// style) at the full radius.
float PadWaveform::ringSpacing() const { return m_rings > 1 ? radius / static_cast<float>(m_rings - 1) : radius; }

Vec3 PadWaveform::point(int, float r, float angleDeg, float h) const {
    float a = angleDeg * math::DEG2RAD;
    return at(r, {std::cos(a), std::sin(a)}, h);
}

Vec3 PadWaveform::at(float r, Vec2 cs, float h) const {
    // The ring lies in the right-forward plane of the pad and h lifts along its up axis. The m_P,
    // m_R, m_U and m_F used here must have been refreshed by the caller.
    return m_P + m_R * (r * cs.x) + m_U * visuals::finite(h) + m_F * (r * cs.y);
}

void PadWaveform::makeTables() {
    // The styles' angle step (360 / points, closed on the first point) and the rest
    // shape's (360 / (points - 1)), worked out once for every ring and redraw.
    m_closed.resize(size_t(m_points));
    // With 5 points the closed angles step by 72 degrees and the rest angles by 90, so the last
    // rest point falls on the first one by itself. Dividing by m_points - 1 needs at least two
    // points, which onFirstFrame has checked.
    m_rest.resize(size_t(m_points));
    for (int k = 0; k < m_points; ++k) {
        float a = 360.0f / static_cast<float>(m_points) * static_cast<float>(k) * math::DEG2RAD;
        float b = 360.0f / static_cast<float>(m_points - 1) * static_cast<float>(k) * math::DEG2RAD;
        m_closed[size_t(k)] = {std::cos(a), std::sin(a)};
        m_rest[size_t(k)] = {std::cos(b), std::sin(b)};
    }
}

std::vector<float> PadWaveform::read(AudioSampler& s, int n) const {
    return visuals::bandBins(s, audioIndex, FrequencyRange::Decibal, n, true, useAudioFile,
                             visuals::SpectrumSource::AsAsked);
}

void PadWaveform::onFirstFrame() {
    // Cleared before the check, so that refused settings leave a ring count of 0, which CreatePad,
    // onPhysicsStep and SendRipple test before they touch any ring.
    m_rings = m_points = 0;
    lines.clear();
    const int segs = lineAttributes.lineSegments;
    if (numLines < 1 || numLines > kMaxLines || segs < 2 || segs > kMaxLinePoints) {
        if (m_once.first(this, 2))
            Log::error("PadWaveform on \"" + name() + "\": numLines " + std::to_string(numLines) +
                       " must be between 1 and " + std::to_string(kMaxLines) + " and lineAttributes.lineSegments " +
                       std::to_string(segs) + " between 2 and " + std::to_string(kMaxLinePoints) +
                       "; no pad is made");
        return;
    }
    // From here on the drawing uses these copies, so a later change to numLines or lineSegments
    // cannot push an index past the vectors sized now.
    m_rings = numLines;
    m_points = segs;
    makeTables();
    padGradient = GetColorGradient(lineAttributes.startColor, lineAttributes.endColor);
    lines.reserve(static_cast<size_t>(m_rings));
    for (int i = 0; i < m_rings; ++i) {
        Color c = padGradient.evaluate(ringFraction(i));
        LineRenderer* lr = lineAttributes.makeLine(scene(), "Line", c, c, m_points, m_fallback);
        lr->transform().setPositionAndRotation(transform().position(), transform().rotation());
        lines.emplace_back(lr);
    }
    CreatePad();
    // A band wider than the pad would reach no further rings.
    if (rippleWidth > numLines) rippleWidth = numLines;
}

// Lays the rings flat at their resting radii. It can be called again to flatten the pad at the
// object's current pose, and it reuses the existing lines.
void PadWaveform::CreatePad() {
    if (m_rings == 0) return;
    m_P = transform().position();
    m_R = transform().right();
    m_U = transform().up();
    m_F = transform().forward();
    float step = ringSpacing();
    for (int i = 0; i < m_rings; ++i) {
        LineRenderer* lr = lines[size_t(i)].get();
        if (!lr) continue;
        for (int k = 0; k < m_points; ++k) lr->setPosition(k, at(step * static_cast<float>(i), m_rest[size_t(k)], 0));
    }
}

// Skips a line that is gone or whose point count no longer matches the tables. The height function
// is asked for points 0 to m_points - 2 only, because the last point copies the first to close the
// ring without a seam.
template <class H> void PadWaveform::traceClosed(int i, float r, H h) {
    LineRenderer* lr = lines[size_t(i)].get();
    if (!lr || lr->positionCount() != m_points) return;
    for (int k = 0; k + 1 < m_points; ++k) lr->setPosition(k, at(r, m_closed[size_t(k)], h(k)));
    lr->setPosition(m_points - 1, lr->position(0));
}

void PadWaveform::Ripple() {
    AudioSampler* s = reach();
    if (!s) return;
    float gain = maxHeight * s->globalSensitivity;
    std::vector<float> v = read(*s, m_points);
    // Ring 0 is traced one spacing out, since its own radius of 0 would collapse it to a point.
    traceClosed(0, ringSpacing(), [&](int k) { return v[size_t(k)] * gain; });
}

void PadWaveform::DampWave() {
    AudioSampler* s = reach();
    if (!s) return;
    float gain = maxHeight * s->globalSensitivity;
    std::vector<float> v = read(*s, m_points);
    float step = ringSpacing();
    for (int i = 0; i < m_rings; ++i) {
        // Full height at the centre, falling evenly to nothing at the rim: with 5 rings the
        // factors are 1, 0.75, 0.5, 0.25 and 0.
        float damp = 1 - ringFraction(i);
        traceClosed(i, step * static_cast<float>(i), [&](int k) { return damp * v[size_t(k)] * gain; });
    }
}

void PadWaveform::Wave() {
    AudioSampler* s = reach();
    if (!s) return;
    float gain = maxHeight * s->globalSensitivity;
    float step = ringSpacing();
    for (int i = 0; i < m_rings; ++i) {
        std::vector<float> v = read(*s, m_points); // one read per ring; within a step they agree
        traceClosed(i, step * static_cast<float>(i), [&](int k) { return v[size_t(k)] * gain; });
    }
}

void PadWaveform::Bounce() {
    AudioSampler* s = reach();
    if (!s) return;
    float gain = maxHeight * s->globalSensitivity;
    float step = ringSpacing();
    for (int i = 0; i < m_rings; ++i) {
        // One bin per ring rather than per point: a ring moves up and down as a whole. With a
        // single height there is no seam to hide, so the rest angles serve here.
        std::vector<float> v = read(*s, m_rings);
        LineRenderer* lr = lines[size_t(i)].get();
        if (!lr || lr->positionCount() != m_points) continue;
        float h = v[size_t(i)] * gain;
        for (int k = 0; k < m_points; ++k) lr->setPosition(k, at(step * static_cast<float>(i), m_rest[size_t(k)], h));
    }
}

void PadWaveform::onPhysicsStep() {
    if (updateCounter >= updateRate && m_rings > 0) {
        m_P = transform().position();
        m_R = transform().right();
        m_U = transform().up();
        m_F = transform().forward();
        switch (padType) {
        case PadType::Ripple: Ripple(); break;
        case PadType::DampWave: DampWave(); break;
        case PadType::Wave: Wave(); break;
        case PadType::Bounce: Bounce(); break;
        }
        updateCounter = 0;
    }
    // Runs after the reset too, so the count is 1 after a redraw. With an updateRate of 3 the
    // first redraw comes on the fourth step, then one on every third.
    updateCounter += 1;
}

void PadWaveform::SendRipple(float propegationTime) {
    if (m_rings == 0) return;
    // 0 would make the front 0/0 and a non-finite time never ends: no ripple at all.
    if (!(propegationTime > 0) || !std::isfinite(propegationTime)) return;
    AudioSampler* s = reach();
    if (!s) return;
    // The samples are read now and handed over, so the ripple carries the sound of this moment
    // however long it runs. Calls do not wait for one another, so several ripples can overlap.
    startRoutine(RipIt(propegationTime, read(*s, m_points)));
}

// Takes the samples by value, because the routine outlives the call that started it. The band of
// rings around the front is redrawn once per resume until the timer passes propegationTime.
Routine PadWaveform::RipIt(float propegationTime, std::vector<float> rippleSamples) {
    ++m_ripples;
    struct Count { // ends the count however the routine ends (finished, stopped, destroyed)
        int& n;
        ~Count() { --n; }
    } count{m_ripples};
    const int n = m_rings, segs = m_points;
    // Pads with silence or trims, so that every point index below has a sample.
    rippleSamples.resize(size_t(segs), 0.0f);
    float timer = 0;
    float angle = 0;
    const float angleStep = 360.0f / static_cast<float>(segs);
    const int maxIndex = n - 1;
    const int width = std::max(0, rippleWidth);
    const int halfWidth = width / 2;
    // With a rippleWidth of 3, halfWidth is 1 and the step 0.5: the front ring gets the full
    // height, its neighbours half, and rings further off lie flat.
    const float heightStep = 1.0f / static_cast<float>(halfWidth + 1);
    Gradient rippleGradient = GetColorGradient(lineAttributes.startColor, rippleColor);
    // Entries 0 … width − 1 run from the pad's start colour to the ripple colour; the
    // front ring (entry `width`) shows the ripple colour itself. The table is long
    // enough for every index the band reads, whatever the width.
    std::vector<Color> rippleColors(size_t(std::max(n - 1, width + 1)), Color{0, 0, 0, 0});
    for (int j = 0; j < width; ++j) {
        float t = width > 1 ? static_cast<float>(j) / static_cast<float>(width - 1) : 1.0f;
        rippleColors[size_t(j)] = rippleGradient.evaluate(t);
    }
    rippleColors[size_t(width)] = rippleColor;
    std::vector<Color> lineColors(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) lineColors[size_t(i)] = padGradient.evaluate(ringFraction(i));
    AudioSampler* s = AudioSampler::instance.get();
    // Worked out once, so changes to maxHeight or the global sensitivity reach only ripples
    // started later; without a sampler the factor is 1.
    const float gain = maxHeight * (s ? s->globalSensitivity : 1.0f);
    std::vector<float> heightDamp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) heightDamp[size_t(i)] = gain * (1 - ringFraction(i));

    while (timer <= propegationTime) {
        m_P = transform().position();
        m_R = transform().right();
        m_U = transform().up();
        m_F = transform().forward();
        const float step = ringSpacing();
        // The front's ring index. With 20 rings and a time of 2 seconds, a timer of 1 gives 9.5,
        // cut to ring 9.
        int u = std::clamp(static_cast<int>(timer / propegationTime * static_cast<float>(maxIndex)), 0, maxIndex);
        // With u = 9 and a width of 3 this covers rings 5 to 11: ring 5 is restored, 6 to 8 trail,
        // 9 is the front and 10 and 11 lie ahead.
        int first = std::max(0, u - 1 - width), last = std::min(u + width, n);
        for (int i = first; i < last; ++i) {
            LineRenderer* lr = lines[size_t(i)].get();
            if (!lr || lr->positionCount() != segs) continue;
            // For rings other than the restored one d is at most width, so the colour index width
            // - d stays at 0 or above.
            int d = std::abs(u - i);
            float damp = d <= halfWidth ? 1 - heightStep * static_cast<float>(d) : 0.0f;
            // The ring just behind the band goes back to its own colour.
            Color c = i == u - 1 - width ? lineColors[size_t(i)] : rippleColors[size_t(width - d)];
            lr->setStartColor(c);
            lr->setEndColor(c);
            float r = step * static_cast<float>(i);
            // The angle is not reset between rings. With 5 points a ring uses 0, 72, 144 and 216
            // degrees, and the next starts at 288. The height fades with the front's place u, not
            // the ring's own, so the whole band sinks as it nears the rim.
            for (int k = 0; k + 1 < segs; ++k) {
                lr->setPosition(k, point(i, r, angle, damp * rippleSamples[size_t(k)] * heightDamp[size_t(u)]));
                angle = std::fmod(angle + angleStep, 360.0f); // the pattern walks on; kept small
            }
            lr->setPosition(segs - 1, lr->position(0));
        }
        timer += Time::fixedDelta();
        co_await nextFrame();
    }
}
