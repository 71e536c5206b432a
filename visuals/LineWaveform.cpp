/*
 * Draws a line between each pair of neighbouring path points and offsets its positions by audio
 * samples. onFirstFrame checks the point count and makes the lines; each frame DrawLines hands
 * drawSegments a function that turns a sample into an offset. LineWaveform and CurveWaveform share
 * that walk and differ in the offset and in whether the spectrum may come from the recording.
 */
#include "visuals/LineWaveform.h"

#include <cmath>

BS_COMPONENT(LineWaveform)
BS_COMPONENT(CurveWaveform)

void LineWaveform::Describe(ComponentType<LineWaveform>& t) {
    t.field("audioIndex", &LineWaveform::audioIndex)
        .field("frequencyRange", &LineWaveform::frequencyRange)
        .field("points", &LineWaveform::points)
        .field("lineAtt", &LineWaveform::lineAtt)
        .field("waveformAmplitude", &LineWaveform::waveformAmplitude)
        .field("gizmosSize", &LineWaveform::gizmosSize)
        .field("useAudioFile", &LineWaveform::useAudioFile)
        .field("abs", &LineWaveform::abs)
        .field("snapEndpoints", &LineWaveform::snapEndpoints)
        .method("OrientPoints", &LineWaveform::OrientPoints)
        .method("RenamePoints", &LineWaveform::RenamePoints);
}

void CurveWaveform::Describe(ComponentType<CurveWaveform>& t) {
    t.inherit<LineWaveform>()
        .field("shapeCurve", &CurveWaveform::shapeCurve)
        .field("curveAmplitude", &CurveWaveform::curveAmplitude)
        .field("curveDirection", &CurveWaveform::curveDirection);
}

// Works on a copy of lineAtt, so the given widths apply to this line without changing the
// settings; the material still comes from lineAtt or the shared fallback.
LineRenderer* LineWaveform::NewLine(Color color1, Color color2, float startWidth, float endWidth, int segments) {
    LineAttributes look = lineAtt;
    look.startWidth = startWidth;
    look.endWidth = endWidth;
    LineRenderer* lr = look.makeLine(scene(), "Line", color1, color2, segments, m_fallback);
    lr->transform().setParent(&transform(), true);
    return lr;
}

void LineWaveform::onFirstFrame() {
    lines.clear();
    m_points = 0;
    const int n = lineAtt.lineSegments;
    // Two is the least because drawSegments divides by n - 1. On refusal m_points stays 0, which
    // makes ready() false and stops drawing.
    if (n < 2 || n > kMaxLinePoints) {
        if (m_once.first(this, 2))
            Log::error(std::string(typeName()) + " on \"" + name() + "\": lineAtt.lineSegments " + std::to_string(n) +
                       " must be between 2 and " + std::to_string(kMaxLinePoints) + "; no lines are made");
        return;
    }
    m_points = n;
    const int count = static_cast<int>(points.size());
    // Five points make four lines; none or one makes no line.
    for (int i = 0; i + 1 < count; ++i)
        lines.emplace_back(NewLine(lineAtt.startColor, lineAtt.endColor, lineAtt.startWidth, lineAtt.endWidth, n));
}

// The signed count gives -1 for an empty list, which the outer max turns into 0.
int LineWaveform::segmentCount() const {
    int pairs = static_cast<int>(points.size()) - 1;
    return std::max(0, std::min(pairs, static_cast<int>(lines.size())));
}

// `height` returns the world-space offset for position k, where t runs from 0 to 1 along the
// segment. A segment with a missing point or line is skipped and the rest are still drawn.
template <class H> void LineWaveform::drawSegments(bool spectrumReadsFile, H height) {
    const int segs = segmentCount();
    if (segs == 0) return;
    AudioSampler* s = visuals::sampler(*this, audioIndex, m_once);
    if (!s) return;
    const int n = m_points;
    const float denom = static_cast<float>(n - 1);
    for (int i = 0; i < segs; ++i) {
        Transform* pa = points[size_t(i)].get();
        Transform* pb = points[size_t(i + 1)].get();
        LineRenderer* lr = lines[size_t(i)].get();
        if (!pa || !pb || !lr) continue;
        if (lr->positionCount() != n) lr->setPositionCount(n);
        Vec3 a = pa->position(), b = pb->position(), dir = b - a;
        std::vector<float> samples =
            visuals::bandBins(*s, audioIndex, frequencyRange, n, abs, useAudioFile,
                              spectrumReadsFile ? visuals::SpectrumSource::AsAsked : visuals::SpectrumSource::Live);
        // Snapped ends sit exactly on the points and the loop covers only what lies between. With
        // n = 2 the range is 1 to 0, so the loop does nothing.
        int k0 = 0, k1 = n - 1;
        if (snapEndpoints) {
            lr->setPosition(0, a);
            lr->setPosition(n - 1, b);
            k0 = 1;
            k1 = n - 2;
        }
        for (int k = k0; k <= k1; ++k) {
            // With n = 5, t takes the values 0, 0.25, 0.5, 0.75 and 1.
            float t = static_cast<float>(k) / denom;
            Vec3 base = a + dir * t;
            lr->setPosition(k, base + height(*pa, samples, k, t, s->globalSensitivity));
        }
    }
}

void LineWaveform::DrawLines() {
    if (!ready()) return;
    drawSegments(true, [this](Transform& pa, const std::vector<float>& samples, int, float t, float gs) {
        // Maps t onto the samples and rounds down: t = 0.5 over 36 samples gives 17.5, so index
        // 17.
        size_t j = static_cast<size_t>(t * static_cast<float>(samples.size() - 1));
        float v = samples[std::min(j, samples.size() - 1)];
        float h = (abs ? std::fabs(v) : v) * waveformAmplitude * gs;
        return pa.up() * visuals::finite(h);
    });
}

void CurveWaveform::DrawLines() {
    if (!ready()) return;
    if (shapeCurve.empty() && segmentCount() > 0 && m_once.first(this, 3))
        // Said once: every point of every frame would bury the log.
        Log::warning("Warning: No Shape Curve set for CurveWaveform on " + name());
    // The spectrum path always reads the live audio here.
    drawSegments(false, [this](Transform& pa, const std::vector<float>& samples, int k, float t, float gs) {
        float v = samples[size_t(k)] * gs;
        // Applied before the curve is added, so the curve can still bend the line the other way.
        if (abs) v = std::fabs(v);
        float h = v * waveformAmplitude;
        // A sample of 0.2 with amplitude 5 gives 1; a curve value of 0.5 with curveAmplitude 5
        // adds 2.5, so the offset is 3.5. Without a curve only the audio part remains.
        if (!shapeCurve.empty()) h += shapeCurve.evaluate(t) * curveAmplitude;
        return pa.transformDirection(curveDirection) * visuals::finite(h);
    });
}

// The last point has no successor and keeps its rotation.
void LineWaveform::OrientPoints() {
    for (size_t i = 1; i < points.size(); ++i) {
        Transform* a = points[i - 1].get();
        Transform* b = points[i].get();
        if (!a || !b) continue;
        if ((b->position() - a->position()).lengthSquared() == 0) continue; // nowhere to look
        a->lookAt(b->position());
    }
}

// Missing points are skipped but still use up their number, so a name always matches the index in
// the list.
void LineWaveform::RenamePoints(const std::string& prefix) {
    for (size_t i = 0; i < points.size(); ++i)
        if (Transform* p = points[i].get()) p->object().setName(prefix + std::to_string(i));
}
