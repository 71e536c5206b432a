// The F-measure scorer against hand-made tables of estimates and truths.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <functional>
#include <filesystem>
#include <fstream>

#include "offline/Scoring.h"

using namespace offline;

namespace {
// One row of the table. `estimated` and `reference` are the counts after the skip, not the list
// sizes: "first 5 s not scored" passes five estimates and expects 2.
struct ScoreCase {
    const char* what;
    std::vector<double> est, ref;
    int matched, estimated, reference;
    double f;
};
// The case by its description, in test output instead of its raw bytes.
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.what; }
// "all 69 ms late: inside" -> "all_69_ms_late_inside": a stable test name.
std::string caseName(const ::testing::TestParamInfo<ScoreCase>& info) {
    // Test names may hold only letters, digits and underscores, so each run of other characters
    // shrinks to one underscore and a trailing one is dropped.
    std::string n;
    for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
        else if (!n.empty() && n.back() != '_') n += '_';
    }
    while (!n.empty() && n.back() == '_') n.pop_back();
    return n;
}
} // namespace

class ScoreTable : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreTable, MatchesTheHandCount) {
    const ScoreCase& c = GetParam();
    const BeatScore s = scoreBeats(c.est, c.ref);
    EXPECT_EQ(s.matched, c.matched) << c.what;
    EXPECT_EQ(s.estimated, c.estimated) << c.what;
    EXPECT_EQ(s.reference, c.reference) << c.what;
    // The expected values are computed fractions such as 2/3, so they are compared with a small
    // tolerance.
    EXPECT_NEAR(s.fMeasure, c.f, 1e-9) << c.what;
}

// F is 2PR / (P + R), with P = matched / estimated and R = matched / reference. Half tempo has P =
// 4/4 and R = 4/8, so F = 1 / 1.5, about 0.667. Two empty lists would give 0/0 and are defined as
// 1, while missing every beat of a real list is 0. The descriptions become test names, so they
// must stay distinct.
INSTANTIATE_TEST_SUITE_P(
    HandMade, ScoreTable,
    ::testing::Values(
        ScoreCase{"perfect", {6, 7, 8, 9}, {6, 7, 8, 9}, 4, 4, 4, 1.0},
        ScoreCase{"all 69 ms late: inside", {6.069, 7.069, 8.069}, {6, 7, 8}, 3, 3, 3, 1.0},
        ScoreCase{"all 71 ms early: outside", {5.929, 6.929, 7.929}, {6, 7, 8}, 0, 3, 3, 0.0},
        ScoreCase{"first 5 s not scored", {1, 2, 3, 6, 7}, {0.5, 6, 7}, 2, 2, 2, 1.0},
        ScoreCase{"beat at exactly 5 s is scored", {5.0, 6.0}, {5.0, 6.0}, 2, 2, 2, 1.0},
        // Two estimates near one beat: only one may count (P = 1/2, R = 1).
        ScoreCase{"doubles match once", {6.0, 6.05}, {6.0}, 1, 2, 1, 2 * 0.5 * 1.0 / 1.5},
        // One estimate between two beats 100 ms apart: it may take only one of them.
        ScoreCase{"one estimate, two beats", {6.05}, {6.0, 6.1}, 1, 1, 2, 2 * 1.0 * 0.5 / 1.5},
        // Half tempo: every estimate right, half the beats found.
        ScoreCase{"half tempo", {6, 7, 8, 9}, {6, 6.5, 7, 7.5, 8, 8.5, 9, 9.5}, 4, 4, 8, 2 * 1.0 * 0.5 / 1.5},
        // Double tempo: half the estimates wrong.
        ScoreCase{"double tempo", {6, 6.5, 7, 7.5}, {6, 7}, 2, 4, 2, 2 * 0.5 * 1.0 / 1.5},
        ScoreCase{"off-beat", {6.5, 7.5, 8.5}, {6, 7, 8, 9}, 0, 3, 4, 0.0},
        ScoreCase{"unsorted estimates", {8, 6, 7}, {6, 7, 8}, 3, 3, 3, 1.0},
        ScoreCase{"no estimates", {}, {6, 7}, 0, 0, 2, 0.0},
        ScoreCase{"nothing to find, nothing claimed", {}, {}, 0, 0, 0, 1.0}),
    caseName);

TEST(Scoring, WindowAndSkipAreOptions) {
    ScoreOptions o;
    o.window = 0.1;
    o.skip = 0;
    // Both options are needed for two matches: 1.09 is 90 ms late, outside the default window that
    // the table places between 69 and 71 ms, and both beats lie within the 5 s skipped by default.
    const BeatScore s = scoreBeats(std::vector<double>{1.09, 2.0}, std::vector<double>{1.0, 2.0}, o);
    EXPECT_EQ(s.matched, 2);
    EXPECT_EQ(s.reference, 2);
}

namespace {
// Beats every 0.5 s from 5 s; `place(i)` moves estimate i within its true interval
// (0 = on the beat, 0.5 = the off-beat).
template <class F> std::pair<std::vector<double>, std::vector<double>> grid(int n, F place) {
    std::vector<double> est, ref;
    // The truth gets one beat more than the estimates, so the last estimate too lies between two
    // true beats. Estimate 0 with place 0.9 falls at 5.45 s, only 50 ms before the beat at 5.5.
    for (int i = 0; i < n + 1; ++i) ref.push_back(5.0 + 0.5 * i);
    for (int i = 0; i < n; ++i) est.push_back(5.0 + 0.5 * (i + place(i)));
    return {est, ref};
}
} // namespace

TEST(Scoring, CountsPhaseFlipsOnlyWhereTheEstimatesSettleOnTheOtherPhase) {
    struct Case {
        const char* what;
        std::function<double(int)> place;
        int flips;
    };
    // A place of 0.9 is as close to a beat as 0.1, since it is measured against the next one, so
    // swinging between them is no flip. The case that changes every 10 beats switches at 10, 20
    // and 30: three flips. Runs of ten count as settled; a run of three does not.
    const Case cases[] = {
        {"on the beat throughout", [](int) { return 0.0; }, 0},
        {"slightly early and late", [](int i) { return i % 2 ? 0.1 : 0.9; }, 0},
        {"off-beat throughout (a wrong phase, but no flip)", [](int) { return 0.5; }, 0},
        {"on, then off", [](int i) { return i < 20 ? 0.0 : 0.5; }, 1},
        {"on, off, on, off", [](int i) { return (i / 10) % 2 ? 0.45 : 0.05; }, 3},
        // Three stray off-beats do not settle there.
        {"a short excursion", [](int i) { return i >= 10 && i < 13 ? 0.5 : 0.0; }, 0},
        {"double tempo alternates, never settles off", [](int i) { return 0.5 * (i % 2); }, 0},
    };
    for (const Case& c : cases) {
        // 40 estimates leave room for the four stretches of ten in the longest case.
        auto [est, ref] = grid(40, c.place);
        EXPECT_EQ(scoreBeats(est, ref).phaseFlips, c.flips) << c.what;
    }
}

namespace {
// The stream is a temporary that is destroyed at the end of its statement, so the text is flushed
// and the file closed before the path is returned. Writing to the same name again replaces the old
// content.
std::string writeTemp(const std::string& name, const std::string& text) {
    const auto p = std::filesystem::temp_directory_path() / ("bs_scoring_" + name);
    std::ofstream(p) << text;
    return p.string();
}
} // namespace

TEST(ReadBeatTimes, ReadsTruthListsRecordingsAndBareArrays) {
    auto truth = readBeatTimes(writeTemp("truth.json", R"({"bpm":120,"beats":[0.5,0.0,1.0]})"));
    ASSERT_TRUE(truth) << truth.error().message();
    // The input is out of order (0.5, 0.0, 1.0), so this also requires the reader to sort.
    EXPECT_EQ(*truth, (std::vector<double>{0.0, 0.5, 1.0}));

    auto rec = readBeatTimes(writeTemp("rec.json",
        R"({"clipLength":3,"beats":[{"time":0,"volume":0,"formattedTime":"1.250","formattedVolume":"0.100"},)"
        R"({"time":2.5,"volume":0}]})"));
    ASSERT_TRUE(rec) << rec.error().message();
    // In the first beat `time` is 0 but `formattedTime` says 1.250, and the text must win. The
    // second has no text, so its number is used. Both values are exact in binary, which allows the
    // plain comparison.
    EXPECT_EQ(*rec, (std::vector<double>{1.25, 2.5}));

    auto bare = readBeatTimes(writeTemp("bare.json", "[3, 1, 2]"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->size(), 3u);
}

TEST(ReadBeatTimes, RefusesBadFilesWithTheFileNamed) {
    struct Bad {
        const char* text;
        // A part of the message that tells this failure from the others. The truncated JSON asks
        // only for the file name.
        const char* mentions;
    };
    // The "1,5" row needs the whole text to be a number: a parser that stops at the comma would
    // accept it as 1.
    for (const Bad& b : {Bad{"{\"beats\": [1, 2", "bad.json"}, Bad{"{\"tempo\": 3}", "no \"beats\""},
                         Bad{"{\"beats\": [{\"formattedTime\": \"1,5\"}]}", "not a number"},
                         Bad{"{\"beats\": [\"x\"]}", "beat 0"}, Bad{"{\"beats\": 4}", "not an array"}}) {
        const std::string path = writeTemp("bad.json", b.text);
        auto r = readBeatTimes(path);
        ASSERT_FALSE(r) << b.text;
        EXPECT_NE(r.error().message().find(b.mentions), std::string::npos) << r.error().message();
        // Checked for each row, because a reason without its file is of little use when many files
        // are read.
        EXPECT_NE(r.error().message().find("bad.json"), std::string::npos) << r.error().message();
    }
    // A missing file must also come back as an error result, not as an empty list of beats.
    EXPECT_FALSE(readBeatTimes("/nonexistent/beats.json"));
}
