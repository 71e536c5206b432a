#!/usr/bin/env python3
"""Beat truth of the development set's MIDI songs (scripts/beats/midi.py): which note
value a file's beats fall on, from its time signatures or, without any, its drum kit."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "beats"))
from midi import Midi  # noqa: E402

KICK, SNARE, HAT = 36, 38, 42


def song(kit, bars, cycle, signatures):
    """A MIDI song at 96 ticks per quarter whose kit plays `kit` ((tick, key) within a
    cycle of `cycle` ticks) for `bars` cycles, with a hi-hat on every sixteenth."""
    m = Midi()
    m.division = 96
    m.signatures = signatures
    for b in range(bars):
        for tick, key in kit:
            m.notes.append((b * cycle + tick, 9, key, 100, b * cycle + tick + 24))
        for t in range(0, cycle, 24):
            m.notes.append((b * cycle + t, 9, HAT, 60, b * cycle + t + 12))
    m.notes.sort()
    return m


ROCK = [(0, KICK), (96, SNARE), (192, KICK), (240, KICK), (288, SNARE)]            # 4/4, one bar
TWELVE_SIXTEEN = [(0, KICK), (72, KICK), (144, SNARE), (216, KICK)]                # 4 dotted eighths
CASES = [
    # what, kit, cycle, signatures, bars, expected beat step in ticks
    ("no signature, a rock kit on quarters and eighths", ROCK, 384, [], 16, 96),
    ("no signature, kicks and snares on dotted eighths", TWELVE_SIXTEEN, 288, [], 16, 72),
    ("a 4/4 signature says quarters whatever the kit", TWELVE_SIXTEEN, 288, [(0, 4, 4)], 16, 96),
    ("a 6/8 signature: dotted quarters", ROCK, 384, [(0, 6, 8)], 16, 144),
    ("too few kit notes to tell: quarters", TWELVE_SIXTEEN, 288, [], 3, 96),
]


def main():
    failed = 0
    for what, kit, cycle, sigs, bars, step in CASES:
        m = song(kit, bars, cycle, sigs)
        ticks = m.beat_ticks(bars * cycle - 1)
        steps = sorted({b - a for a, b in zip(ticks, ticks[1:])})
        if steps != [step]:
            failed += 1
            print(f"FAIL {what}: beats {steps} ticks apart, expected {step}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
