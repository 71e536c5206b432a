#!/usr/bin/env python3
"""Does each experience scene follow the loudness of the music, not only its spectrum?

Writes a song whose first half is a loud passage and whose second half is the same
passage 30 dB quieter, plays it in each experience scene headless with the offscreen
renderer, and prints per scene the mean frame-to-frame change and the mean brightness of
the rendered frames in both halves, and the quiet/loud ratios. A scene that reacts to
loudness shows clearly less change (and light) in the quiet half.

    python3 scripts/loudness.py                  # scenes 1-4, build/default/beatscape
    python3 scripts/loudness.py --scenes 1 4 --player build/release/beatscape
    python3 scripts/loudness.py --check          # exit 1 unless every scene meets the goals

Goals (--check): quiet change <= 75 % of loud, quiet brightness <= 92 % of loud.
Needs a C compiler and stb_image.h (the stb package) for reading the frames.
"""
import argparse
import array
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
QUIET_GAIN = 10 ** (-30 / 20)  # -30 dB
CHANGE_GOAL, BRIGHT_GOAL = 0.75, 0.92


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"loudness: {' '.join(cmd)} failed ({r.returncode}):\n{r.stderr[-2000:]}")
    return r.stdout


def build_framestats(tmp):
    exe = os.path.join(tmp, "framestats")
    inc = next((d for d in ("/usr/include/stb", "/usr/local/include/stb") if os.path.exists(d + "/stb_image.h")), None)
    if not inc:
        sys.exit("loudness: stb_image.h not found (install the stb package: scripts/packages.txt)")
    run(["cc", "-O2", "-I", inc, "-o", exe, os.path.join(HERE, "loudness", "framestats.c"), "-lm"])
    return exe


def read_wav(path):
    """(fmt chunk bytes, data bytes) of a RIFF WAV file."""
    with open(path, "rb") as f:
        b = f.read()
    if b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        sys.exit(f"loudness: {path} is not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], int.from_bytes(b[pos + 4:pos + 8], "little")
        body = b[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        sys.exit(f"loudness: {path} has no fmt or data chunk")
    return fmt, data


def write_wav(path, fmt, data):
    chunks = b"fmt " + len(fmt).to_bytes(4, "little") + fmt + b"data" + len(data).to_bytes(4, "little") + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + (4 + len(chunks)).to_bytes(4, "little") + b"WAVE" + chunks)


def write_song(synth, tmp, seconds, style, bpm):
    """A loud passage followed by the same passage at -30 dB, as one WAV in its own folder."""
    src = os.path.join(tmp, "passage.wav")
    run([synth, "-o", src, "--style", style, "--bpm", str(bpm), "--seconds", str(seconds), "--seed", "3"])
    fmt, data = read_wav(src)
    tag, bits = int.from_bytes(fmt[0:2], "little"), int.from_bytes(fmt[14:16], "little")
    if (tag, bits) == (3, 32):
        loud = array.array("f", data)
        quiet = array.array("f", (v * QUIET_GAIN for v in loud))
    elif (tag, bits) == (1, 16):
        loud = array.array("h", data)
        quiet = array.array("h", (int(round(v * QUIET_GAIN)) for v in loud))
    else:
        sys.exit(f"loudness: unexpected sample format {tag}/{bits} bits from the synth")
    songs = os.path.join(tmp, "songs")
    os.makedirs(songs)
    write_wav(os.path.join(songs, "loud_then_quiet.wav"), fmt, loud.tobytes() + quiet.tobytes())
    return songs


def measure(player, framestats, songs, scene, tmp, passage, fps, settle):
    out = os.path.join(tmp, f"frames{scene}")
    run([player, "--headless", "--scene", str(scene), "--songs", songs, "--seed", "5", "--fps", str(fps),
         "--seconds", str(2 * passage), "--frames-out", out, "--every", "1"])
    files = sorted(f for f in os.listdir(out) if f.endswith(".png"))
    # Frame k shows scene time k / fps. Each half is measured after `settle` seconds, so
    # smoothing carried over from the loud half does not count as quiet.
    def window(t0, t1):
        return [os.path.join(out, f) for f in files if t0 * fps <= int(f.split("_")[1].split(".")[0]) < t1 * fps]
    result = []
    for t0, t1 in ((settle, passage), (passage + settle, 2 * passage)):
        rows = [tuple(map(float, l.split())) for l in run([framestats] + window(t0, t1)).splitlines()]
        rows = rows[1:]  # the first frame of a window has no predecessor in it
        result.append((sum(r[1] for r in rows) / len(rows), sum(r[0] for r in rows) / len(rows)))
    shutil.rmtree(out)
    return result  # [(change, brightness) loud, (change, brightness) quiet]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--player", default=os.path.join(ROOT, "build/default/beatscape"))
    ap.add_argument("--synth", default=None, help="beatscape-synth (default: next to the player, in bin/)")
    ap.add_argument("--scenes", type=int, nargs="+", default=[1, 2, 3, 4])
    ap.add_argument("--passage", type=float, default=8.0, help="seconds of each half")
    ap.add_argument("--settle", type=float, default=2.0, help="seconds skipped at the start of each half")
    ap.add_argument("--fps", type=float, default=30.0)
    ap.add_argument("--style", default="house")
    ap.add_argument("--bpm", type=float, default=124)
    ap.add_argument("--check", action="store_true", help="exit 1 unless every scene meets the goals")
    a = ap.parse_args()
    synth = a.synth or os.path.join(os.path.dirname(a.player), "bin", "beatscape-synth")
    for exe in (a.player, synth):
        if not os.access(exe, os.X_OK):
            sys.exit(f"loudness: {exe} is not an executable (build first, or pass --player/--synth)")
    tmp = tempfile.mkdtemp(prefix="loudness.")
    try:
        fs = build_framestats(tmp)
        songs = write_song(synth, tmp, a.passage, a.style, a.bpm)
        print(f"{'scene':>5} {'change loud':>11} {'quiet':>7} {'ratio':>6}   {'bright loud':>11} {'quiet':>7} {'ratio':>6}")
        ok = True
        for n in a.scenes:
            (cl, bl), (cq, bq) = measure(a.player, fs, songs, n, tmp, a.passage, a.fps, a.settle)
            rc, rb = (cq / cl if cl else 0), (bq / bl if bl else 0)
            meets = rc <= CHANGE_GOAL and rb <= BRIGHT_GOAL
            ok &= meets
            print(f"{n:>5} {cl:>11.3f} {cq:>7.3f} {rc:>6.0%}   {bl:>11.2f} {bq:>7.2f} {rb:>6.0%}  {'ok' if meets else 'MISSES'}")
        print(f"goals: quiet change <= {CHANGE_GOAL:.0%} of loud, quiet brightness <= {BRIGHT_GOAL:.0%} of loud")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0 if ok or not a.check else 1


if __name__ == "__main__":
    sys.exit(main())
