#!/usr/bin/env python3
"""Beat tracking on real music: scores beatscape-analyze on the development set that
scripts/beats-dataset.sh builds, and compares speed, memory and agreement with other
beat trackers installed as command-line tools (aubiotrack, bpm) when asked to.

  bench/beats_real.py --dataset DIR [--analyze BIN] [--cpu N] [--peers] [--long N]

Truth songs: F-measure (+-70 ms, first 5 s skipped), phase flips, tempo per song;
the mean, the lowest F and the flips on songs of steady tempo. Long recordings: CPU
seconds and peak memory per track on one core (taskset), and with --peers the peers'
figures and their agreement with ours (F of our beats against theirs).
Not part of the test suite: it needs the data set and takes minutes.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BIN = os.path.join(HERE, "..", "build", "default", "bin", "beatscape-analyze")


def timed(cmd, cpu):
    """CPU seconds and peak resident MB of one run (through GNU time's report)."""
    full = ["/usr/bin/time", "-f", "%U %S %M"] + (["taskset", "-c", str(cpu)] if cpu is not None else []) + cmd
    p = subprocess.run(full, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed: {p.stderr.decode(errors='replace')[-500:]}")
    last = p.stderr.decode().strip().splitlines()[-1].split()
    return float(last[0]) + float(last[1]), float(last[2]) / 1024.0, p.stdout.decode()


def score(bin_, pairs, window=None):
    cmd = [bin_, "--score"] + [x for p in pairs for x in p]
    if window:
        cmd += ["--window", str(window)]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout.decode()
    rows = {}
    for line in out.splitlines()[1:]:
        f = line.split()
        if len(f) == 7 and f[0] != "mean":
            rows[f[0]] = {"f": float(f[1]), "flips": int(f[6])}
    return rows


def bpm_of(beats):
    ibis = sorted(b - a for a, b in zip(beats, beats[1:]) if b > a)
    return 60.0 / ibis[len(ibis) // 2] if ibis else 0.0


def recording_beats(path):
    with open(path) as f:
        text = f.read()
    # The recording's beats come first; its frames (most of the file) are not needed.
    head = text[: text.find('"SubBase"')] if '"SubBase"' in text else text
    return [float(x) for x in re.findall(r'"formattedTime":"([-0-9.]+)"', head)]


def aubio_beats(song, cpu, cache_dir):
    """aubiotrack's beats, CPU seconds and peak MB; kept in cache_dir (the peer does not
    change between runs of this bench)."""
    cache = os.path.join(cache_dir, os.path.basename(song) + ".aubio.json")
    if os.path.exists(cache):
        with open(cache) as f:
            c = json.load(f)
        return c["beats"], c["cpu_s"], c["peak_mb"]
    secs, mb, out = timed(["aubiotrack", "-i", song], cpu)
    beats = [float(x) for x in out.split()]
    os.makedirs(cache_dir, exist_ok=True)
    with open(cache, "w") as f:
        json.dump({"beats": beats, "cpu_s": secs, "peak_mb": mb}, f)
    return beats, secs, mb


def write_list(path, beats):
    with open(path, "w") as f:
        json.dump({"beats": beats}, f)


def duration(path):
    """Seconds of a recording (sox reads Ogg; Opus needs opusinfo)."""
    if path.endswith(".opus"):
        out = subprocess.run(["opusinfo", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
        m = re.search(r"Playback length:\s*(\d+)m:([0-9.]+)s", out)
        return int(m.group(1)) * 60 + float(m.group(2)) if m else None
    out = subprocess.run(["soxi", "-D", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    try:
        return float(out)
    except ValueError:
        return None


def raw_mono_44k(path):
    """A shell pipeline that writes the recording as raw 44.1 kHz mono floats."""
    if path.endswith(".opus"):
        return f"opusdec --quiet --rate 44100 --force-wav '{path}' - 2>/dev/null | sox -q -V1 -t wav - -t raw -r 44100 -e float -c 1 - 2>/dev/null"
    return f"sox -q '{path}' -t raw -r 44100 -e float -c 1 -"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--dataset", required=True)
    ap.add_argument("--analyze", default=DEFAULT_BIN)
    ap.add_argument("--cpu", type=int, default=2, help="core to pin every run to")
    ap.add_argument("--peers", action="store_true", help="also run aubiotrack and bpm")
    ap.add_argument("--long", type=int, default=4, help="long recordings to time (longest first)")
    ap.add_argument("--only", nargs="*", help="truth songs by name")
    ap.add_argument("--json", help="write the figures here too")
    a = ap.parse_args()
    with open(os.path.join(a.dataset, "manifest.json")) as f:
        man = json.load(f)
    tmp = tempfile.mkdtemp(prefix="bs_beats_real_")
    peers_dir = os.path.join(a.dataset, "peers")
    results = {"truth": [], "long": []}

    songs = [s for s in man["truth"] if not a.only or s["name"] in a.only]
    pairs, peer_pairs, cpu_ours, cpu_peer, audio_s = [], [], 0.0, 0.0, 0.0
    for s in songs:
        audio = os.path.join(a.dataset, s["audio"])
        truth = os.path.join(a.dataset, s["truth"])
        rec = os.path.join(tmp, s["name"] + ".json")
        secs, mb, _ = timed([a.analyze, "-q", "-j", "1", "-o", rec, audio], a.cpu)
        cpu_ours += secs
        audio_s += s["seconds"]
        s["ours_bpm"] = bpm_of(recording_beats(rec))
        pairs.append((rec, truth))
        if a.peers:
            beats, psecs, _ = aubio_beats(audio, a.cpu, peers_dir)
            cpu_peer += psecs
            lst = os.path.join(tmp, s["name"] + ".aubio.json")
            write_list(lst, beats)
            peer_pairs.append((lst, truth))
    ours = score(a.analyze, pairs)
    peer = score(a.analyze, peer_pairs) if a.peers else {}
    print(f"{'song':34} {'true':>6} {'ours':>6} {'F':>6} {'flips':>5} {'steady':>6}" + ("  aubio F" if a.peers else ""))
    fs, steady_flips, all_flips = [], 0, 0
    for s in songs:
        r = ours[s["name"]]
        fs.append(r["f"])
        all_flips += r["flips"]
        if s["steady"]:
            steady_flips += r["flips"]
        line = f"{s['name']:34} {s['bpm']:6.1f} {s['ours_bpm']:6.1f} {r['f']:6.3f} {r['flips']:5d} {'yes' if s['steady'] else 'no':>6}"
        if a.peers:
            line += f"  {peer[s['name'] + '.aubio']['f']:7.3f}"
        print(line)
        results["truth"].append({**s, **r})
    print(f"mean F {sum(fs) / len(fs):.3f}, lowest {min(fs):.3f}, {len(fs)} songs; phase flips: "
          f"{steady_flips} on steady songs, {all_flips} in all")
    if a.peers:
        pf = [peer[s["name"] + ".aubio"]["f"] for s in songs]
        print(f"aubiotrack: mean F {sum(pf) / len(pf):.3f}, lowest {min(pf):.3f}")
    print(f"truth songs: {audio_s:.0f} s of audio in {cpu_ours:.1f} CPU s ({audio_s / max(cpu_ours, 1e-9):.0f}x real time)"
          + (f"; aubiotrack {cpu_peer:.1f} CPU s (ours {cpu_peer / max(cpu_ours, 1e-9):.2f}x its speed)" if a.peers else ""))

    # Long recordings: speed and memory, longest first.
    longs = []
    for rel in man["long"]:
        p = os.path.join(a.dataset, rel)
        d = duration(p)
        if d:
            longs.append((d, rel))
    longs.sort(reverse=True)
    if a.long > 0 and longs:
        print(f"\n{'recording':44} {'min':>5} {'CPU s':>6} {'MB':>6} {'BPM':>6}" +
              (f" {'aubio s':>7} {'MB':>6} {'speed':>6} {'agree F':>7} {'bpm':>6}" if a.peers else ""))
    for dur, rel in longs[: a.long]:
        p = os.path.join(a.dataset, rel)
        rec = os.path.join(tmp, "long.json")
        secs, mb, _ = timed([a.analyze, "-q", "-j", "1", "-o", rec, p], a.cpu)
        beats = recording_beats(rec)
        row = {"recording": rel, "minutes": dur / 60, "cpu_s": secs, "peak_mb": mb, "bpm": bpm_of(beats)}
        line = f"{os.path.basename(rel)[:44]:44} {dur / 60:5.1f} {secs:6.1f} {mb:6.1f} {row['bpm']:6.1f}"
        if a.peers:
            ab, asecs, amb = aubio_beats(p, a.cpu, peers_dir)
            write_list(os.path.join(tmp, "long.aubio.json"), ab)
            agree = score(a.analyze, [(rec, os.path.join(tmp, "long.aubio.json"))])["long"]["f"]
            raw = subprocess.run(raw_mono_44k(p) + " | bpm", shell=True,
                                 stdout=subprocess.PIPE).stdout.decode().strip()
            row.update(aubio_cpu_s=asecs, aubio_mb=amb, agree_f=agree, bpm_tools=float(raw or 0))
            line += f" {asecs:7.1f} {amb:6.1f} {asecs / max(secs, 1e-9):5.2f}x {agree:7.3f} {row['bpm_tools']:6.1f}"
        print(line)
        results["long"].append(row)
    if a.json:
        with open(a.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
