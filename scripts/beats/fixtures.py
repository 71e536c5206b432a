#!/usr/bin/env python3
"""Renders the beat tracker's test excerpts into tests/offline/data: composed band
songs (compose.py) through the General MIDI SoundFont, as small mono Opus files with
their exact beats beside them. Run again after changing compose.py; needs fluidsynth,
fluid-soundfont-gm and opus-tools (scripts/beats-dataset.sh installs them).

  fixtures.py [NAME ...]    (default: every fixture)"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from build_dataset import render, truth_of  # noqa: E402
from compose import compose  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "tests", "offline", "data")

FIXTURES = {
    # Guitar, bass, pad, lead and drums, starting with a one-beat pickup.
    "band_pickup_97": dict(style="rock", tempo_map=[(0, 97)], bars=12, seed=3, pickup_beats=1),
    # 104 BPM for six bars, then 132.
    "band_tempo_step": dict(style="rock", tempo_map=[(0, 104), (6, 132)], bars=14, seed=5),
    # Off-beat open hi-hats far louder than a soft kick.
    "band_offbeat_hats_112": dict(style="offbeat", tempo_map=[(0, 112)], bars=12, seed=7),
    # Swung eighths: loud piano chords on every off-beat over soft drums and bass.
    "band_swing_126": dict(style="swing", tempo_map=[(0, 126)], bars=12, seed=19),
    # The same with a loud kick and snare on every beat for six bars first: the grid
    # must not slide off the beat when the drums drop back.
    "band_swing_drums_first_126": dict(style="swing", tempo_map=[(0, 126)], bars=18, seed=19, drum_bars=6),
    # A 3+2+3 figure in every part, congas louder off the beat than on it; the chords
    # change on the first beat of every other bar.
    "band_figure_120": dict(style="figure", tempo_map=[(0, 120)], bars=14, seed=23),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        only = sys.argv[1:]
        unknown = [n for n in only if n not in FIXTURES]
        if unknown:
            sys.exit(f"fixtures.py: no fixture named {', '.join(unknown)} (known: {', '.join(FIXTURES)})")
        for name, spec in FIXTURES.items():
            if only and name not in only:
                continue
            m, first, last = compose(**spec)
            mid = os.path.join(tmp, name + ".mid")
            wav = os.path.join(tmp, name + ".wav")
            mono = os.path.join(tmp, name + ".mono.wav")
            m.write(mid)
            render(mid, wav)
            beats, bpm, steady = truth_of(m, first, last)
            subprocess.run(["sox", "-q", wav, "-c", "1", mono, "trim", "0", f"{beats[-1] + 1.0:.3f}"], check=True)
            subprocess.run(["opusenc", "--quiet", "--bitrate", "24", mono, os.path.join(OUT, name + ".opus")], check=True)
            with open(os.path.join(OUT, name + ".beats.json"), "w") as f:
                json.dump({"beats": [round(b, 6) for b in beats], "bpm": round(bpm, 3), "steady": steady}, f)
            print(name, f"{bpm:.1f} BPM", "steady" if steady else "tempo changes", f"{beats[-1]:.1f} s")


if __name__ == "__main__":
    main()
