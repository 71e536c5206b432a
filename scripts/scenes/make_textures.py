#!/usr/bin/env python3
"""Writes the small sprite textures the scenes use (content/textures/).

glow.png: a white dot with a soft alpha falloff; sprites and particles tint it, so one
texture serves every colour. cell.png: a rounded square for equalizer cells. Sizes are
chosen for the arc waveform, which scales a cell to half its column pitch: at 100 texels
per unit a 160-texel cell fills 80% of its slot and a 200-texel glow just touches its
neighbours. ring.png: the beat game's rings (1.28 units across at scale 1). Run from
anywhere; the output is committed."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "content", "textures")


def png(path, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def glow(x, y, size=128):
    # A bright core with a gaussian halo: reads as a lit cell close up and as a spark far away.
    c = (size - 1) / 2.0
    r = math.hypot(x - c, y - c) / c
    a = 0.0 if r >= 1 else max(0.0, min(1.0, 0.85 * math.exp(-r * r * 5.0) + 0.6 * (1 - r) ** 6))
    return bytes((255, 255, 255, int(round(a * 255))))


def rounded_cell(x, y, size=64):
    # A rounded square with a soft rim: the equalizer's cells.
    c = (size - 1) / 2.0
    dx = max(abs(x - c) - c * 0.55, 0) / (c * 0.45)
    dy = max(abs(y - c) - c * 0.55, 0) / (c * 0.45)
    d = math.hypot(dx, dy)
    a = 0.0 if d >= 1 else (1 - d) ** 0.7
    return bytes((255, 255, 255, int(round(a * 255))))


def ring(x, y, size=128):
    # A soft-edged annulus: the beat game's target rings.
    c = (size - 1) / 2.0
    r = math.hypot(x - c, y - c) / c
    a = max(0.0, 1 - abs(r - 0.8) / 0.12) ** 1.5 + 0.25 * max(0.0, 1 - abs(r - 0.8) / 0.3) ** 2
    return bytes((255, 255, 255, int(round(min(1.0, a) * 255))))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "glow.png"), 200, 200, lambda x, y: glow(x, y, 200))
    png(os.path.join(OUT, "cell.png"), 160, 160, lambda x, y: rounded_cell(x, y, 160))
    png(os.path.join(OUT, "ring.png"), 128, 128, ring)
