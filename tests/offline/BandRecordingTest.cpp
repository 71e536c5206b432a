// The tracker on rendered band recordings (guitar, bass, pad, lead and a GM drum kit,
// shipped as small Opus files with their exact beats; scripts/beats/fixtures.py makes
// them): each must land on the true beats, at the true tempo, without a phase flip.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "offline/Analyzer.h"
#include "offline/Scoring.h"

using namespace offline;

namespace {
struct BandCase {
    const char* file;
    double bpm;         // tempo at the end of the song
    double checkFrom;   // also scored alone from here (after a tempo change)
    size_t phaseMarks;  // phase changes a plot may mark (a tempo step may show as one)
    const char* what;
};
// The case by its file, in test output instead of its raw bytes.
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.file; }
std::string dataPath(const std::string& name) { return std::string(BS_OFFLINE_TEST_DATA) + "/" + name; }
} // namespace

class BandRecordings : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandRecordings, BeatsOnTheBeatAtTheTrueTempoWithoutFlips) {
    const BandCase& c = GetParam();
    auto a = analyzeSong(dataPath(std::string(c.file) + ".opus"), "");
    ASSERT_TRUE(a) << a.error().message();
    auto truth = readBeatTimes(dataPath(std::string(c.file) + ".beats.json"));
    ASSERT_TRUE(truth) << truth.error().message();
    const BeatScore s = scoreBeats(a->beats, *truth);
    EXPECT_GE(s.fMeasure, 0.95) << c.what << ": " << s.matched << " of " << s.reference << " beats, " << s.estimated
                                << " estimated, tracked at " << a->bpm << " BPM";
    EXPECT_EQ(s.phaseFlips, 0) << c.what;
    ScoreOptions late;
    late.skip = c.checkFrom;
    EXPECT_GE(scoreBeats(a->beats, *truth, late).fMeasure, 0.95) << c.what << ": from " << c.checkFrom << " s";
    ASSERT_FALSE(a->beatBpm.empty());
    EXPECT_NEAR(a->beatBpm.back(), c.bpm, 0.04 * c.bpm) << c.what << ": the tempo at the end";
    EXPECT_LE(a->phaseChanges.size(), c.phaseMarks) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rendered, BandRecordings,
    ::testing::Values(BandCase{"band_pickup_97", 97, 5, 0, "a rock band starting on a one-beat pickup"},
                      BandCase{"band_tempo_step", 132, 17, 1, "104 BPM, then 132 from 13.8 s"},
                      BandCase{"band_offbeat_hats_112", 112, 5, 0, "off-beat open hi-hats louder than the kick"},
                      BandCase{"band_swing_126", 126, 5, 0,
                               "swung eighths: loud piano chords on every off-beat over soft drums"},
                      BandCase{"band_swing_drums_first_126", 126, 5, 0,
                               "the same after six bars of a loud kick and snare on every beat"},
                      BandCase{"band_figure_120", 120, 5, 0,
                               "a 3+2+3 figure louder off the beat in every part; chord changes on the first beat"}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.file); });
