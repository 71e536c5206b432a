"""Composed band songs as MIDI: drums, bass, chords and a lead on a tempo map the
caller chooses, so the beat truth is exact. Each style stresses one thing a beat
tracker gets wrong on real music (see STYLES)."""

import random

from midi import Midi

KICK, SNARE, HAT, OPEN_HAT, CRASH, RIDE = 36, 38, 42, 46, 49, 51

# Sixteen sixteenth-note steps per bar: velocity per step (0 = silent).
GROOVES = {
    # A plain rock beat: kick on 1 and 3, snare on 2 and 4, eighth hats.
    "rock": {KICK: "9.......9.7.....", SNARE: "....9.......9...", HAT: "6.5.6.5.6.5.6.5."},
    # Off-beat hi-hats far louder than a soft kick: the hats sit on every "and".
    "offbeat": {KICK: "5.......5.......", SNARE: "....6.......6...", OPEN_HAT: "..9...9...9...9."},
    # Syncopated kicks, ghost snares and sixteenth hats (a funk figure).
    "funk": {KICK: "9..7..9...7..7..", SNARE: "....9..3.3..9..3", HAT: "6464646464646464"},
    # Half-time: snare on 3 only, the beat carried by the hats.
    "halftime": {KICK: "9.........8.....", SNARE: "........9.......", HAT: "7.5.7.5.7.5.7.5."},
}

PROGRESSIONS = [[0, 5, 3, 4], [0, 3, 4, 4], [0, 4, 5, 3]]
SCALE = [0, 2, 4, 5, 7, 9, 11]


def _vel(c):
    return 0 if c == "." else 40 + int(c) * 9


def compose(style, tempo_map, bars, seed=1, pickup_beats=0, key=45, drum_bars=0):
    """tempo_map: [(bar, bpm)] from bar 0; bars of 4/4. pickup_beats: beats of lead
    (melody only) before bar 0, so the music does not start on a downbeat. drum_bars:
    see compose_swing."""
    if style == "swing":
        return compose_swing(tempo_map, bars, seed, key, drum_bars)
    if style == "figure":
        return compose_figure(tempo_map, bars, seed, key)
    rng = random.Random(seed)
    m = Midi()
    m.division = 480
    q = m.division
    bar = 4 * q
    lead_in = pickup_beats * q
    m.signatures = [(0, 4, 4)]
    m.tempos = [(0, int(round(60e6 / tempo_map[0][1])))]
    for b, bpm in tempo_map[1:]:
        m.tempos.append((lead_in + b * bar, int(round(60e6 / bpm))))
    # Guitar, bass, lead, pad.
    m.programs = {0: 29, 1: 33, 2: 80 if style != "offbeat" else 56, 3: 48}
    groove = GROOVES[style]
    prog = PROGRESSIONS[seed % len(PROGRESSIONS)]
    notes = []
    for p in range(pickup_beats):
        notes.append((p * q, 2, key + 24 + SCALE[(p * 2) % 7], 90, p * q + q // 2))
    for b in range(bars):
        t0 = lead_in + b * bar
        root = key + SCALE[prog[b % 4]]
        fill = b % 8 == 7
        for inst, pattern in groove.items():
            for s, c in enumerate(pattern):
                v = _vel(c)
                if v and not (fill and s >= 12 and inst != KICK):
                    v = max(1, min(127, v + rng.randint(-6, 6)))
                    notes.append((t0 + s * q // 4, 9, inst, v, t0 + s * q // 4 + q // 8))
        if fill:
            for s in range(12, 16):
                notes.append((t0 + s * q // 4, 9, SNARE, 70 + 12 * (s - 12), t0 + s * q // 4 + q // 8))
        if b % 8 == 0:
            notes.append((t0, 9, CRASH, 100, t0 + q))
        # Bass: eighths on the root, an octave jump on the last eighth of the bar.
        for e in range(8):
            k = root - 12 + (12 if e == 7 else 0)
            notes.append((t0 + e * q // 2, 1, k, 95 if e % 2 == 0 else 75, t0 + e * q // 2 + q // 2 - 20))
        # Power chord on beats 1 and 3 (held), a pad under the whole bar.
        for beat in (0, 2):
            for iv in (0, 7, 12):
                notes.append((t0 + beat * q, 0, root + iv, 80, t0 + (beat + 2) * q - 30))
        for iv in (12, 16 if prog[b % 4] in (0, 3, 4) else 15, 19):
            notes.append((t0, 3, root + iv, 45, t0 + bar - 10))
        # Lead: a phrase of eighths and quarters, resting every other bar.
        if b % 2 == 0:
            t = t0
            while t < t0 + bar:
                step = rng.choice([q // 2, q // 2, q, q + q // 2])
                k = key + 12 + SCALE[rng.randrange(7)] + 12 * rng.randrange(2)
                notes.append((t, 2, k, rng.randint(70, 100), min(t + step - 10, t0 + bar)))
                t += step
    m.notes = sorted(notes)
    return m, lead_in, lead_in + bars * bar


def compose_swing(tempo_map, bars, seed=1, key=45, drum_bars=0):
    """A swing combo in 4/4 with swung eighths (long-short, the off-beat two thirds of
    the way to the next beat): soft brushes-and-ride drums and a walking bass on the
    beats, loud piano chords stabbing every swung off-beat, so the off-beats carry more
    energy than the beats, as in a lot of recorded swing. drum_bars: bars at the start
    where a loud kick and snare mark every beat (the beat is plain there) before the
    drums drop back."""
    rng = random.Random(seed)
    m = Midi()
    m.division = 480
    q = m.division
    bar = 4 * q
    swung = 2 * q // 3
    m.signatures = [(0, 4, 4)]
    m.tempos = [(0, int(round(60e6 / tempo_map[0][1])))]
    for b, bpm in tempo_map[1:]:
        m.tempos.append((b * bar, int(round(60e6 / bpm))))
    # Piano, acoustic bass, a muted trumpet lead.
    m.programs = {0: 0, 1: 32, 2: 59}
    prog = PROGRESSIONS[seed % len(PROGRESSIONS)]
    notes = []
    for b in range(bars):
        t0 = b * bar
        root = key + SCALE[prog[b % 4]]
        for beat in range(4):
            t = t0 + beat * q
            # Ride on every beat and on the swung off-beat of 2 and 4; a soft kick on 1
            # and 3, a brush on 2 and 4.
            notes.append((t, 9, RIDE, 60 + rng.randint(-5, 5), t + q // 4))
            loud = 60 if b < drum_bars else 0
            if beat % 2:
                notes.append((t + swung, 9, RIDE, 50 + rng.randint(-5, 5), t + swung + q // 4))
                notes.append((t, 9, SNARE, 45 + loud + rng.randint(-4, 4), t + q // 4))
            else:
                notes.append((t, 9, KICK, 50 + loud + rng.randint(-4, 4), t + q // 4))
            if loud:
                notes.append((t, 9, KICK if beat % 2 else SNARE, 60 + loud // 2, t + q // 4))
            # Walking bass on the beat.
            k = root - 12 + SCALE[(beat * 2 + rng.randrange(2)) % 7]
            notes.append((t, 1, k, 70, t + q - 30))
            # Piano stabs on the swung off-beat, loud and short.
            for iv in (12, 16 if prog[b % 4] in (0, 3, 4) else 15, 19, 22):
                notes.append((t + swung, 0, root + iv, 112 + rng.randint(-4, 4), t + swung + q // 4))
        # A lead phrase every other bar, in swung eighths.
        if b % 2 == 0:
            for e in range(8):
                if rng.random() < 0.6:
                    t = t0 + (e // 2) * q + (swung if e % 2 else 0)
                    k = key + 12 + SCALE[rng.randrange(7)]
                    notes.append((t, 2, k, rng.randint(60, 85), t + (q - swung if e % 2 else swung) - 10))
    m.notes = sorted(notes)
    return m, 0, bars * bar


def compose_figure(tempo_map, bars, seed=1, key=45):
    """A syncopated figure in 4/4: every part, congas included, plays a 3+2+3 eighth
    figure (on the bar's first beat, then on the "and" of 2 and of 3) or stabs between
    the beats, so the onsets are louder off the beat than on it, and a plucked part
    anticipates each new chord on the last eighth. What sets the beat is the harmony:
    the chord, and the sustained voices' lowest note with it, change on the first beat
    of every other bar."""
    rng = random.Random(seed)
    m = Midi()
    m.division = 480
    q = m.division
    bar = 4 * q
    s16 = q // 4
    m.signatures = [(0, 4, 4)]
    m.tempos = [(0, int(round(60e6 / tempo_map[0][1])))]
    for b, bpm in tempo_map[1:]:
        m.tempos.append((b * bar, int(round(60e6 / bpm))))
    # Harp, ocarina (sustained), a bottle-blown lead; congas and bongos.
    m.programs = {0: 46, 1: 79, 2: 76}
    LOW_CONGA, HIGH_CONGA, BONGO = 64, 63, 61
    prog = PROGRESSIONS[seed % len(PROGRESSIONS)]
    notes = []

    def chord(b):
        return key + 12 + SCALE[prog[(b // 2) % 4]]

    for b in range(bars):
        t0 = b * bar
        root = chord(b)
        triad = [root, root + 5, root + 10]
        # The sustained voices: the whole figure, a voice dropping out on the last stab.
        for step, length, voices in ((0, 6, 3), (6, 4, 3), (10, 6, 2)):
            for k in triad[:voices]:
                notes.append((t0 + step * s16, 1, k + (1 if step == 6 and k == triad[2] else 0) - 12, 90,
                              t0 + (step + length) * s16 - 10))
        # The harp: the figure and beat 2, short; the next chord early on the last eighth.
        for step in (0, 4, 6, 10):
            for k in triad[: 2 if step in (4, 10) else 3]:
                notes.append((t0 + step * s16, 0, k + 12, 85, t0 + (step + 2) * s16))
        if b % 2 == 1:
            for k in [chord(b + 1), chord(b + 1) + 5]:
                notes.append((t0 + 14 * s16, 0, k + 12, 85, t0 + 16 * s16))
        # Congas and bongos between and on the beats, louder than everything else.
        hits = [(2, BONGO), (6, BONGO), (8, HIGH_CONGA), (10, HIGH_CONGA)]
        hits += [(0, LOW_CONGA)] if b % 2 == 0 else [(4, HIGH_CONGA)]
        for step, inst in hits:
            notes.append((t0 + step * s16, 9, inst, 118 + rng.randint(-5, 5), t0 + (step + 2) * s16))
        # A lead phrase every other bar, on the figure's eighths.
        if b % 2 == 1:
            for step in (0, 3, 6, 10, 12):
                k = key + 36 + SCALE[rng.randrange(7)]
                notes.append((t0 + step * s16, 2, k, rng.randint(60, 80), t0 + (step + 2) * s16))
    m.notes = sorted(notes)
    return m, 0, bars * bar

# The composed songs of the development set, and of the test fixtures.
STYLES = {
    "composed_rock_pickup": dict(style="rock", tempo_map=[(0, 97)], bars=40, seed=3, pickup_beats=1),
    "composed_tempo_step": dict(style="rock", tempo_map=[(0, 104), (12, 132)], bars=26, seed=5),
    "composed_offbeat_hats": dict(style="offbeat", tempo_map=[(0, 112)], bars=40, seed=7),
    "composed_funk": dict(style="funk", tempo_map=[(0, 96)], bars=40, seed=11),
    "composed_halftime": dict(style="halftime", tempo_map=[(0, 174)], bars=60, seed=13),
    "composed_swing": dict(style="swing", tempo_map=[(0, 132)], bars=48, seed=17),
}
