// Line and curve waveforms: points along the path, bends by signed samples along each
// start point's own frame, live versus recorded spectra, points added or removed at run
// time, and line counts that cannot be drawn.
#include <gtest/gtest.h>

#include "tests/visuals/VisualsWorld.h"
#include "visuals/LineWaveform.h"

using namespace visualstest;

namespace {
// Lays the points at x = 0, 4, 8 and so on, all at y = 1, and leaves the component's other
// settings at their defaults. Tests change settings before start(), when the lines are built.
template <class W> struct PathWorld : VisualsWorld {
    W* wave;
    std::vector<SceneObject*> pts;
    explicit PathWorld(int points = 3, AudioData* rec = nullptr) : VisualsWorld(50, rec) {
        SceneObject* holder = object("Wave");
        wave = holder->addComponent<W>();
        for (int i = 0; i < points; ++i) {
            SceneObject* p = object("P" + std::to_string(i));
            p->transform().setPosition({4.0f * float(i), 1, 0});
            pts.push_back(p);
            wave->points.emplace_back(&p->transform());
        }
        // This is the number of points on a line, not of gaps. Five points over 4 units lie 1
        // apart, so point k is at k / 4 of the way.
        wave->lineAtt.lineSegments = 5;
    }
    // at() throws for a line that was not built, so a wrong index fails the test instead of
    // reading past the list.
    LineRenderer* line(int i) { return wave->drawnLines().at(size_t(i)).get(); }
};
} // namespace

TEST(LineWaveformTest, SignedSamplesBendAlongEachStartPointsUp) {
    for (bool abs : {false, true}) {
        PathWorld<LineWaveform> w;
        w.s->globalSensitivity = 2;
        w.wave->abs = abs;
        w.wave->waveformAmplitude = 3;
        w.pts[0]->transform().setEulerAngles({90, 0, 0}); // this segment bends along the point's turned up
        w.output({-0.2f, -0.1f, 0.05f, 0.1f, 0.2f});
        w.start();
        w.frame();
        ASSERT_EQ(w.wave->drawnLines().size(), 2u);
        const Vec3 up0 = w.pts[0]->transform().up(), up1 = Vec3::up();
        ASSERT_LT(std::fabs(up0.y), 0.01f);
        const float v[] = {-0.2f, -0.1f, 0.05f, 0.1f, 0.2f};
        for (int seg = 0; seg < 2; ++seg) {
            Vec3 a{4.0f * float(seg), 1, 0}, b{4.0f * float(seg + 1), 1, 0};
            LineRenderer* l = w.line(seg);
            ASSERT_EQ(l->positionCount(), 5);
            EXPECT_EQ(l->position(0), a) << "snapped onto its start point";
            EXPECT_EQ(l->position(4), b) << "snapped onto its end point";
            for (int k = 1; k <= 3; ++k) {
                // For k = 1 this is -0.1 × 3 × 2 = -0.6, or 0.6 with abs. The samples for points 0
                // and 4 have no effect here, because snapping puts those points back on the path.
                float h = (abs ? std::fabs(v[k]) : v[k]) * 3 * 2;
                expectNear(l->position(k), a + (b - a) * (float(k) / 4) + (seg == 0 ? up0 : up1) * h, 1e-5f, "bent point");
            }
        }
        EXPECT_EQ(w.line(0)->position(4), w.line(1)->position(0)) << "the middle point is shared";
        EXPECT_EQ(w.line(0)->object().name(), "Line");
        EXPECT_EQ(w.line(0)->object().transform().parent(), &w.wave->transform());
    }
}

TEST(LineWaveformTest, WithoutSnappingEveryPointBends) {
    PathWorld<LineWaveform> w(2);
    w.wave->snapEndpoints = false;
    w.wave->waveformAmplitude = 1;
    w.output({0.5f, 0, 0, 0, -0.5f});
    w.start();
    w.frame();
    expectNear(w.line(0)->position(0), {0, 1.5f, 0});
    expectNear(w.line(0)->position(4), {4, 0.5f, 0});
}

TEST(LineWaveformTest, SpectrumPathReadsTheRecordingOnlyForTheLine) {
    // Five of the nine Bass bins (2..10), normalised to the largest of the five: live
    // bins read i + 1 (3..7), recorded ones 10 + i / 10 (10.2..10.6).
    AudioData rec = recordedRamps();
    {
        // The inner braces end this world before the next one is made. The recording is declared
        // outside them because both worlds are given its address.
        PathWorld<LineWaveform> line(2, &rec);
        line.wave->frequencyRange = FrequencyRange::Bass;
        line.wave->useAudioFile = true;
        line.wave->waveformAmplitude = 1;
        line.spectrum(samplertest::ramp(1024, 1));
        line.start();
        line.frame();
        // Point 1 takes the second of the five bins. The live spectrum would give 4 / 7, about
        // 0.57, against about 0.97 here, so the two sources cannot be confused.
        EXPECT_NEAR(line.line(0)->position(1).y - 1, 10.3f / 10.6f, 1e-4) << "the recorded band";
    }
    PathWorld<CurveWaveform> curve(2, &rec); // one engine at a time
    curve.wave->frequencyRange = FrequencyRange::Bass;
    curve.wave->useAudioFile = true;
    curve.wave->waveformAmplitude = 1;
    // A shape that is flat at zero leaves the wave as the only thing that lifts the points.
    curve.wave->shapeCurve = Curve::linear(0, 0, 1, 0);
    curve.spectrum(samplertest::ramp(1024, 1));
    curve.start();
    curve.frame();
    EXPECT_NEAR(curve.line(0)->position(1).y - 1, 4.0f / 7.0f, 1e-4) << "the live band, whatever useAudioFile says";
}

TEST(CurveWaveformTest, ShapePlusWaveAlongTheLocalDirection) {
    PathWorld<CurveWaveform> w(2);
    w.wave->shapeCurve = Curve::linear(0, 0, 1, 2); // shape(t) = 2t
    w.wave->curveAmplitude = 0.5f;
    w.wave->waveformAmplitude = 2;
    w.wave->curveDirection = {0, 0, 1};
    w.wave->abs = true;
    w.pts[0]->transform().setEulerAngles({0, 90, 0}); // local forward turns to world ±x
    w.output({0, -0.25f, 0, 0.25f, 0});
    w.start();
    w.frame();
    const Vec3 dir = w.pts[0]->transform().forward();
    ASSERT_GT(std::fabs(dir.x), 0.99f);
    for (int k = 1; k <= 3; ++k) {
        float t = float(k) / 4;
        float v = std::fabs(std::vector<float>{0, -0.25f, 0, 0.25f, 0}[size_t(k)]);
        // At k = 1 the shape gives 2 × 0.25 × 0.5 = 0.25 and the wave 0.25 × 2 = 0.5, so the
        // offset is 0.75. At k = 3 it is 0.75 + 0.5 = 1.25.
        expectNear(w.line(0)->position(k), Vec3{4 * t, 1, 0} + dir * (2 * t * 0.5f + v * 2), 1e-5f, "curve point");
    }
}

TEST(CurveWaveformTest, MissingShapeWarnsOnceAndDrawsTheWave) {
    PathWorld<CurveWaveform> w(3);
    w.output({0, 0.1f, 0.2f, 0.3f, 0});
    w.start();
    w.frames(10);
    EXPECT_EQ(w.log.count("Warning: No Shape Curve set for CurveWaveform on Wave"), 1);
    // Without a shape only the wave remains. The factor 5 is the default waveform amplitude, so
    // the middle point rises by 1.
    EXPECT_NEAR(w.line(1)->position(2).y, 1 + 0.2f * 5, 1e-5);
}

TEST(LineWaveformTest, SilenceDrawsStraightLines) {
    PathWorld<LineWaveform> w(3);
    w.output({});
    // Makes the second line vertical, from y = 1 to y = 5. A stray sample would slide its points
    // along the line, which the check on even spacing still catches.
    w.pts[2]->transform().setPosition({4, 5, 0});
    w.start();
    w.frame();
    for (int k = 0; k < 5; ++k) expectNear(w.line(1)->position(k), Vec3{4, 1, 0} + Vec3{0, 4, 0} * (float(k) / 4));
}

TEST(LineWaveformTest, PointsAddedOrRemovedAtRunTimeNeverIndexPastTheLines) {
    PathWorld<LineWaveform> w(3);
    w.output({0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    w.start();
    w.frame();
    SceneObject* extra = w.object("Extra");
    extra->transform().setPosition({20, 0, 0});
    w.wave->points.emplace_back(&extra->transform());
    w.frames(2);
    // The number of lines is fixed at start, so drawing has to cope with a list of points that has
    // since grown or shrunk.
    EXPECT_EQ(w.wave->drawnLines().size(), 2u) << "a point added later gets no line";
    EXPECT_EQ(w.line(1)->position(4), Vec3(8, 1, 0)) << "the second line still ends on its own point";
    // Down to one point: nothing is drawn, the lines keep their last shape.
    w.wave->points.resize(1);
    w.pts[1]->transform().setPosition({0, 50, 0});
    w.frames(2);
    EXPECT_EQ(w.line(0)->position(4), Vec3(4, 1, 0));
    w.wave->points.clear();
    w.frames(2);
}

TEST(LineWaveformTest, LinePointCountsThatCannotBeDrawnAreRefusedOnce) {
    // One point makes no segment, zero and negative counts make no line, and 1 << 20, just over a
    // million, is above the accepted limit.
    for (int n : {1, 0, -7, 1 << 20}) {
        PathWorld<CurveWaveform> w(3);
        w.wave->lineAtt.lineSegments = n;
        w.start();
        w.frames(3);
        EXPECT_TRUE(w.wave->drawnLines().empty()) << n;
        EXPECT_EQ(w.log.count("CurveWaveform on \"Wave\": lineAtt.lineSegments"), 1) << n;
        // The refusal comes before the check for a shape curve, so a component that draws nothing
        // does not also complain about its shape.
        EXPECT_EQ(w.log.count("No Shape Curve"), 0) << n;
    }
}

TEST(LineWaveformTest, OrientAndRenamePoints) {
    PathWorld<LineWaveform> w(3);
    w.pts[1]->transform().setPosition({4, 1, 4});
    w.start();
    w.wave->OrientPoints();
    // From (0, 1, 0) to (4, 1, 4) the offset is (4, 0, 4), so the point must face halfway between
    // x and z.
    expectNear(w.pts[0]->transform().forward(), math::normalize(Vec3{4, 0, 4}), 1e-4f, "looks at the next point");
    w.wave->RenamePoints("Node");
    // Numbering starts at 0, so the third point gets the suffix 2.
    EXPECT_EQ(w.pts[2]->name(), "Node2");
}
