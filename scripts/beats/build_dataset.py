#!/usr/bin/env python3
"""Builds the beat tracker's development set from Debian-packaged music.

  truth/NAME.flac + truth/NAME.beats.json   MIDI songs rendered through a General MIDI
                                            SoundFont; the beats come from the tempo map
  long/NAME.opus|ogg                        real recordings without truth (speed, memory,
                                            agreement with other trackers)
  manifest.json                             what is where, with each song's tempo facts

Usage: build_dataset.py OUT_DIR [--jobs N] [--only NAME ...]
"""

import argparse
import glob
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compose import STYLES, compose  # noqa: E402
from midi import Midi  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
MIDI_GLOBS = ["/usr/share/games/openttd/baseset/openmsx/*.mid"]
LONG_GLOBS = ["/usr/share/games/warzone2100/music/albums/*/*.opus"]
LONG_ARCHIVES = ["/usr/share/games/nexuiz/data/music.pk3"]


def truth_of(m, first_tick=0, last_tick=None):
    """Beat seconds from first_tick to the last note's start, the median tempo and
    whether the tempo holds within 2% all through."""
    starts = [n[0] for n in m.notes]
    end = last_tick if last_tick is not None else max(starts)
    beats = [m.seconds(t) for t in m.beat_ticks(end) if t >= first_tick]
    ibis = sorted(b - a for a, b in zip(beats, beats[1:]))
    bpm = 60.0 / ibis[len(ibis) // 2] if ibis else 0
    lo, hi = min(ibis), max(ibis)
    return beats, bpm, hi / lo < 1.02


def render(mid, wav):
    subprocess.run(["fluidsynth", "-ni", "-q", "-r", "44100", "-g", "0.45", "-F", wav, SOUNDFONT, mid],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def build_one(job):
    name, mid, out, first_tick, last_tick, source = job
    m = Midi.read(mid)
    if not any(n[1] == 9 for n in m.notes):
        return None  # no drums: not a band recording
    beats, bpm, steady = truth_of(m, first_tick, last_tick)
    flac = os.path.join(out, "truth", name + ".flac")
    if not os.path.exists(flac):
        wav = flac[:-5] + ".wav"
        render(mid, wav)
        # Trim the SoundFont's reverb tail past the last beat + 4 s.
        subprocess.run(["sox", "-q", wav, flac, "trim", "0", f"{beats[-1] + 4:.3f}"], check=True)
        os.remove(wav)
    with open(os.path.join(out, "truth", name + ".beats.json"), "w") as f:
        json.dump({"beats": [round(b, 6) for b in beats], "bpm": round(bpm, 3), "steady": steady,
                   "source": source}, f)
    return {"name": name, "audio": os.path.relpath(flac, out), "truth": f"truth/{name}.beats.json",
            "bpm": round(bpm, 2), "steady": steady, "seconds": round(beats[-1], 1), "source": source}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    ap.add_argument("--only", nargs="*")
    a = ap.parse_args()
    out = os.path.abspath(a.out)
    for d in ("truth", "long", "midi"):
        os.makedirs(os.path.join(out, d), exist_ok=True)
    if not os.path.exists(SOUNDFONT):
        sys.exit(f"{SOUNDFONT} is missing: install fluid-soundfont-gm (scripts/beats-dataset.sh does)")

    jobs = []
    for name, spec in STYLES.items():
        m, first, last = compose(**spec)
        mid = os.path.join(out, "midi", name + ".mid")
        m.write(mid)
        jobs.append((name, mid, out, first, last, "composed"))
    for g in MIDI_GLOBS:
        for mid in sorted(glob.glob(g)):
            name = "midi_" + os.path.splitext(os.path.basename(mid))[0]
            jobs.append((name, mid, out, 0, None, os.path.basename(os.path.dirname(mid)) + "/" + os.path.basename(mid)))
    if a.only:
        jobs = [j for j in jobs if j[0] in a.only]
    with multiprocessing.Pool(a.jobs) as pool:
        songs = [s for s in pool.map(build_one, jobs) if s]

    longs = []
    for g in LONG_GLOBS:
        for f in sorted(glob.glob(g)):
            name = os.path.basename(os.path.dirname(f)) + "_" + os.path.basename(f)
            dst = os.path.join(out, "long", name)
            if not os.path.lexists(dst):
                os.symlink(f, dst)
            longs.append(f"long/{name}")
    for arc in LONG_ARCHIVES:
        if not os.path.exists(arc):
            continue
        with zipfile.ZipFile(arc) as z:
            for info in z.infolist():
                if info.filename.endswith(".ogg"):
                    dst = os.path.join(out, "long", os.path.basename(info.filename))
                    if not os.path.exists(dst):
                        with z.open(info) as src, open(dst, "wb") as f:
                            shutil.copyfileobj(src, f)
                    longs.append("long/" + os.path.basename(info.filename))
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump({"truth": songs, "long": longs}, f, indent=1)
    print(f"{len(songs)} songs with beat truth, {len(longs)} long recordings in {out}")


if __name__ == "__main__":
    main()
