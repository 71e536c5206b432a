// The arc of sprite cells: layout, lighting by level, rebuilds at run time.
#include <gtest/gtest.h>

#include "tests/audio/SamplerWorld.h"
#include "visuals/ArcWaveform.h"

using samplertest::SamplerWorld;

namespace {
struct ArcWorld : SamplerWorld {
    AudioSampler* s;
    ArcWaveform* arc;
    ArcWorld() : SamplerWorld(50) { // 50 fps: one physics step per frame
        s = sampler(1, true);
        arc = add<ArcWaveform>("Arc");
    }
    void level(float v) { taps.outputOf[src(0)] = std::vector<float>(4096, v); }
    int lit(const std::vector<std::vector<Ref<SceneObject>>>& grid, int column) {
        int n = 0;
        for (auto& row : grid)
            if (row[size_t(column)] && row[size_t(column)]->isActive()) ++n;
        return n;
    }
};
} // namespace

TEST(ArcWaveformTest, DefaultLayoutAnglesSizesAndNames) {
    ArcWorld w;
    w.start();
    w.frames(2);
    ArcWaveform* a = w.arc;
    EXPECT_NEAR(a->cellWidth(), math::PI / 2, 1e-4);
    EXPECT_NEAR(a->cellHeight(), 0.5f, 1e-6);
    ASSERT_EQ(a->top().size(), 10u);
    ASSERT_TRUE(a->hasBottom());
    // Columns at -90, -72, ..., 72 degrees around forward, radius 10.
    for (int c = 0; c < 10; ++c) {
        float deg = -90.0f + 18.0f * static_cast<float>(c);
        Vec3 p = a->top()[0][size_t(c)]->transform().position();
        EXPECT_NEAR(p.x, 10 * std::sin(deg * math::DEG2RAD), 1e-3) << c;
        EXPECT_NEAR(p.z, 10 * std::cos(deg * math::DEG2RAD), 1e-3) << c;
        // Each cell faces the centre.
        Vec3 f = a->top()[0][size_t(c)]->transform().forward();
        EXPECT_NEAR(math::dot(f, math::normalize(Vec3{} - p)), 1.0f, 1e-3);
    }
    EXPECT_NEAR(a->top()[3][7]->transform().position().y, 3.0f, 1e-4); // rows 1.0 apart
    EXPECT_NEAR(a->bottom()[3][7]->transform().position().y, -3.0f, 1e-4);
    EXPECT_EQ(a->top()[3][7]->name(), "Image_3x7");
    EXPECT_EQ(a->bottom()[3][7]->name(), "Image_-3x7");
    EXPECT_EQ(a->bottom()[0][7]->name(), "Image_0x7");
}

TEST(ArcWaveformTest, LevelLightsRowsFromTheBottomAndNegativesBelow) {
    ArcWorld w;
    w.arc->lerpSpeed = 1000; // no smoothing lag
    w.arc->sensitivity = 1;
    w.level(0.35f);
    w.start();
    w.frames(3);
    EXPECT_EQ(w.lit(w.arc->top(), 4), 4); // rows 0..3
    EXPECT_EQ(w.lit(w.arc->bottom(), 4), 0);
    w.level(-0.55f);
    w.frames(2);
    EXPECT_EQ(w.lit(w.arc->top(), 4), 0);
    EXPECT_EQ(w.lit(w.arc->bottom(), 4), 6);
}

// Until a sampler answers (none in the scene yet, or it has not heard anything), the
// arc draws nothing: cells made lit would flash the whole arc on the first frames.
TEST(ArcWaveformTest, CellsAreBornDark) {
    SamplerWorld w(50);
    auto* arc = w.add<ArcWaveform>("Arc");
    w.start();
    w.frames(2);
    ASSERT_EQ(arc->top().size(), 10u);
    int lit = 0;
    for (auto* grid : {&arc->top(), &arc->bottom()})
        for (auto& row : *grid)
            for (auto& c : row) lit += c && c->isActive();
    EXPECT_EQ(lit, 0);
}

TEST(ArcWaveformTest, RunTimeShapeChangesRebuildWithoutReadingPastTheGrid) {
    ArcWorld w;
    w.start();
    w.frames(3);
    w.arc->numColumns = 24;
    w.arc->numRows = 3;
    w.frame(); // draws with the old grid, then rebuilds
    EXPECT_EQ(w.arc->top().size(), 3u);
    EXPECT_EQ(w.arc->top()[0].size(), 24u);
    w.arc->abs = true;
    w.frame();
    EXPECT_FALSE(w.arc->hasBottom());
    EXPECT_TRUE(w.arc->bottom().empty());
    w.frames(2);
    // Only the live cells remain: 24 x 3 upper cells under the arc object.
    EXPECT_EQ(w.arc->transform().childCount(), 72);
}

TEST(ArcWaveformTest, ZeroColumnsMakeNoCellsAndOneError) {
    ArcWorld w;
    w.arc->numColumns = 0;
    w.start();
    w.frames(5);
    EXPECT_EQ(w.arc->transform().childCount(), 0);
    EXPECT_EQ(w.log.count("numColumns 0"), 1);
    for (float v : w.arc->smoothed()) EXPECT_TRUE(std::isfinite(v));
}

TEST(ArcWaveformTest, CellsShareTheGivenMaterial) {
    ArcWorld w;
    auto glow = Material::create("Particles/Additive");
    w.arc->material = glow;
    w.arc->numColumns = 3;
    w.arc->numRows = 2;
    w.start();
    w.frames(2);
    auto* sr = w.arc->top()[1][2]->getComponent<SpriteRenderer>();
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(sr->sharedMaterial().get(), glow.get());
}
