// The plot is a PNG of the asked size with the beats marked where they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <stb_image.h>

#include "offline/Plot.h"

using namespace offline;

TEST(Plot, WritesAPngWithBeatMarksAndNoLeftovers) {
    SongAnalysis a;
    a.clipLength = 10;
    a.bpm = 120;
    // Beats run from 0.5 to 9.5 s, so 5.0 s has a tick while 5.25 s lies midway between two.
    for (double t = 0.5; t < 10; t += 0.5) a.beats.push_back(t);
    a.frames = 101;
    // 101 frames 0.1 s apart cover the 10 s clip with a frame at both ends.
    for (int k = 0; k < a.frames; ++k) a.frameTimes.push_back(k * 0.1);
    // Each band is a flat line at its own level, 0.01 to 0.07.
    for (int b = 0; b < 7; ++b) a.bandLevels.emplace_back(size_t(a.frames), 0.01f * float(b + 1));
    const auto path = std::filesystem::temp_directory_path() / "bs_plot_test.png";
    PlotOptions o;
    o.width = 800;
    o.height = 400;
    ASSERT_TRUE(writePlot(path.string(), a, o));
    // A leftover under this name would mean the plot was written beside its target and never moved
    // or removed.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));

    int w = 0, h = 0, n = 0;
    // The last argument makes stb_image deliver three channels whatever the file holds, so the
    // pixel offsets below can count on 3 bytes per pixel.
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 400);
    // Plot area: x 70..630 for 0..10 s; beat ticks sit just above its top (y 44).
    auto dark = [&](int x, int y) {
        const unsigned char* p = px + (size_t(y) * w + x) * 3;
        // The sum ranges from 0 to 765, so anything under 200 is nearly black and the lighter
        // colours of the plot do not count.
        return p[0] + p[1] + p[2] < 200;
    };
    auto tickAt = [&](double t) {
        // Maps a time to its column, rounded: 0.5 s is x 98, 5.0 s is x 350 and 5.25 s is x 364.
        // Neighbouring ticks are 28 pixels apart, so looking one pixel to each side cannot reach
        // the wrong one.
        const int x = int(70 + t / 10 * 560 + 0.5);
        for (int dx = -1; dx <= 1; ++dx)
            if (dark(x + dx, 40)) return true;
        return false;
    };
    EXPECT_TRUE(tickAt(0.5));
    EXPECT_TRUE(tickAt(5.0));
    EXPECT_FALSE(tickAt(5.25)) << "no mark between beats";
    stbi_image_free(px);

    // The parent directory does not exist, and the call must report that by its result.
    EXPECT_FALSE(writePlot("/nonexistent/dir/plot.png", a, o));
}

namespace {
// A song of `seconds` with these beats (and the BPM of each interval), frames every
// 0.1 s and level bands.
SongAnalysis songWith(double seconds, std::vector<double> beats) {
    SongAnalysis a;
    a.clipLength = seconds;
    a.bpm = 120;
    a.beats = std::move(beats);
    for (size_t i = 0; i + 1 < a.beats.size(); ++i) a.beatBpm.push_back(60.0 / (a.beats[i + 1] - a.beats[i]));
    a.frames = int(seconds * 10) + 1;
    for (int k = 0; k < a.frames; ++k) a.frameTimes.push_back(k * 0.1);
    for (int b = 0; b < 7; ++b) a.bandLevels.emplace_back(size_t(a.frames), 0.01f * float(b + 1));
    return a;
}

// The plot of a song at 800x400, read back. The plot area spans x 70..630 over the
// song; the tempo panel is the lower third (y 268..344), a lower tempo lower in it.
struct Drawn {
    Drawn(const SongAnalysis& a, const std::string& name)
        : path(std::filesystem::temp_directory_path() / name), seconds(a.clipLength) {
        PlotOptions o;
        o.width = 800;
        o.height = 400;
        if (writePlot(path.string(), a, o)) px = stbi_load(path.c_str(), &w, &h, &n, 3);
    }
    ~Drawn() {
        stbi_image_free(px);
        std::filesystem::remove(path);
    }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;
    int x(double t) const { return int(70 + t / seconds * 560 + 0.5); }
    const unsigned char* at(int col, int y) const { return px + (size_t(y) * w + col) * 3; }
    bool red(int col, int y) const { const unsigned char* p = at(col, y); return p[0] > 180 && p[1] < 110 && p[2] < 110; }
    bool blue(int col, int y) const { const unsigned char* p = at(col, y); return p[2] > 150 && p[0] < 110; }
    // The tempo curve's row at `t`, -1 where there is none.
    int curveRow(double t) const {
        for (int y = 268; y < 344; ++y)
            if (blue(x(t), y)) return y;
        return -1;
    }

    std::filesystem::path path;
    double seconds;
    int w = 0, h = 0, n = 0;
    unsigned char* px = nullptr;
};
} // namespace

TEST(Plot, ShowsTheTempoCurveAndMarksPhaseChanges) {
    // 120 BPM to 5 s, then 100 BPM; the grid jumped at 5.5 s.
    std::vector<double> beats;
    for (double t = 0.5; t < 10; t += t < 5 ? 0.5 : 0.6) beats.push_back(t);
    SongAnalysis a = songWith(10, beats);
    a.phaseChanges = {5.6};
    const Drawn d(a, "bs_plot_tempo_test.png");
    ASSERT_NE(d.px, nullptr);
    const int fast = d.curveRow(2.0), slow = d.curveRow(8.0);
    ASSERT_GT(fast, 0) << "no tempo curve at 2 s";
    ASSERT_GT(slow, 0) << "no tempo curve at 8 s";
    EXPECT_GT(slow, fast + 10) << "100 BPM is drawn below 120 BPM";
    bool mark = false;
    for (int dx = -1; dx <= 1; ++dx) mark = mark || d.red(d.x(5.6) + dx, 300);
    EXPECT_TRUE(mark) << "the phase change is marked";
    EXPECT_FALSE(d.red(d.x(3.0), 300)) << "no mark where the phase held";
}

// Beats on onset frames fall up to ~10 ms off the grid, often early and late in turn:
// single intervals then read 115 and 125 BPM at a steady 120. The curve stays level, and
// a change of tempo is still a step.
TEST(Plot, TheTempoCurveIsLevelWhereBeatsJitterAndStepsWhereTheTempoChanges) {
    std::vector<double> beats;
    for (double t = 0.5; t < 60; t += t < 30 ? 0.5 : 0.6) beats.push_back(t + (beats.size() % 2 ? 0.01 : -0.01));
    const Drawn d(songWith(60, beats), "bs_plot_jitter_test.png");
    ASSERT_NE(d.px, nullptr);
    const int fast = d.curveRow(10), slow = d.curveRow(50);
    ASSERT_GT(fast, 0);
    ASSERT_GT(slow, 0);
    EXPECT_GT(slow, fast + 10) << "100 BPM is drawn below 120 BPM";
    for (double t = 5; t < 28; t += 0.7) EXPECT_NEAR(d.curveRow(t), fast, 1) << "the 120 BPM stretch jitters at " << t << " s";
    for (double t = 33; t < 55; t += 0.7) EXPECT_NEAR(d.curveRow(t), slow, 1) << "the 100 BPM stretch jitters at " << t << " s";
}
