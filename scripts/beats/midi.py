"""Standard MIDI files: a reader for what beat truth needs (tempo map, time signatures,
notes) and a small writer for composed songs. No third-party modules."""

import struct

# General MIDI drum keys of the kicks and snares: the notes that carry a groove's beat.
KIT_BACKBONE = (35, 36, 38, 40)


def _varlen(data, i):
    v = 0
    while True:
        b = data[i]
        i += 1
        v = (v << 7) | (b & 0x7F)
        if not b & 0x80:
            return v, i


class Midi:
    def __init__(self):
        self.division = 480      # ticks per quarter note
        self.tempos = []         # (tick, microseconds per quarter)
        self.signatures = []     # (tick, numerator, denominator)
        self.notes = []          # (tick, channel, key, velocity, end tick)

    # ---- reading -------------------------------------------------------------------
    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            data = f.read()
        m = Midi()
        if data[:4] != b"MThd":
            raise ValueError(f"{path}: not a standard MIDI file")
        hlen, fmt, ntracks, division = struct.unpack(">IHHH", data[4:14])
        if division & 0x8000:
            raise ValueError(f"{path}: SMPTE time division is not supported")
        m.division = division
        i = 8 + hlen
        for _ in range(ntracks):
            if data[i:i + 4] != b"MTrk":
                raise ValueError(f"{path}: broken track header at byte {i}")
            tlen = struct.unpack(">I", data[i + 4:i + 8])[0]
            m._track(data[i + 8:i + 8 + tlen])
            i += 8 + tlen
        m.tempos.sort()
        m.signatures.sort()
        m.notes.sort()
        return m

    def _track(self, t):
        i, tick, status = 0, 0, 0
        open_notes = {}
        while i < len(t):
            delta, i = _varlen(t, i)
            tick += delta
            b = t[i]
            if b & 0x80:
                status = b
                i += 1
            if status == 0xFF:
                kind = t[i]
                ln, i = _varlen(t, i + 1)
                body = t[i:i + ln]
                i += ln
                if kind == 0x51 and ln == 3:
                    self.tempos.append((tick, (body[0] << 16) | (body[1] << 8) | body[2]))
                elif kind == 0x58 and ln >= 2:
                    self.signatures.append((tick, body[0], 1 << body[1]))
                elif kind == 0x2F:
                    break
                continue
            if status in (0xF0, 0xF7):
                ln, i = _varlen(t, i)
                i += ln
                continue
            kind, ch = status & 0xF0, status & 0x0F
            if kind in (0xC0, 0xD0):
                i += 1
                continue
            a, v = t[i], t[i + 1]
            i += 2
            if kind == 0x90 and v > 0:
                open_notes.setdefault((ch, a), []).append((tick, v))
            elif kind == 0x80 or (kind == 0x90 and v == 0):
                started = open_notes.get((ch, a))
                if started:
                    s, vel = started.pop(0)
                    self.notes.append((s, ch, a, vel, tick))
        for (ch, a), rest in open_notes.items():
            for s, vel in rest:
                self.notes.append((s, ch, a, vel, s + self.division))

    # ---- time ----------------------------------------------------------------------
    def seconds(self, tick):
        """Seconds of a tick through the tempo map (120 BPM until the first tempo)."""
        t, last_tick, us = 0.0, 0, 500000
        for tt, tus in self.tempos:
            if tt >= tick:
                break
            t += (tt - last_tick) * us / 1e6 / self.division
            last_tick, us = tt, tus
        return t + (tick - last_tick) * us / 1e6 / self.division

    def kit_on_dotted_eighths(self):
        """Whether the drum kit's kicks and snares are written on a dotted-eighth grid
        rather than on quarters: a song notated in sixteenths grouped in threes (12/16
        felt as four beats) whose file carries no time signature to say so."""
        q = self.division
        if q % 4:
            return False
        hits = [n[0] for n in self.notes if n[1] == 9 and n[2] in KIT_BACKBONE]
        if len(hits) < 16:
            return False

        def on(unit):
            return sum(1 for t in hits if t % unit == 0) / len(hits)

        return on(3 * q // 4) >= 0.6 and on(3 * q // 4) > 2 * on(q)

    def beat_ticks(self, end_tick):
        """Tick of every beat up to end_tick: the denominator note of each time signature,
        except compound metres (6/8, 9/8, 12/8), whose beat is three of them. A file
        without any time signature is taken as 4/4 unless its drum kit plays on dotted
        eighths (kit_on_dotted_eighths), which are then its beats."""
        sigs = self.signatures or [(0, 4, 4)]
        if sigs[0][0] > 0:
            sigs = [(0, 4, 4)] + sigs
        dotted = not self.signatures and self.kit_on_dotted_eighths()
        out = []
        for k, (tick, num, den) in enumerate(sigs):
            stop = sigs[k + 1][0] if k + 1 < len(sigs) else end_tick
            step = self.division * 4 // den
            if den == 8 and num in (6, 9, 12):
                step *= 3
            if dotted:
                step = self.division * 3 // 4
            t = tick
            while t < stop and t <= end_tick:
                out.append(t)
                t += step
        return out

    def bpm_range(self):
        if not self.tempos:
            return (120.0, 120.0)
        bpms = [60e6 / us for _, us in self.tempos]
        return (min(bpms), max(bpms))

    # ---- writing -------------------------------------------------------------------
    def write(self, path):
        """One track per channel used, plus a conductor track (format 1)."""
        def vl(v):
            out = [v & 0x7F]
            v >>= 7
            while v:
                out.append(0x80 | (v & 0x7F))
                v >>= 7
            return bytes(reversed(out))

        def track(events):
            events.sort(key=lambda e: (e[0], e[1]))
            body, last = b"", 0
            for tick, _, raw in events:
                body += vl(tick - last) + raw
                last = tick
            body += b"\x00\xff\x2f\x00"
            return b"MTrk" + struct.pack(">I", len(body)) + body

        conductor = []
        for tick, us in self.tempos:
            conductor.append((tick, 0, b"\xff\x51\x03" + us.to_bytes(3, "big")))
        for tick, num, den in self.signatures:
            conductor.append((tick, 0, bytes([0xFF, 0x58, 4, num, den.bit_length() - 1, 24, 8])))
        tracks = [track(conductor)]
        programs = getattr(self, "programs", {})
        for ch in sorted({n[1] for n in self.notes}):
            ev = []
            if ch in programs:
                ev.append((0, 0, bytes([0xC0 | ch, programs[ch]])))
            for s, c, key, vel, e in self.notes:
                if c != ch:
                    continue
                ev.append((s, 2, bytes([0x90 | ch, key, vel])))
                ev.append((e, 1, bytes([0x80 | ch, key, 0])))
            tracks.append(track(ev))
        with open(path, "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), self.division))
            for t in tracks:
                f.write(t)
