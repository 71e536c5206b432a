// The pad of line rings: rest geometry, the four styles, redraw rate, ripples frame by
// frame, colour gradients at their ends and counts that cannot make a pad.
#include <gtest/gtest.h>

#include "host/time/Time.h"
#include "tests/visuals/VisualsWorld.h"
#include "visuals/PadWaveform.h"

using namespace visualstest;

namespace {
struct PadWorld : VisualsWorld {
    PadWaveform* pad;
    SceneObject* padObject;
    PadWorld() {
        pad = add<PadWaveform>("Pad");
        padObject = &pad->object();
    }
    ~PadWorld() { Time::setFixedDelta(0.02f); }
    LineRenderer* ring(int i) { return pad->rings().at(size_t(i)).get(); }
    float height(int ring, int k) { return this->ring(ring)->position(k).y; }
};
} // namespace

TEST(PadWaveformTest, RestShapeRingsAnglesAndColoursOnAMovedPad) {
    PadWorld w;
    PadWaveform* p = w.pad;
    p->numLines = 3;
    p->radius = 4;
    p->lineAttributes.lineSegments = 5; // rest points 90 degrees apart, the last on the first
    p->lineAttributes.startColor = {1, 0, 0, 1};
    p->lineAttributes.endColor = {0, 0, 1, 0.5f};
    p->padType = PadType::Ripple; // only ring 0 is redrawn afterwards
    w.padObject->transform().setPosition({5, 1, -2});
    w.padObject->transform().setEulerAngles({0, 90, 0});
    w.start();
    ASSERT_EQ(p->builtRings(), 3);
    const Vec3 P{5, 1, -2}, R = w.padObject->transform().right(), F = w.padObject->transform().forward();
    ASSERT_GT(std::fabs(R.z), 0.99f) << "the pad is turned, so its own axes are used";
    EXPECT_FLOAT_EQ(p->ringSpacing(), 2.0f);
    struct Case { int ring, k; float radius, angle; };
    const Case cases[] = {{1, 0, 2, 0}, {1, 1, 2, 90}, {2, 2, 4, 180}, {2, 3, 4, 270}, {2, 4, 4, 360}, {0, 3, 0, 270}};
    for (const Case& c : cases) {
        float a = c.angle * math::DEG2RAD;
        expectNear(w.ring(c.ring)->position(c.k), P + R * (c.radius * std::cos(a)) + F * (c.radius * std::sin(a)), 1e-4f,
                   "rest point");
    }
    // Ring colours run from the start colour at the centre to the end colour at the rim.
    expectNear(w.ring(0)->startColor, {1, 0, 0, 1});
    expectNear(w.ring(1)->endColor, {0.5f, 0, 0.5f, 0.75f});
    expectNear(w.ring(2)->startColor, {0, 0, 1, 0.5f});
    EXPECT_EQ(w.ring(2)->object().name(), "Line");
    EXPECT_EQ(w.ring(2)->object().transform().parent(), nullptr) << "rings are not children of the pad";
    EXPECT_FLOAT_EQ(w.ring(0)->startWidth, 0.1f);
}

TEST(PadWaveformTest, StylesLiftRingsBySignedSamplesTakenAbsolute) {
    // Five newest samples, signed: the pad reads absolute values.
    const std::vector<float> s = {-0.1f, 0.2f, -0.3f, 0.4f, -0.5f};
    struct Case { PadType type; int ring; std::vector<float> want; }; // heights of points 0..4
    const float g = 3 * 1.5f; // maxHeight × globalSensitivity
    const Case cases[] = {
        {PadType::Wave, 2, {0.1f * g, 0.2f * g, 0.3f * g, 0.4f * g, 0.1f * g}},
        {PadType::DampWave, 1, {0.05f * g, 0.1f * g, 0.15f * g, 0.2f * g, 0.05f * g}},
        {PadType::DampWave, 2, {0, 0, 0, 0, 0}}, // the rim stays flat
        {PadType::Ripple, 0, {0.1f * g, 0.2f * g, 0.3f * g, 0.4f * g, 0.1f * g}},
        {PadType::Ripple, 1, {0, 0, 0, 0, 0}}, // other rings only move with ripples
        {PadType::Bounce, 2, {0.3f * g, 0.3f * g, 0.3f * g, 0.3f * g, 0.3f * g}}, // ring 2 takes bin 2 of 3
    };
    for (const Case& c : cases) {
        PadWorld w;
        w.s->globalSensitivity = 1.5f;
        w.pad->numLines = 3;
        w.pad->radius = 4;
        w.pad->lineAttributes.lineSegments = 5;
        w.pad->padType = c.type;
        w.output(c.type == PadType::Bounce ? std::vector<float>{-0.1f, 0.2f, -0.3f} : s);
        w.start();
        w.frames(2); // the second physics step draws
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(w.height(c.ring, k), c.want[size_t(k)], 1e-5) << "style " << int(c.type) << " point " << k;
        // The styles trace with 360 / points and close on the first point; Bounce keeps
        // the rest angles.
        float step = c.type == PadType::Ripple && c.ring == 0 ? 2.0f : 2.0f * float(c.ring);
        bool rest = c.type == PadType::Bounce || (c.type == PadType::Ripple && c.ring != 0);
        float da = rest ? 90.0f : 72.0f;
        Vec3 p1 = w.ring(c.ring)->position(1);
        EXPECT_NEAR(p1.x, step * std::cos(da * math::DEG2RAD), 1e-4) << int(c.type);
        EXPECT_NEAR(p1.z, step * std::sin(da * math::DEG2RAD), 1e-4) << int(c.type);
    }
}

TEST(PadWaveformTest, UpdateRateThreeRedrawsOnSteps4And7) {
    PadWorld w; // 50 fps: one physics step per frame
    w.pad->numLines = 2;
    w.pad->lineAttributes.lineSegments = 4;
    w.pad->updateRate = 3;
    w.output({0.5f, 0.5f, 0.5f, 0.5f});
    w.start(); // step 1
    std::vector<int> redrawn;
    float last = w.height(1, 0);
    for (int step = 2; step <= 10; ++step) {
        w.output(std::vector<float>(4, 0.01f * float(step)));
        w.frame();
        if (w.height(1, 0) != last) redrawn.push_back(step);
        last = w.height(1, 0);
    }
    EXPECT_EQ(redrawn, (std::vector<int>{4, 7, 10}));
}

TEST(PadWaveformTest, RippleFrontBandAndColoursFrameByFrame) {
    PadWorld w;
    Time::setFixedDelta(0.25f); // exact timer steps: 0, 0.25, … 1.0
    PadWaveform* p = w.pad;
    p->numLines = 5;
    p->radius = 4;
    p->maxHeight = 2;
    p->lineAttributes.lineSegments = 4;
    p->lineAttributes.startColor = {0, 1, 0, 1};
    p->lineAttributes.endColor = {0, 0, 1, 1};
    p->rippleColor = {1, 0, 0, 1};
    p->rippleWidth = 3; // half width 1, height step 0.5
    p->padType = PadType::Ripple;
    p->updateRate = 1000; // the live ring stays as it is
    w.start();
    // A stepped signal: the snapshot sees a loud block, then the audio falls silent.
    w.output({0.5f, -1.0f, 0.25f, 0.75f});
    p->SendRipple(1.0f);
    w.output({0, 0, 0, 0});
    EXPECT_EQ(p->runningRipples(), 1);
    // Set-up ran up to the first wait: front at ring 0.
    struct Frame { int front; std::vector<float> damp; }; // damp per ring 0..4, -1: untouched
    const Frame frames[] = {
        {0, {1, 0.5f, 0, -1, -1}},
        {1, {0.5f, 1, 0.5f, 0, -1}},
        {2, {0, 0.5f, 1, 0.5f, 0}},
        {3, {0, 0, 0.5f, 1, 0.5f}},
        {4, {0, 0, 0, 0.5f, 1}},
    };
    std::vector<std::vector<float>> before(5);
    for (const Frame& f : frames) {
        const float heightDamp = 2 * (1 - float(f.front) / 4); // gain shrinking to the rim
        for (int i = 0; i < 5; ++i) {
            if (f.damp[size_t(i)] < 0) {
                EXPECT_NEAR(w.height(i, 0), 0, 1e-6) << "front " << f.front << " ring " << i;
                continue;
            }
            const float want[] = {0.5f, 1.0f, 0.25f};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(w.height(i, k), f.damp[size_t(i)] * want[k] * heightDamp, 1e-5)
                    << "front " << f.front << " ring " << i << " point " << k;
            EXPECT_EQ(w.ring(i)->position(3), w.ring(i)->position(0)) << "closed";
        }
        // The front ring shows the ripple colour; one ring out the gradient's end
        // (also the ripple colour); two rings out its middle.
        expectNear(w.ring(f.front)->startColor, {1, 0, 0, 1}, 1e-5f, "front");
        if (f.front + 2 < 5) expectNear(w.ring(f.front + 2)->endColor, {0.5f, 0.5f, 0, 1}, 1e-5f, "two out");
        // Three rings in: the gradient's start. The ring just behind the band (front 4:
        // ring 0) goes back to its own colour, not the front ring's.
        if (f.front >= 3) expectNear(w.ring(f.front - 3)->endColor, {0, 1, 0, 1}, 1e-5f, "band edge");
        if (f.front == 4) expectNear(w.ring(0)->startColor, {0, 1, 0, 1}, 1e-5f, "behind the band: its own colour");
        w.frame();
    }
    EXPECT_EQ(p->runningRipples(), 0) << "the timer passed the propagation time";
}

TEST(PadWaveformTest, RippleEdgeSettings) {
    struct Case { const char* what; int lines, width; float time; bool runs; };
    const Case cases[] = {
        {"zero time", 5, 3, 0.0f, false},
        {"negative time", 5, 3, -1.0f, false},
        {"not a number", 5, 3, std::nanf(""), false},
        {"infinite", 5, 3, INFINITY, false},
        {"width 1", 5, 1, 1.0f, true},
        {"width numLines - 1", 5, 4, 1.0f, true},
        {"width past numLines", 3, 7, 1.0f, true},
        {"one ring", 1, 3, 1.0f, true},
    };
    for (const Case& c : cases) {
        PadWorld w;
        Time::setFixedDelta(0.25f);
        w.pad->numLines = c.lines;
        w.pad->rippleWidth = c.width;
        w.pad->rippleColor = {1, 0, 0, 1};
        w.pad->lineAttributes.lineSegments = 4;
        w.pad->padType = PadType::Ripple;
        w.pad->updateRate = 1000;
        w.start();
        w.output({0.5f, 0.5f, 0.5f, 0.5f});
        w.pad->SendRipple(c.time);
        EXPECT_EQ(w.pad->runningRipples(), c.runs ? 1 : 0) << c.what;
        for (int f = 0; f < 8; ++f) {
            for (int i = 0; i < c.lines; ++i)
                for (int k = 0; k < 4; ++k) EXPECT_TRUE(finite(w.ring(i)->position(k))) << c.what;
            w.frame();
        }
        EXPECT_EQ(w.pad->runningRipples(), 0) << c.what;
        if (std::string(c.what) == "width 1") // a single ripple colour sits at the gradient's end
            expectNear(w.ring(3)->startColor, {1, 0, 0, 1}, 1e-5f, c.what);
        if (!c.runs) {
            EXPECT_NEAR(w.height(c.lines - 1, 1), 0, 1e-6) << c.what;
        }
    }
}

TEST(PadWaveformTest, CountsThatCannotMakeAPadAreRefusedOnce) {
    struct Case { int lines, segments; };
    const Case cases[] = {{0, 36}, {-4, 36}, {20, 1}, {20, 0}, {20, -3}, {100000, 36}};
    for (const Case& c : cases) {
        PadWorld w;
        w.pad->numLines = c.lines;
        w.pad->lineAttributes.lineSegments = c.segments;
        w.level(0.5f);
        w.start();
        w.frames(5);
        w.pad->SendRipple(1);
        w.frames(2);
        EXPECT_TRUE(w.pad->rings().empty()) << c.lines << " x " << c.segments;
        EXPECT_EQ(w.log.count("PadWaveform on \"Pad\": numLines"), 1) << c.lines << " x " << c.segments;
        EXPECT_EQ(w.scene().find("Line"), nullptr);
    }
}

TEST(PadWaveformTest, OneRingStaysAtTheCentreAndFinite) {
    PadWorld w;
    w.pad->numLines = 1;
    w.pad->lineAttributes.lineSegments = 6;
    w.pad->padType = PadType::DampWave;
    w.output(ramp(6, -0.5f, 0.2f));
    w.start();
    w.frames(3);
    ASSERT_EQ(w.pad->rings().size(), 1u);
    for (int k = 0; k < 6; ++k) {
        Vec3 p = w.ring(0)->position(k);
        EXPECT_TRUE(finite(p));
        EXPECT_NEAR(p.x, 0, 1e-6);
    }
    EXPECT_NEAR(w.height(0, 0), 0.5f * 3, 1e-5) << "a single ring is the centre: full height";
}

TEST(PadWaveformTest, RecordedDataIsReadOnlyWhenAsked) {
    AudioData rec = recordedRamps();
    for (bool useFile : {false, true}) {
        VisualsWorld w(50, &rec);
        auto* p = w.add<PadWaveform>("Pad");
        p->numLines = 2;
        p->lineAttributes.lineSegments = 4;
        p->useAudioFile = useFile;
        w.output({0.01f, 0.02f, 0.03f, 0.04f});
        w.start();
        w.frames(2);
        // Recorded frame: 1024 values stretched/shrunk to 4 keeps the first four.
        float want = useFile ? 0.9f * 3 : 0.01f * 3;
        EXPECT_NEAR(p->rings()[1]->position(0).y, want, 1e-4) << useFile;
    }
}
