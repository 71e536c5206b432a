// The plot is a PNG of the asked size with the beats marked where they are.
#include <gtest/gtest.h>

#include <filesystem>

#include <stb_image.h>

#include "offline/Plot.h"

using namespace offline;

TEST(Plot, WritesAPngWithBeatMarksAndNoLeftovers) {
    SongAnalysis a;
    a.clipLength = 10;
    a.bpm = 120;
    for (double t = 0.5; t < 10; t += 0.5) a.beats.push_back(t);
    a.frames = 101;
    for (int k = 0; k < a.frames; ++k) a.frameTimes.push_back(k * 0.1);
    for (int b = 0; b < 7; ++b) a.bandLevels.emplace_back(size_t(a.frames), 0.01f * float(b + 1));
    const auto path = std::filesystem::temp_directory_path() / "bs_plot_test.png";
    PlotOptions o;
    o.width = 800;
    o.height = 400;
    ASSERT_TRUE(writePlot(path.string(), a, o));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 400);
    // Plot area: x 70..630 for 0..10 s; beat ticks sit just above its top (y 44).
    auto dark = [&](int x, int y) {
        const unsigned char* p = px + (size_t(y) * w + x) * 3;
        return p[0] + p[1] + p[2] < 200;
    };
    auto tickAt = [&](double t) {
        const int x = int(70 + t / 10 * 560 + 0.5);
        for (int dx = -1; dx <= 1; ++dx)
            if (dark(x + dx, 40)) return true;
        return false;
    };
    EXPECT_TRUE(tickAt(0.5));
    EXPECT_TRUE(tickAt(5.0));
    EXPECT_FALSE(tickAt(5.25)) << "no mark between beats";
    stbi_image_free(px);

    EXPECT_FALSE(writePlot("/nonexistent/dir/plot.png", a, o));
}

TEST(Plot, ShowsTheTempoCurveAndMarksPhaseChanges) {
    SongAnalysis a;
    a.clipLength = 10;
    a.bpm = 120;
    // 120 BPM to 5 s, then 100 BPM; the grid jumped at 5.5 s.
    for (double t = 0.5; t < 10; t += t < 5 ? 0.5 : 0.6) a.beats.push_back(t);
    for (size_t i = 0; i + 1 < a.beats.size(); ++i) a.beatBpm.push_back(60.0 / (a.beats[i + 1] - a.beats[i]));
    a.phaseChanges = {5.6};
    a.frames = 101;
    for (int k = 0; k < a.frames; ++k) a.frameTimes.push_back(k * 0.1);
    for (int b = 0; b < 7; ++b) a.bandLevels.emplace_back(size_t(a.frames), 0.01f * float(b + 1));
    const auto path = std::filesystem::temp_directory_path() / "bs_plot_tempo_test.png";
    PlotOptions o;
    o.width = 800;
    o.height = 400;
    ASSERT_TRUE(writePlot(path.string(), a, o));
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    auto colourAt = [&](int x, int y) { return px + (size_t(y) * w + x) * 3; };
    auto red = [&](int x, int y) { const unsigned char* p = colourAt(x, y); return p[0] > 180 && p[1] < 110 && p[2] < 110; };
    auto blue = [&](int x, int y) { const unsigned char* p = colourAt(x, y); return p[2] > 150 && p[0] < 110; };
    auto X = [](double t) { return int(70 + t / 10 * 560 + 0.5); };
    // The tempo panel is the lower third (y 268..344 at this size): the curve's row
    // there, found per column; a lower tempo sits lower.
    auto curveRow = [&](double t) {
        for (int y = 268; y < 344; ++y)
            if (blue(X(t), y)) return y;
        return -1;
    };
    const int fast = curveRow(2.0), slow = curveRow(8.0);
    ASSERT_GT(fast, 0) << "no tempo curve at 2 s";
    ASSERT_GT(slow, 0) << "no tempo curve at 8 s";
    EXPECT_GT(slow, fast + 10) << "100 BPM is drawn below 120 BPM";
    bool mark = false;
    for (int dx = -1; dx <= 1; ++dx) mark = mark || red(X(5.6) + dx, 300);
    EXPECT_TRUE(mark) << "the phase change is marked";
    EXPECT_FALSE(red(X(3.0), 300)) << "no mark where the phase held";
    stbi_image_free(px);
}

// Beats on onset frames fall up to ~10 ms off the grid, often early and late in turn:
// single intervals then read 115 and 125 BPM at a steady 120. The curve stays level, and
// a change of tempo is still a step.
TEST(Plot, TheTempoCurveIsLevelWhereBeatsJitterAndStepsWhereTheTempoChanges) {
    SongAnalysis a;
    a.clipLength = 60;
    a.bpm = 120;
    for (double t = 0.5; t < 60; t += t < 30 ? 0.5 : 0.6)
        a.beats.push_back(t + (a.beats.size() % 2 ? 0.01 : -0.01));
    for (size_t i = 0; i + 1 < a.beats.size(); ++i) a.beatBpm.push_back(60.0 / (a.beats[i + 1] - a.beats[i]));
    a.frames = 601;
    for (int k = 0; k < a.frames; ++k) a.frameTimes.push_back(k * 0.1);
    for (int b = 0; b < 7; ++b) a.bandLevels.emplace_back(size_t(a.frames), 0.01f * float(b + 1));
    const auto path = std::filesystem::temp_directory_path() / "bs_plot_jitter_test.png";
    PlotOptions o;
    o.width = 800;
    o.height = 400;
    ASSERT_TRUE(writePlot(path.string(), a, o));
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    auto blue = [&](int x, int y) {
        const unsigned char* p = px + (size_t(y) * w + x) * 3;
        return p[2] > 150 && p[0] < 110;
    };
    auto curveRow = [&](double t) {
        const int x = int(70 + t / 60 * 560 + 0.5);
        for (int y = 268; y < 344; ++y)
            if (blue(x, y)) return y;
        return -1;
    };
    const int fast = curveRow(10), slow = curveRow(50);
    ASSERT_GT(fast, 0);
    ASSERT_GT(slow, 0);
    EXPECT_GT(slow, fast + 10) << "100 BPM is drawn below 120 BPM";
    for (double t = 5; t < 28; t += 0.7) EXPECT_NEAR(curveRow(t), fast, 1) << "the 120 BPM stretch jitters at " << t << " s";
    for (double t = 33; t < 55; t += 0.7) EXPECT_NEAR(curveRow(t), slow, 1) << "the 100 BPM stretch jitters at " << t << " s";
    stbi_image_free(px);
    std::filesystem::remove(path);
}
