// The tracker on short synthesized signals: every groove must come out with its beats
// inside the scoring window (F-measure over 0.9 after the first 5 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <numbers>
#include <random>

#include "offline/BeatTracker.h"
#include "offline/OnsetStrength.h"
#include "offline/Scoring.h"
#include "offline/SongSynth.h"

using namespace offline;

namespace {

constexpr int kRate = 48000;

// Averages the interleaved left and right samples: frame i is made of samples 2i and 2i+1. The
// tracker calls here take a single channel.
std::vector<float> mono(const Song& s) {
    std::vector<float> m(s.frames());
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (s.samples[2 * i] + s.samples[2 * i + 1]);
    return m;
}

// A click track: a short decaying 1 kHz burst on every beat (accented on the bar),
// over a faint noise floor. Beats follow `bpmAt(t)`.
template <class F> std::pair<std::vector<float>, std::vector<double>> clickTrack(double seconds, F bpmAt) {
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    // The fixed seed gives the same noise on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-3e-4f, 3e-4f);
    for (float& v : x) v = noise(rng);
    std::vector<double> beats;
    int n = 0;
    // The tempo is read at the start of each interval, so at 120 BPM beats fall at 0.5, 1.0, 1.5
    // s. `bpmAt` must return a positive tempo, or t would not move forward.
    for (double t = 0.5; t < seconds; t += 60.0 / bpmAt(t), ++n) {
        beats.push_back(t);
        // Beats 0, 4, 8 and so on are the louder ones, which makes bars of four that start on the
        // first click.
        const double amp = n % 4 == 0 ? 0.8 : 0.5;
        // A burst lasts 2400 samples (50 ms) and decays with a time constant of 480 samples. It
        // ends at exp(-5), under 1% of its start, so cutting it off there adds no second onset.
        for (int i = 0; i < kRate / 20; ++i) {
            const size_t k = size_t(t * kRate) + size_t(i);
            // A click close to the end may be longer than the samples that remain.
            if (k >= x.size()) break;
            x[k] += float(amp * std::exp(-i / (0.01 * kRate)) * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate));
        }
    }
    return {x, beats};
}

// Tracks `x` and returns its F-measure under the default scoring options, which leave out the
// first 5 s. The tracked tempo goes to `bpm` when the caller passes a pointer.
double fOf(std::span<const float> x, const std::vector<double>& truth, double* bpm = nullptr) {
    const BeatTrack t = trackBeats(x, kRate);
    if (bpm) *bpm = t.bpm;
    return scoreBeats(t.beats, truth).fMeasure;
}

} // namespace

TEST(BeatTracker, SteadyClickTrack) {
    auto [x, truth] = clickTrack(30, [](double) { return 120.0; });
    double bpm = 0;
    EXPECT_GE(fOf(x, truth, &bpm), 0.95);
    EXPECT_NEAR(bpm, 120, 2);
}

TEST(BeatTracker, FollowsATempoRamp) {
    // 100 -> 125 BPM over 40 s: a fixed period would drift a whole beat off.
    auto [x, truth] = clickTrack(40, [](double t) { return 100.0 + 25.0 * t / 40.0; });
    // The gap between beats shrinks from 0.6 s at 100 BPM towards 0.48 s at 125 BPM, so the
    // tracker has to adapt its period along the way.
    EXPECT_GE(fOf(x, truth), 0.9);
}

TEST(BeatTracker, SilenceAndNoiseGiveNoBeatsWithoutCrashing) {
    std::vector<float> silence(static_cast<size_t>(10 * kRate), 0.0f);
    const BeatTrack s = trackBeats(std::span<const float>(silence), kRate);
    EXPECT_TRUE(s.beats.empty());
    // With no beats the tempo must be exactly 0, so callers can tell "none found" from a slow
    // song.
    EXPECT_EQ(s.bpm, 0);
    // 100 constant samples are about 2 ms of signal, far shorter than one beat.
    std::vector<float> tiny(100, 0.1f);
    EXPECT_TRUE(trackBeats(std::span<const float>(tiny), kRate).beats.empty());
}

// One row of the groove table. Both tempos go straight into the SongSpec, and `what` doubles as
// failure text and, through nameOf, as the test's name.
struct GrooveCase {
    SongStyle style;
    double bpm, endBpm;
    const char* what;
};
// The case by its description, in test output instead of its raw bytes.
void PrintTo(const GrooveCase& c, std::ostream* os) { *os << c.what; }
// A description as a stable test name ("snare on 3, beat in the hats" -> "snare_on_3_beat_in_the_hats").
std::string nameOf(const char* what) {
    // GoogleTest wants parameterized names made of letters, digits and underscores. Each run of
    // other characters becomes one underscore, with none at the start or the end.
    std::string n;
    for (const char* p = what; *p; ++p) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
        else if (!n.empty() && n.back() != '_') n += '_';
    }
    while (!n.empty() && n.back() == '_') n.pop_back();
    return n;
}

class Grooves : public ::testing::TestWithParam<GrooveCase> {};

TEST_P(Grooves, BeatsLandInsideTheWindow) {
    const GrooveCase& c = GetParam();
    SongSpec spec;
    spec.style = c.style;
    spec.bpm = c.bpm;
    spec.endBpm = c.endBpm;
    spec.seconds = 30;
    // Fixed so that each groove is rendered the same way every time and the 0.9 limit is tested on
    // known input.
    spec.seed = 11;
    const Song song = synthesizeSong(spec);
    const std::vector<float> m = mono(song);
    double bpm = 0;
    EXPECT_GE(fOf(m, song.beats, &bpm), 0.9) << c.what << ": tracked at " << bpm << " BPM";
}

// Names are built from the descriptions, so two rows whose text differs only in punctuation would
// clash.
INSTANTIATE_TEST_SUITE_P(Synthesized, Grooves,
                         ::testing::Values(GrooveCase{SongStyle::House, 126, 0, "four on the floor"},
                                           GrooveCase{SongStyle::Breakbeat, 132, 0, "syncopated kicks and ghost notes"},
                                           GrooveCase{SongStyle::HalfTime, 140, 0, "snare on 3, beat in the hats"},
                                           GrooveCase{SongStyle::Swing, 110, 0, "triplet swing"},
                                           GrooveCase{SongStyle::Ballad, 84, 94, "slow, drifting tempo"}),
                         [](const ::testing::TestParamInfo<GrooveCase>& info) { return nameOf(info.param.what); });

TEST(OnsetStrength, PeaksAtTheOnsets) {
    auto [x, truth] = clickTrack(6, [](double) { return 100.0; });
    double fps = 0;
    const std::vector<float> s = onsetStrength(x, kRate, &fps);
    // Both checks are ASSERTs because the search below turns seconds into frame indexes with fps:
    // 100 frames per second means 10 ms a frame and about 600 frames for 6 s.
    ASSERT_NEAR(fps, 100, 0.5);
    ASSERT_NEAR(double(s.size()), 6 * fps, 2);
    // The strongest frame within +-100 ms of each click sits within 20 ms of it.
    for (double t : truth) {
        const long c = std::lround(t * fps);
        // The search starts at the click's own frame and moves only to a strictly stronger one, so
        // a tie with that frame counts as no error. The last click, at 5.9 s, is frame 590 and
        // still inside the signal.
        long best = c;
        for (long k = c - 10; k <= c + 10; ++k)
            if (k >= 0 && k < long(s.size()) && s[size_t(k)] > s[size_t(best)]) best = k;
        // 20 ms is two frames either way at this frame rate.
        EXPECT_NEAR(double(best) / fps, t, 0.02) << "click at " << t;
    }
}

// The envelopes do not depend on how the song is cut into blocks: whole, in odd pieces,
// one sample at a time, at rates that average two or three samples per analysed one.
TEST(OnsetStrength, TheSameWhateverTheBlocks) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int rate : {48000, 44100, 72000}) {
        SCOPED_TRACE(rate);
        std::vector<float> x(size_t(rate) * 3);
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = double(i) / rate, sinceClick = std::fmod(t, 0.5);
            x[i] = noise(rng) + (sinceClick < 0.02 ? float(std::sin(2 * std::numbers::pi * 90 * t)) : 0.0f);
        }
        const auto feed = [&](size_t block) {
            OnsetDetector d(rate);
            for (size_t i = 0; i < x.size(); i += block)
                d.push(std::span<const float>(x).subspan(i, std::min(block, x.size() - i)));
            d.finish();
            return d;
        };
        const OnsetDetector whole = feed(x.size());
        ASSERT_GT(whole.frames(), 250u);
        for (size_t block : {size_t(1), size_t(3), size_t(7), size_t(4096)}) {
            SCOPED_TRACE(block);
            const OnsetDetector d = feed(block);
            for (int g = 0; g < OnsetDetector::kGroups; ++g) EXPECT_EQ(d.flux(g), whole.flux(g)) << "group " << g;
            EXPECT_EQ(d.change(), whole.change());
        }
    }
}

// New sound is what the low and mid bands have not held in the last kChangeHold
// seconds: a note played again and again counts the first time only, a new note
// counts when it comes in, and an old one again once it has been away long enough.
TEST(OnsetStrength, ChangeMarksNewNotesNotRepeatedOnes) {
    constexpr double kPulse = 0.5;
    struct Note {
        double hz, from, to; // pulses every kPulse s from `from` up to `to`
    };
    const Note a{220, 0.5, 4.0}, b{660, 4.0, 8.0}, again{220, 8.0, 10.0};
    std::vector<float> x(size_t(10.5 * kRate));
    for (const Note& n : {a, b, again})
        for (double t = n.from; t < n.to - 1e-9; t += kPulse)
            for (size_t i = size_t(t * kRate); i < size_t((t + 0.15) * kRate); ++i) {
                // 20 ms fades, so a pulse's edges do not splash into other bands.
                const double u = double(i) / kRate - t, fade = std::min({1.0, u / 0.02, (0.15 - u) / 0.02});
                x[i] += float(0.4 * fade * std::sin(2 * std::numbers::pi * n.hz * double(i) / kRate));
            }
    ASSERT_GT(a.to - a.from, OnsetDetector::kChangeHold);
    ASSERT_GT(again.from - a.to, OnsetDetector::kChangeHold);
    OnsetDetector d(kRate);
    d.push(x);
    d.finish();
    const std::vector<float>& c = d.change();
    ASSERT_EQ(c.size(), d.frames());
    const auto at = [&](double t) {
        float m = 0;
        for (long k = std::lround((t - 0.02) * d.frameRate()); k <= std::lround((t + 0.06) * d.frameRate()); ++k)
            if (k >= 0 && k < long(c.size())) m = std::max(m, c[size_t(k)]);
        return m;
    };
    // Each note coming in (the second one new, the first one back after its rest) counts;
    // no repeat comes near.
    const float entering = std::min({at(a.from), at(b.from), at(again.from)});
    ASSERT_GT(entering, 0.0f);
    for (const Note& n : {a, b})
        for (double t = n.from + kPulse; t < n.to - 1e-9; t += kPulse)
            EXPECT_LT(at(t), 0.1f * entering) << n.hz << " Hz again at " << t << " s";
}

TEST(PhaseChanges, MarksBeatsThatLeaveTheirGridButNotGradualTempoChanges) {
    struct Case {
        const char* what;
        std::function<double(int)> beatTime; // time of beat i
        std::vector<int> marked;             // beats expected to be marked
    };
    // The ramp shortens each interval by only 1.2 ms, and the jitter gives intervals of 0.52, 0.52
    // and 0.46 s; neither may be marked. The one-beat gap must be: beats 29 and 30 fall at 14.5
    // and 15.5 s, so a skipped beat counts even though the later beats are back on the old grid.
    const Case cases[] = {
        {"steady 120 BPM", [](int i) { return 0.5 * i; }, {}},
        {"a ramp from 100 to 125 BPM", [](int i) { return 60.0 / 100 * i - 0.0006 * i * i; }, {}},
        {"jitter of 20 ms", [](int i) { return 0.5 * i + (i % 3 - 1) * 0.02; }, {}},
        {"onto the off-beat at beat 20", [](int i) { return 0.5 * i + (i >= 20 ? 0.25 : 0.0); }, {20}},
        {"a gap of one beat at 30", [](int i) { return 0.5 * i + (i >= 30 ? 0.5 : 0.0); }, {30}},
        {"two shifts, far apart", [](int i) { return 0.5 * i + (i >= 15 ? 0.2 : 0.0) + (i >= 40 ? -0.2 : 0.0); }, {15, 40}},
    };
    for (const Case& c : cases) {
        std::vector<double> beats;
        for (int i = 0; i < 60; ++i) beats.push_back(c.beatTime(i));
        std::vector<double> want;
        // The expected mark is the time of the first beat after the jump. It is copied from the
        // input, so exact comparison works as long as findPhaseChanges returns input times
        // unaltered.
        for (int i : c.marked) want.push_back(beats[size_t(i)]);
        EXPECT_EQ(findPhaseChanges(beats), want) << c.what;
    }
}

TEST(BeatTracker, HoldsTheBeatWhereLoudSwungOffBeatsTakeOver) {
    // Onset envelopes of a swing tune at 150 BPM: each beat and its swung off-beat (two
    // thirds on) as a small peak. The beats are louder for 40 beats, then for 120 the
    // off-beats are (a loud comping part over soft drums), then the beats again. The
    // beats must stay on the beat throughout, not on the loud off-beats in the middle.
    constexpr double fps = 100, period = 40; // frames per beat
    constexpr int beats = 200;
    std::vector<float> s(size_t(beats * period + 100), 0.0f);
    const auto hit = [&](double at, float v) {
        const long c = std::lround(at);
        for (long k = c - 1; k <= c + 1; ++k)
            if (k >= 0 && k < long(s.size())) s[size_t(k)] += k == c ? v : 0.4f * v;
    };
    // Here and there a triplet fill (a hit a third on as well) or a soft ghost note
    // there, so the beats do not all lean one way.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> truth;
    for (int b = 0; b < beats; ++b) {
        const double at = 50 + b * period;
        const bool offLoud = b >= 40 && b < 160;
        hit(at, offLoud ? 1.0f : 3.0f);
        hit(at + 2 * period / 3, offLoud ? 2.0f : 1.0f);
        const double r = u(rng);
        if (r < 0.15) hit(at + period / 3, 1.5f);
        else if (r < 0.25) hit(at + period / 3, 0.8f);
        truth.push_back(at / fps);
    }
    const BeatTrack t = trackBeats(s, s, {}, fps);
    const BeatScore sc = scoreBeats(t.beats, truth);
    EXPECT_GE(sc.fMeasure, 0.95) << sc.matched << " of " << sc.reference << ", tracked at " << t.bpm;
    EXPECT_EQ(sc.phaseFlips, 0);
    ScoreOptions middle;
    middle.skip = (50 + 60 * period) / fps; // from beat 60, inside the loud off-beats
    EXPECT_GE(scoreBeats(t.beats, truth, middle).fMeasure, 0.95);
}
