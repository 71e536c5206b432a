#!/usr/bin/env python3
"""Mean luminance of each experience scene over a stretch of play.

Renders every scene headless with --frames-out (small frames, every K-th frame), decodes
the PNGs and prints the mean Rec. 709 luma of the 8-bit pixels per scene, 0-255, with
its darkest and brightest frame.

    python3 scripts/scene_luminance.py [--player build/default/beatscape] [--seconds 60]
                                      [--every 120] [--size 320x180] [--scenes 1,2,3,4]
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png_rgba(path):
    """Decodes an 8-bit RGB or RGBA, non-interlaced PNG (what the player writes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, w = 8, [], None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB(A) non-interlaced PNGs are read")
            bpp = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride = w * bpp
    out = bytearray(h * stride)
    prev = bytearray(stride)
    for y in range(h):
        ft = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if ft == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif ft == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif ft == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif ft == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return w, h, bpp, out


def mean_luma(path):
    w, h, bpp, px = png_rgba(path)
    r, g, b = sum(px[0::bpp]), sum(px[1::bpp]), sum(px[2::bpp])
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / (w * h)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--player", default="build/default/beatscape")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--every", type=int, default=120)
    ap.add_argument("--size", default="320x180")
    ap.add_argument("--scenes", default="1,2,3,4")
    ap.add_argument("--seed", default="5")
    ap.add_argument("--keep", help="keep the frames in this folder")
    a = ap.parse_args()
    worst = 255.0
    for n in a.scenes.split(","):
        out = os.path.join(a.keep, n) if a.keep else tempfile.mkdtemp(prefix=f"lum{n}_")
        cmd = [a.player, "--headless", "--scene", n, "--seed", a.seed, "--seconds", str(a.seconds),
               "--frames-out", out, "--every", str(a.every), "--size", a.size]
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit(f"scene {n}: the player failed ({r.returncode}): {r.stderr.strip()[-400:]}")
        frames = sorted(f for f in os.listdir(out) if f.endswith(".png"))
        if not frames:
            sys.exit(f"scene {n}: no frames written into {out}")
        lum = [mean_luma(os.path.join(out, f)) for f in frames]
        mean = sum(lum) / len(lum)
        worst = min(worst, mean)
        print(f"scene {n}: mean luminance {mean:.1f}/255 over {len(lum)} frames "
              f"(darkest {min(lum):.1f}, brightest {max(lum):.1f})")
    print(f"lowest scene mean: {worst:.1f}/255")


if __name__ == "__main__":
    main()
