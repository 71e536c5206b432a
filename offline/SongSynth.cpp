/*
 * Renders a drum, bass and chord song in a chosen style together with the exact times of its
 * beats. The synthesis lays out a beat grid from the tempo, takes the style's step pattern, and
 * walks the bars while the voices add each note into a shared stereo mix, which is then
 * normalised, given a noise floor and interleaved. Chance comes from two seeded generators, one
 * for musical choices, timing and velocity and one for the noise in the sounds. Both are consumed
 * in playing order, so adding or removing a draw changes what follows it. The beat list can be
 * written as JSON in a form the scoring loader reads.
 */
#include "offline/SongSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "host/core/Json.h"

namespace offline {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// splitmix64: tiny, fast and the same on every platform and standard library.
class Rng {
public:
    // The multiplication spreads neighbouring seeds far apart, and the added constant gives seed 0
    // a nonzero state.
    explicit Rng(uint64_t seed) : m_s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t next() {
        uint64_t z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double's mantissa holds, so the scaling is exact and the
    // result cannot round up to 1.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }        // [0, 1)
    double range(double a, double b) { return a + (b - a) * uniform(); }
    // Since uniform() stays below 1, truncation gives 0..n-1; n must be positive.
    int below(int n) { return int(uniform() * n); }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t m_s;
};

// Note 69 is 440 Hz and 12 notes make an octave, so note 45 is 440 / 4 = 110 Hz.
double midiHz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// The stereo mix the instruments write into.
class Mix {
public:
    Mix(int rate, size_t frames) : rate(rate), left(frames, 0.0f), right(frames, 0.0f) {}
    // Adds `render(t)` for t in [0, dur) starting at `start` seconds, panned -1..1.
    template <class F> void add(double start, double dur, double pan, F&& render) {
        // Rounding up makes the first sample fall at or after `start`, so render() gets no
        // negative time. It is called once per sample in rising order, which the voices rely on to
        // advance their phases and filters.
        const long first = long(std::ceil(start * rate));
        const long count = long(dur * rate);
        // Equal-power panning: the squared gains add up to 1, so the centre is about 0.707 on each
        // side. A pan outside -1..1 would put a negative number under a root.
        const float gl = float(std::sqrt(0.5 * (1 - pan))), gr = float(std::sqrt(0.5 * (1 + pan)));
        // A note starting before 0, as jitter can cause on the first beat, loses its opening
        // samples rather than moving; one running past the end is cut there.
        for (long i = std::max(0L, first); i < first + count && i < long(left.size()); ++i) {
            const float v = float(render(double(i) / rate - start));
            left[size_t(i)] += v * gl;
            right[size_t(i)] += v * gr;
        }
    }
    int rate;
    std::vector<float> left, right;
};

// Percussion and tones. Each takes the time since its start and returns one sample.
struct Voices {
    Rng noise;
    // The altered seed gives the noise a stream of its own, so a sound that draws more noise does
    // not disturb the choices made by the song's generator.
    explicit Voices(uint64_t seed) : noise(seed ^ 0xABCDEFull) {}
    double white() { return noise.uniform() * 2 - 1; }

    void kick(Mix& m, double t0, double vel) {
        double phase = 0;
        const double dt = 1.0 / m.rate;
        m.add(t0, 0.4, 0, [&](double t) {
            // The pitch drops from 168 Hz at the hit towards 48 Hz, with about 92 Hz left after 35
            // ms.
            const double f = 48 + 120 * std::exp(-t / 0.035);
            // The phase is summed sample by sample because the frequency changes; sin(2 pi f t)
            // with a moving f would sweep at the wrong pitch.
            phase += kTwoPi * f * dt;
            const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.16);
            const double click = t < 0.004 ? white() * (1 - t / 0.004) * 0.4 : 0;
            return vel * (0.9 * env * std::sin(phase) + click);
        });
    }
    void snare(Mix& m, double t0, double vel, double pan = 0) {
        double hp = 0, prev = 0;
        m.add(t0, 0.3, pan, [&](double t) {
            const double n = white();
            hp = 0.6 * (hp + n - prev); // rough high-pass: the rattle of the wires
            prev = n;
            const double tone = std::sin(kTwoPi * 185 * t) * std::exp(-t / 0.06);
            return vel * std::min(1.0, t / 0.001) * (0.45 * tone + 0.7 * hp * std::exp(-t / 0.09));
        });
    }
    void clap(Mix& m, double t0, double vel) {
        double hp = 0, prev = 0;
        m.add(t0, 0.25, 0.1, [&](double t) {
            const double n = white();
            hp = 0.5 * (hp + n - prev);
            prev = n;
            double env = std::exp(-t / 0.07);
            // Three 10 ms bursts sit on top of the decaying body, like several hands not quite
            // together. At 12 ms the body is about 0.84 and the second burst adds about 0.78.
            for (double d : {0.0, 0.011, 0.022})
                if (t >= d && t < d + 0.01) env += std::exp(-(t - d) / 0.004);
            return vel * 0.55 * hp * env;
        });
    }
    void hat(Mix& m, double t0, double vel, double decay, double pan = 0.3) {
        double a = 0, b = 0, pa = 0, pb = 0;
        // After six decay times the envelope is down to e^-6, about 0.25%, so stopping there makes
        // no click.
        m.add(t0, decay * 6, pan, [&](double t) {
            const double n = white();
            a = 0.85 * (a + n - pa); // two high-pass stages: only the sizzle is left
            pa = n;
            b = 0.85 * (b + a - pb);
            pb = a;
            return vel * 0.35 * b * std::min(1.0, t / 0.0005) * std::exp(-t / decay);
        });
    }
    void ride(Mix& m, double t0, double vel) {
        static constexpr std::array<double, 6> partials{3120, 4370, 5230, 6010, 7440, 8210};
        m.add(t0, 1.2, -0.35, [&](double t) {
            double v = 0;
            // The sign of each sine makes it a square wave. The frequencies are not whole
            // multiples of the lowest, so the sum sounds metallic rather than like a note.
            for (double f : partials) v += std::sin(kTwoPi * f * t) > 0 ? 1 : -1;
            return vel * 0.05 * (v / 6 + 0.5 * white()) * std::min(1.0, t / 0.0008) *
                   (0.6 * std::exp(-t / 0.02) + 0.4 * std::exp(-t / 0.45));
        });
    }
    void rim(Mix& m, double t0, double vel) {
        m.add(t0, 0.08, -0.1, [&](double t) {
            return vel * (0.5 * std::sin(kTwoPi * 1750 * t) + 0.3 * white()) * std::exp(-t / 0.012);
        });
    }
    // A plucked or sustained bass note: a saw through a one-pole low-pass whose cutoff
    // falls after the attack.
    void bass(Mix& m, double t0, double dur, double note, double vel, double pluck, double attack) {
        const double f = midiHz(note);
        double phase = 0, lp = 0;
        const double dt = 1.0 / m.rate;
        // The extra 0.05 s holds the release, which fades in a straight line to zero once t passes
        // `dur`; the two figures must agree or the note ends with a click.
        m.add(t0, dur + 0.05, 0, [&](double t) {
            phase += f * dt;
            // Wrapping keeps the phase in [0, 1), which the saw formula below needs.
            phase -= std::floor(phase);
            const double saw = 2 * phase - 1;
            const double cutoff = 180 + 900 * std::exp(-t / 0.05);
            // Turns the cutoff into the share of the remaining distance the filter covers per
            // sample. It stays between 0 and 1 at any rate; at 48000 Hz it falls from about 0.13
            // at the attack towards 0.023.
            const double a = 1 - std::exp(-kTwoPi * cutoff * dt);
            lp += a * (saw - lp);
            double env = std::min(1.0, t / attack) * (pluck > 0 ? std::exp(-t / pluck) : 1.0);
            if (t > dur) env *= std::max(0.0, 1 - (t - dur) / 0.05);
            return vel * 0.55 * lp * env;
        });
    }
    // A chord of saw pairs; `attack` sets how soft the onset is (pads vs stabs).
    void chord(Mix& m, double t0, double dur, const std::vector<double>& notes, double vel, double attack,
               double decay) {
        for (size_t i = 0; i < notes.size(); ++i) {
            const double f = midiHz(notes[i]);
            for (int side = -1; side <= 1; side += 2) {
                // Staggered starting phases keep the saws from all jumping at the same instant. A
                // negative start is wrapped by the floor in the loop.
                double phase = double(i) * 0.37 + side * 0.11, lp = 0;
                // The two saws are detuned by 0.3% each way and panned apart, which gives width
                // and a slow beating: a 220 Hz note becomes 219.34 and 220.66 Hz.
                const double ff = f * (1 + side * 0.003), dt = 1.0 / m.rate;
                const double a = 1 - std::exp(-kTwoPi * 2200 * dt);
                m.add(t0, dur + 0.3, side * 0.6, [&](double t) {
                    phase += ff * dt;
                    phase -= std::floor(phase);
                    lp += a * ((2 * phase - 1) - lp);
                    double env = std::min(1.0, t / attack) * (decay > 0 ? std::exp(-t / decay) : 1.0);
                    if (t > dur) env *= std::max(0.0, 1 - (t - dur) / 0.3);
                    return vel * 0.09 * lp * env;
                });
            }
        }
    }
    // A struck tone with a few decaying harmonics (piano-like arpeggios).
    void keys(Mix& m, double t0, double note, double vel) {
        const double f = midiHz(note);
        // Higher harmonics fade sooner, so the tone darkens as it rings.
        m.add(t0, 1.6, 0.2, [&](double t) {
            const double env = std::min(1.0, t / 0.003);
            return vel * 0.16 * env *
                   (std::sin(kTwoPi * f * t) * std::exp(-t / 0.7) + 0.4 * std::sin(kTwoPi * 2 * f * t) * std::exp(-t / 0.3) +
                    0.15 * std::sin(kTwoPi * 3 * f * t) * std::exp(-t / 0.15));
        });
    }
};

// Step patterns over one bar of 16 sixteenths; a value is the hit's velocity.
using Steps = std::array<float, 16>;

// Steps left at zero are silent, so a style sets just what it plays. Drum arrays hold velocities,
// while the bass and chord lists hold step numbers. Bass steps must ascend, because each note's
// length runs to the next entry.
struct StylePattern {
    Steps kick{}, snare{}, clap{}, hat{}, openHat{}, ride{}, rim{};
    std::vector<int> bassSteps;  // where bass notes start
    double bassPluck = 0.12;     // decay of the bass envelope (0: held)
    double bassAttack = 0.004;
    std::vector<int> chordSteps; // where chords start
    // A chordDecay of 0 means a held pad; it also makes the synthesis stretch the chord over most
    // of the bar.
    double chordAttack = 0.005, chordDecay = 0.25;
    bool keysArpeggio = false;
    double swing = 0;
    int minorKeyRoot = 45; // A
};

// Steps 0, 4, 8 and 12 are the beats. The helper assigns rather than adds, so a later call on the
// same step replaces its velocity.
StylePattern patternFor(SongStyle style) {
    StylePattern p;
    auto set = [](Steps& s, std::initializer_list<int> at, float v) {
        for (int i : at) s[size_t(i)] = v;
    };
    switch (style) {
    case SongStyle::House:
        set(p.kick, {0, 4, 8, 12}, 1.0f);
        set(p.clap, {4, 12}, 0.8f);
        for (int i = 0; i < 16; ++i) p.hat[size_t(i)] = i % 2 ? 0.25f : 0.35f;
        set(p.openHat, {2, 6, 10, 14}, 0.4f);
        p.bassSteps = {2, 6, 10, 14};
        p.bassPluck = 0.09;
        p.bassAttack = 0.03; // the off-beat bass swells in under the kick
        p.chordSteps = {0};
        p.chordAttack = 0.08, p.chordDecay = 0; // a pad under the groove
        break;
    case SongStyle::Breakbeat:
        set(p.kick, {0, 3, 10}, 1.0f);  // the second kick a sixteenth early, the third on an "and"
        set(p.snare, {4, 12}, 0.9f);
        set(p.snare, {7, 9, 15}, 0.25f); // ghost notes
        for (int i = 0; i < 16; i += 2) p.hat[size_t(i)] = i % 4 ? 0.28f : 0.4f;
        p.bassSteps = {0, 3, 10};
        p.chordSteps = {0, 6};       // syncopated stabs
        p.chordDecay = 0.2;
        break;
    case SongStyle::HalfTime:
        // Kick and snare at half speed (snare on 3), while hats and keys keep the beat.
        set(p.kick, {0, 10}, 1.0f);
        set(p.snare, {8}, 1.0f);
        for (int i = 0; i < 16; i += 2) p.hat[size_t(i)] = i % 4 ? 0.15f : 0.6f;
        p.bassSteps = {0, 10};
        p.bassPluck = 0.5;
        p.chordSteps = {0, 4, 8, 12};
        p.chordAttack = 0.004, p.chordDecay = 0.15;
        break;
    case SongStyle::Swing:
        set(p.ride, {0, 4, 6, 8, 12, 14}, 0.8f);
        set(p.kick, {0, 4, 8, 12}, 0.35f);   // feathered
        set(p.hat, {4, 12}, 0.5f);           // foot hi-hat on 2 and 4
        p.bassSteps = {0, 4, 8, 12};         // walking
        p.bassPluck = 0.25;
        p.chordSteps = {0, 6};               // comping: 1 and the "and" of 2
        p.chordDecay = 0.18;
        p.swing = 0.9;
        break;
    case SongStyle::Ballad:
        set(p.kick, {0, 8}, 0.8f);
        set(p.kick, {6}, 0.4f);
        set(p.rim, {4, 12}, 0.7f);
        for (int i = 0; i < 16; i += 2) p.hat[size_t(i)] = 0.18f;
        p.bassSteps = {0, 8};
        p.bassPluck = 0.8;
        p.chordSteps = {0};
        p.chordAttack = 0.3, p.chordDecay = 0; // soft pad ...
        p.keysArpeggio = true;                  // ... under an arpeggio
        break;
    case SongStyle::Rock:
        set(p.kick, {0, 8, 10}, 1.0f);
        set(p.snare, {4, 12}, 1.0f);
        for (int i = 0; i < 16; i += 2) p.hat[size_t(i)] = 0.4f;
        for (int i = 0; i < 16; i += 2) p.bassSteps.push_back(i);
        p.bassPluck = 0.15;
        p.chordSteps = {0, 8};
        p.chordDecay = 0.5;
        p.minorKeyRoot = 40; // E
        break;
    }
    return p;
}

// Scale degrees (semitones above the minor key's root) of common minor progressions.
const std::vector<std::vector<int>> kProgressions = {
    {0, 8, 3, 10}, // i VI III VII
    {0, 5, 8, 7},  // i iv VI v
    {0, 10, 8, 10},
    {0, 3, 5, 8},
};

// Returns four notes, the octave included, because the arpeggio indexes 0..3. A minor triad on 69
// is 69, 72, 76, 81.
std::vector<double> triad(int root, bool minor) {
    return {double(root), double(root + (minor ? 3 : 4)), double(root + 7), double(root + 12)};
}

} // namespace

// The match is exact, case included. A new style has to be added here, in songStyleName and in
// songStyleNames, or it cannot be chosen by name.
std::optional<SongStyle> parseSongStyle(std::string_view name) {
    for (SongStyle s : {SongStyle::House, SongStyle::Breakbeat, SongStyle::HalfTime, SongStyle::Swing,
                        SongStyle::Ballad, SongStyle::Rock})
        if (name == songStyleName(s)) return s;
    return std::nullopt;
}

const char* songStyleName(SongStyle s) {
    switch (s) {
    case SongStyle::House: return "house";
    case SongStyle::Breakbeat: return "breakbeat";
    case SongStyle::HalfTime: return "halftime";
    case SongStyle::Swing: return "swing";
    case SongStyle::Ballad: return "ballad";
    case SongStyle::Rock: return "rock";
    }
    return "?";
}

std::vector<std::string> songStyleNames() {
    return {"house", "breakbeat", "halftime", "swing", "ballad", "rock"};
}

Song synthesizeSong(const SongSpec& spec) {
    Song song;
    song.sampleRate = spec.sampleRate;
    const size_t frames = size_t(std::max(0.0, spec.seconds) * spec.sampleRate);
    Mix mix(spec.sampleRate, frames);
    Rng rng(spec.seed);
    Voices v(spec.seed);
    StylePattern p = patternFor(spec.style);
    // A negative swing in the spec selects the style's own amount.
    const double swing = spec.swing >= 0 ? std::clamp(spec.swing, 0.0, 1.0) : p.swing;

    // Tempo map: the tempo moves linearly with time from bpm to endBpm; one beat past
    // the end is kept so every step inside the song has a beat interval to live in.
    const double endBpm = spec.endBpm > 0 ? spec.endBpm : spec.bpm;
    std::vector<double> beat;
    // The end test comes after the push, so the list closes with one beat at or past the end. At a
    // steady 120 bpm for 2 s it holds 0, 0.5, 1, 1.5 and 2, of which song.beats keeps the first
    // four. On a ramp from 60 to 120 bpm over 60 s, the tempo at 30 s is 90 and the next beat
    // follows 0.667 s later.
    for (double t = 0;;) {
        beat.push_back(t);
        if (t >= spec.seconds) break;
        const double bpm = spec.bpm + (endBpm - spec.bpm) * std::clamp(t / spec.seconds, 0.0, 1.0);
        // The floor of 1 bpm makes t advance on each turn, so a zero or negative tempo cannot loop
        // forever.
        t += 60.0 / std::max(1.0, bpm);
    }
    for (double b : beat)
        if (b < spec.seconds) song.beats.push_back(b);
    const size_t beats = song.beats.size();
    // With no beats the grid has a single entry, and the extrapolation below would index before
    // its start. The song returned has no samples.
    if (beats == 0) return song;
    // Repeats the last interval once more, so that barLen can measure a last bar that the song's
    // end cuts short.
    beat.push_back(beat.back() + (beat.back() - beat[beat.size() - 2]));

    // Time of a sixteenth step, with swing on the off-beat eighths (and their 16ths).
    auto stepTime = [&](size_t bar, int step) {
        // The beat k must be below `beats` for the interval to exist; the loops below check this
        // before they call.
        const size_t k = bar * 4 + size_t(step / 4);
        double u = (step % 4) / 4.0;
        // Full swing moves the off-beat eighth from 1/2 to 2/3 of the beat, and the sixteenths by
        // half as much. At 0.9 the four steps fall at 0, 0.325, 0.65 and 0.825, still in order.
        if (step % 4 == 2) u += swing / 6.0;
        else if (step % 2 == 1) u += swing / 12.0;
        return beat[k] + u * (beat[k + 1] - beat[k]);
    };
    // Human timing: a few milliseconds either way, never enough to move a beat.
    auto jitter = [&] { return rng.range(-0.003, 0.003); };
    auto vel = [&](float base) { return base * rng.range(0.88, 1.05); };

    const auto& prog = kProgressions[size_t(rng.below(int(kProgressions.size())))];
    // Moves the style's root by -2..2 semitones, so 45 becomes 43..47.
    const int key = p.minorKeyRoot + rng.below(5) - 2;
    // Rounds up: 9 beats make 3 bars, and the loops inside stop after the third bar's first beat.
    const size_t bars = (beats + 3) / 4;
    for (size_t bar = 0; bar < bars; ++bar) {
        const int degree = prog[bar % prog.size()];
        const bool minorChord = degree == 0 || degree == 5;
        // Degrees above 6 drop an octave to keep the line near the key: with key 45, degree 8
        // gives 41, not 53. The chords below use the same rule two octaves higher.
        const int bassRoot = key + degree - (degree > 6 ? 12 : 0);
        const std::vector<double> chordNotes = triad(key + 24 + degree - (degree > 6 ? 12 : 0), minorChord);
        const bool intro = bar == 0;                  // hats and chords only
        const bool fill = bar % 8 == 7;               // snare run on the last beat
        // In house, bars 13 and 14 of each 16, counted from 0, lose kick and bass. Their beats
        // stay in song.beats, so a tracker has to carry the pulse through.
        const bool breakdown = spec.style == SongStyle::House && bar % 16 >= 13 && bar % 16 <= 14;
        const double barLen = beat[std::min(bar * 4 + 4, beat.size() - 1)] - beat[bar * 4];

        for (int s = 0; s < 16; ++s) {
            if (bar * 4 + size_t(s / 4) >= beats) break;
            const double t = stepTime(bar, s);
            // Kick, snare, clap and rim on one step share this offset so they land together; hats
            // and ride draw their own.
            const double j = jitter();
            const size_t i = size_t(s);
            if (!intro && !breakdown && p.kick[i] > 0) v.kick(mix, t + j, vel(p.kick[i]));
            // In a fill bar the pattern's snare gives way on the last beat to the run below, which
            // hits all four sixteenths and accents the first.
            if (!intro && p.snare[i] > 0 && !(fill && s >= 12)) v.snare(mix, t + j, vel(p.snare[i]));
            if (!intro && p.clap[i] > 0) v.clap(mix, t + j, vel(p.clap[i]));
            if (!intro && p.rim[i] > 0) v.rim(mix, t + j, vel(p.rim[i]));
            if (p.hat[i] > 0) v.hat(mix, t + jitter(), vel(p.hat[i]), 0.035);
            if (p.openHat[i] > 0 && !intro) v.hat(mix, t + jitter(), vel(p.openHat[i]), 0.18, 0.45);
            if (p.ride[i] > 0) v.ride(mix, t + jitter(), vel(p.ride[i]));
            if (!intro && fill && s >= 12) v.snare(mix, t + j, vel(s == 12 ? 0.9f : 0.55f));
            // Swing: a ghost snare on a random swung off-beat now and then (syncopation).
            if (spec.style == SongStyle::Swing && !intro && s % 4 == 2 && rng.chance(0.25))
                v.snare(mix, t + j, vel(0.25f), -0.2);
        }
        if (!intro && !breakdown) {
            const auto& bs = p.bassSteps;
            for (size_t n = 0; n < bs.size(); ++n) {
                if (bar * 4 + size_t(bs[n] / 4) >= beats) break;
                const double t = stepTime(bar, bs[n]);
                const int nextStep = n + 1 < bs.size() ? bs[n + 1] : 16;
                // A note fills 90% of the gap to the next one, or to the bar's end for the last.
                // Steps 2 to 6 in a 2 s bar give 4 / 16 * 2 * 0.9 = 0.45 s.
                const double dur = std::max(0.05, (nextStep - bs[n]) / 16.0 * barLen * 0.9);
                double note = bassRoot;
                // The four walking notes step through 0, 3, 7 and 10 semitones above the bass
                // root.
                if (spec.style == SongStyle::Swing) note += std::array{0, 3, 7, 10}[size_t(n % 4)];
                else if (spec.style == SongStyle::Breakbeat && n == 2) note += 7;
                v.bass(mix, t + jitter(), dur, note, vel(0.9f), p.bassPluck, p.bassAttack);
            }
        }
        // Chords also play through the intro and the breakdown, where the bass is silent.
        for (size_t n = 0; n < p.chordSteps.size(); ++n) {
            if (bar * 4 + size_t(p.chordSteps[n] / 4) >= beats) break;
            const double t = stepTime(bar, p.chordSteps[n]);
            const double dur = p.chordDecay > 0 ? 0.3 : barLen * 0.95;
            v.chord(mix, t + jitter(), dur, chordNotes, vel(0.8f), p.chordAttack, p.chordDecay);
        }
        if (p.keysArpeggio) {
            // Indexes into the chord's four notes, one per eighth; the even ones fall on the beat
            // and are played louder.
            static constexpr std::array<int, 8> order{0, 1, 2, 3, 2, 1, 2, 3};
            for (int e = 0; e < 8; ++e) {
                if (bar * 4 + size_t(e / 2) >= beats) break;
                v.keys(mix, stepTime(bar, e * 2) + jitter(), chordNotes[size_t(order[size_t(e)])] + 12,
                       vel(e % 2 ? 0.45f : 0.7f));
            }
        }
    }

    float peak = 0;
    for (size_t i = 0; i < frames; ++i) peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
    // Scaling the peak to 0.8 leaves headroom for the noise added afterwards. A silent mix keeps a
    // gain of 1 instead of dividing by zero.
    const float gain = peak > 0 ? 0.8f / peak : 1.0f;
    // A floor of -60 dB means an rms of 0.001 and so an amplitude of about 0.00173. It is added
    // after the gain, so its level does not depend on how loud the mix was.
    const double noiseAmp = std::pow(10.0, spec.noiseFloorDb / 20.0) * std::sqrt(3.0); // uniform: rms = amp/sqrt(3)
    song.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // Each channel draws its own noise, so the floor is uncorrelated between left and right.
        song.samples[2 * i] = mix.left[i] * gain + float(noiseAmp * v.white());
        song.samples[2 * i + 1] = mix.right[i] * gain + float(noiseAmp * v.white());
    }
    return song;
}

std::string beatsJson(const SongSpec& spec, const Song& song) {
    json::Value root = json::Value::makeObject();
    root.set("style", json::Value::makeString(songStyleName(spec.style)));
    root.set("bpm", json::Value::makeNumber(spec.bpm));
    root.set("endBpm", json::Value::makeNumber(spec.endBpm > 0 ? spec.endBpm : spec.bpm));
    // Uses the rendered frame count, not the requested length, which may not be a whole number of
    // samples.
    root.set("seconds", json::Value::makeNumber(double(song.frames()) / song.sampleRate));
    root.set("seed", json::Value::makeInt(int64_t(spec.seed)));
    json::Value beats = json::Value::makeArray();
    // Rounded to the microsecond, far finer than the scoring window: 1.23456789 becomes 1.234568.
    for (double b : song.beats) beats.add(json::Value::makeNumber(std::round(b * 1e6) / 1e6));
    root.set("beats", std::move(beats));
    return json::write(root) + "\n";
}

} // namespace offline
