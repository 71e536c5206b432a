// The reactive transforms, colours and the arc on fixtures that tell cases apart: ramps
// across bins (first bin versus last), signed samples (values floored at 0 show),
// recordings that differ from the live audio (the wrong source shows), and components
// that move or turn (a component ignoring its own placement shows).
#include <gtest/gtest.h>

#include "host/render/Animator.h"
#include "host/render/MeshRenderer.h"
#include "tests/visuals/VisualsWorld.h"
#include "visuals/ArcWaveform.h"
#include "visuals/ColorChange.h"
#include "visuals/MaterialChange.h"
#include "visuals/ObjectPositionWaveform.h"
#include "visuals/ObjectRotationWaveform.h"
#include "visuals/ObjectScale.h"

using namespace visualstest;

namespace {
// RMS of the recorded Decibal frame of recordedRamps() (divided by 1024, as the sampler does).
float recordedRms() {
    double sum = 0;
    for (int i = 0; i < 1024; ++i) {
        // Must stay the same ramp as the Decibal frame in recordedRamps(). It runs from 0.9 down
        // to -0.123, and squaring makes the negative tail add to the sum. The result is about
        // 0.488, which stays under full level even after the sensitivity of 2.
        double v = 0.9 - 0.001 * i;
        sum += v * v;
    }
    return static_cast<float>(std::sqrt(sum / 1024));
}
} // namespace

TEST(ReactiveFixtures, ObjectScaleTakesTheLastSignedBinAndTheLiveSpectrum) {
    struct Case { const char* what; FrequencyRange range; bool absolute; float want; };
    // Live waveform ramp -0.3, -0.2, -0.1 (newest last); live Bass spectrum bins 2..4 read
    // 1, 2, 4 (peak 4: last of three is 1.0); the recording's band would read otherwise.
    const Case cases[] = {
        {"signed waveform", FrequencyRange::Decibal, false, -0.1f * 2},
        {"absolute waveform", FrequencyRange::Decibal, true, 0.1f * 2},
        {"live spectrum despite useAudioFile", FrequencyRange::Bass, true, 1.0f * 2},
    };
    AudioData rec = recordedRamps();
    for (const Case& c : cases) {
        VisualsWorld w(60, &rec);
        SceneObject* o = w.object("Dancer");
        auto* anim = o->addComponent<Animator>();
        auto* sc = o->addComponent<ObjectScale>();
        // The number of entries sets how many bins are read, so listing one object three times
        // asks for three bins while a single Animator receives the speed. The last bin decides it:
        // -0.1 * 2 = -0.2 for the signed waveform, a negative speed that flooring at 0 would lose.
        sc->objects = {o, o, o};
        sc->frequencyRange = c.range;
        sc->absoluteVal = c.absolute;
        sc->useAudioFile = c.range != FrequencyRange::Decibal;
        w.output({-0.3f, -0.2f, -0.1f});
        std::vector<float> spec(1024, 0.0f);
        spec[2] = 1, spec[3] = 2, spec[4] = 4;
        w.spectrum(spec);
        w.start();
        w.frames(2);
        EXPECT_NEAR(anim->speed, c.want, 1e-5) << c.what;
    }
}

TEST(ReactiveFixtures, ObjectPositionFollowsItsMovedComponentAndSinksForNegatives) {
    VisualsWorld w(60);
    auto* p = w.add<ObjectPositionWaveform>("Bars");
    // Placed away from the origin before the first frame, so a bar's offset from the component
    // differs from its world position. Bar 2 at (2, 0, 2) has the offset (1, 0, 2).
    p->transform().setPosition({1, 0, 0});
    std::vector<SceneObject*> bars;
    for (int i = 0; i < 3; ++i) {
        bars.push_back(w.object("Bar" + std::to_string(i)));
        bars.back()->transform().setPosition({float(i), 0, 2});
        p->objects.emplace_back(bars.back());
    }
    p->absoluteVal = false;
    p->sensitivity = 1;
    p->maxHeight = 2;
    // So fast that the smoothing lands on its target within a frame; the expected heights are then
    // simply value * maxHeight, as in -0.25 * 2 = -0.5.
    p->lerpSpeed = 1e6f;
    w.output({-0.25f, 0.1f, 0.4f}); // one bin per bar, signed
    w.start();
    w.frames(2);
    const float want[] = {-0.5f, 0.2f, 0.8f};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(bars[size_t(i)]->transform().position().y, want[i], 1e-5) << i;
    // The component moves: the bars keep their offsets from it.
    p->transform().setPosition({1, 10, -3});
    w.frame();
    // The offset (1, 0, 2) added to the new place (1, 10, -3) gives (2, 10, -1), and the lift 0.4
    // * 2 = 0.8 goes on top. A component that kept the bars' first world positions would leave
    // this one at z = 2.
    expectNear(bars[2]->transform().position(), {2, 10 + 0.8f, -1}, 1e-4f, "follows the component");
}

TEST(ReactiveFixtures, ObjectPositionSpectrumReadsTheRecordingWhenAsked) {
    AudioData rec = recordedRamps();
    for (bool useFile : {false, true}) {
        VisualsWorld w(60, &rec);
        auto* p = w.add<ObjectPositionWaveform>("Bars");
        p->frequencyRange = FrequencyRange::Bass;
        p->useAudioFile = useFile;
        p->sensitivity = 1;
        p->maxHeight = 1;
        p->lerpSpeed = 1e6f;
        SceneObject* a = w.object("A");
        SceneObject* b = w.object("B");
        // Two objects read two bins, 2 and 3 in the Bass range, and each value is divided by the
        // larger of the two. The recorded band holds 10 + 0.1 * i, hence 10.2 / 10.3, about 0.99,
        // against 0.25 live, so the two sources cannot be confused.
        p->objects = {a, b};
        std::vector<float> spec(1024, 0.0f);
        spec[2] = 1, spec[3] = 4;
        w.spectrum(spec);
        w.start();
        w.frames(2);
        // Live: 1 / 4; recorded: 10.2 / 10.3.
        EXPECT_NEAR(a->transform().position().y, useFile ? 10.2f / 10.3f : 0.25f, 1e-4) << useFile;
    }
}

TEST(ReactiveFixtures, LevelComponentsReadTheRecordingOnlyWhenAsked) {
    AudioData rec = recordedRamps();
    const float live = 0.05f, recorded = recordedRms();
    for (bool useFile : {false, true}) {
        VisualsWorld w(60, &rec);
        w.level(live);
        // Live gives 0.05 * 2 = 0.1 and the recording about 0.488 * 2 = 0.976. Both lie strictly
        // between 0 and 1, so neither a floor nor the cap can hide a wrong source. The min repeats
        // the components' own cap at full level.
        const float t = std::min(1.0f, (useFile ? recorded : live) * 2); // sensitivity 2
        auto* rot = w.add<ObjectRotationWaveform>("Rot");
        rot->useAudioFile = useFile;
        rot->maxAngle = 100;
        rot->lerpSpeed = 1e6f;
        SceneObject* glow = w.object("Glow");
        glow->addComponent<MeshRenderer>();
        auto* cc = glow->addComponent<ColorChange>();
        cc->useAudioFile = useFile;
        cc->lowColor = {0, 0, 0, 1};
        cc->highColor = {1, 0.5f, 0, 1};
        cc->lerpSpeed = 1e6f;
        SceneObject* blend = w.object("Blend");
        blend->addComponent<MeshRenderer>();
        auto* mc = blend->addComponent<MaterialChange>();
        mc->useAudioFile = useFile;
        mc->lerpSpeed = 1e6f;
        w.start();
        w.frames(3);
        // All three components share the one level t: the angle is 10 or about 97.6 degrees, red
        // equals t because it runs from 0 to 1, green is half of it, and the blend is t itself.
        EXPECT_NEAR(rot->angle(), 100 * t, 1e-3) << useFile;
        EXPECT_NEAR(cc->currentColor().r, t, 1e-4) << useFile << ": a mid level, not floored or capped";
        EXPECT_NEAR(cc->currentColor().g, 0.5f * t, 1e-4) << useFile;
        EXPECT_NEAR(mc->shownBlend(), t, 1e-4) << useFile;
    }
}

TEST(ReactiveFixtures, ArcColumnsEachTakeTheirOwnBinOnATurnedArc) {
    VisualsWorld w(50);
    auto* arc = w.add<ArcWaveform>("Arc");
    arc->numColumns = 4;
    arc->numRows = 10;
    arc->sensitivity = 1;
    arc->lerpSpeed = 1e6f;
    arc->transform().setPosition({0, 2, 5});
    // The quarter turn about the vertical swings forward onto the world's x axis, so columns laid
    // out along the world's axes would stand in the wrong places.
    arc->transform().setEulerAngles({0, 90, 0});
    w.output({0.05f, -0.35f, 0.6f, -0.95f}); // a signed ramp in size
    w.start();
    w.frames(3);
    // The grids are indexed by row first and then column, so counting a column means visiting
    // every row and picking the same entry from each.
    auto lit = [&](const std::vector<std::vector<Ref<SceneObject>>>& g, int col) {
        int n = 0;
        for (auto& row : g) n += row[size_t(col)]->isActive() ? 1 : 0;
        return n;
    };
    // A positive value lights only the top grid and a negative one only the bottom, by its size.
    // Row r lights when the size reaches r / 10: 0.6 lights rows 0 to 6, which is 7, and -0.35
    // lights rows 0 to 3, which is 4. The other side shows nothing, not even row 0.
    const int top[] = {1, 0, 7, 0}, bottom[] = {0, 4, 0, 10};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(lit(arc->top(), c), top[c]) << "column " << c;
        EXPECT_EQ(lit(arc->bottom(), c), bottom[c]) << "column " << c;
    }
    // Columns stand around the turned component's forward, not the world's.
    const Vec3 P{0, 2, 5}, R = arc->transform().right(), F = arc->transform().forward();
    // Guards the fixture itself: if the turn had not taken effect, the position checks below could
    // pass for a component that ignores its rotation.
    ASSERT_GT(std::fabs(F.x), 0.99f);
    for (int c = 0; c < 4; ++c) {
        // The half circle is divided by the number of columns, not by the gaps between them, so
        // four columns stand at -90, -45, 0 and 45 degrees and none at +90. Column 0 is therefore
        // at P - R * 10, and column 2 straight ahead at P + F * 10.
        float th = (180.0f / 4 * float(c) - 90) * math::DEG2RAD;
        expectNear(arc->top()[0][size_t(c)]->transform().position(), P + R * (std::sin(th) * 10) + F * (std::cos(th) * 10),
                   1e-3f, "column base");
    }
}

TEST(ReactiveFixtures, ArcSpectrumIsLiveWaveformIsRecorded) {
    AudioData rec = recordedRamps();
    struct Case { FrequencyRange range; int lit; };
    // Recorded waveform 0.9 lights 9 rows of 10 (row 9 needs 0.9 too: 10); live Bass bins
    // 2, 3 read 1 and 4: column 0 is 0.25 of the peak (3 rows).
    const Case cases[] = {{FrequencyRange::Decibal, 10}, {FrequencyRange::Bass, 3}};
    for (const Case& c : cases) {
        VisualsWorld w(50, &rec);
        auto* arc = w.add<ArcWaveform>("Arc");
        arc->numColumns = 2;
        arc->sensitivity = 1;
        arc->lerpSpeed = 1e6f;
        arc->abs = true;
        arc->useAudioFile = true;
        arc->frequencyRange = c.range;
        // The live waveform is silent, so rows lit in the Decibal case can only come from the
        // recording.
        w.level(0);
        std::vector<float> spec(1024, 0.0f);
        // Read from the recording, column 0 would be 10.2 / 10.3 and light all ten rows. The live
        // 1 / 4 lights only rows 0, 1 and 2, so the count shows which source was used although
        // useAudioFile is on.
        spec[2] = 1, spec[3] = 4;
        w.spectrum(spec);
        w.start();
        w.frames(3);
        int n = 0;
        for (auto& row : arc->top()) n += row[0]->isActive() ? 1 : 0;
        EXPECT_EQ(n, c.lit) << int(c.range);
    }
}
