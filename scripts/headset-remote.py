#!/usr/bin/env python3
"""Presses a simulated headset's controller buttons from a timeline.

Speaks the remote-debugging protocol of Monado's "remote" driver (one fixed-size packet
per update over TCP, on 127.0.0.1 only): the head's pose and, per hand, a controller's
pose, buttons, trigger and trackpad. scripts/try-headset.sh starts it beside the player;
on its own:

    python3 scripts/headset-remote.py [--port 4242] [--seconds 14]

The timeline (seconds after connecting) is made for the home scene:
    0-2    the head turns slowly from side to side, the right controller points ahead
    2-3.5  a thumb on the right trackpad, going round; a firm press (the click) at 3
    4      the trigger, pulled and let go
    5      B (the Back button): the home scene asks for the quit dialog
    6.5    the trigger again: the dialog's "quit", the session ends
Every change is printed as it is sent.
"""
import argparse
import math
import socket
import struct
import sys
import time

HEADER = b"mndrmt3\x00"


def pose(q=(0.0, 0.0, 0.0, 1.0), p=(0.0, 0.0, 0.0)):
    return struct.pack("<4f3f", *q, *p)


def yaw_quat(deg):
    # About +Y in the runtime's right-handed frame: positive turns to the left.
    r = math.radians(deg) / 2
    return (0.0, math.sin(r), 0.0, math.cos(r))


def head(yaw):
    fov = (-0.8, 0.8, 0.7, -0.7)
    views = b""
    for x in (-0.032, 0.032):
        views += struct.pack("<4f", *fov) + pose(p=(x, 0, 0)) + struct.pack("<I", 0)
    return views + pose(yaw_quat(yaw), (0.0, 1.6, 0.0)) + struct.pack("<?3x", False)


def controller(p, q, trigger=0.0, trackpad=(0.0, 0.0), trackpad_force=0.0, touch=False, b=False):
    # pose, linear and angular velocity, hand curl, trigger, squeeze value and force,
    # thumbstick, trackpad force, trackpad, then the 16 bools (3 of them padding).
    body = pose(q, p) + struct.pack("<3f3f5f", *([0.0] * 11))
    body += struct.pack("<3f2ff2f", trigger, 0.0, 0.0, 0.0, 0.0, trackpad_force, *trackpad)
    bools = [False, True,  # hand tracking active, active
             False, False, False, False,  # system click/touch, A click/touch
             b, False,  # B click/touch
             trigger > 0.9, trigger > 0.0,  # trigger click/touch
             False, False,  # thumbstick click/touch
             touch, False, False, False]
    return body + struct.pack("<16?", *bools)


def state_at(t):
    yaw = 20 * math.sin(t * 1.3) if t < 2 else 0.0
    s = {"yaw": yaw, "trigger": 0.0, "touch": False, "pad": (0.0, 0.0), "force": 0.0, "b": False}
    if 2.0 <= t < 3.5:
        a = (t - 2.0) * 4
        s["touch"] = True
        s["pad"] = (0.6 * math.cos(a), 0.6 * math.sin(a))
        if 3.0 <= t < 3.3:
            s["force"] = 1.0
    if 4.0 <= t < 4.3 or 6.5 <= t < 6.8:
        s["trigger"] = 1.0
    if 5.0 <= t < 5.4:
        s["b"] = True
    return s


def describe(s):
    on = [k for k, v in (("touch", s["touch"]), ("click", s["force"] > 0.5), ("trigger", s["trigger"] > 0.5),
                         ("B", s["b"])) if v]
    return ", ".join(on) if on else "nothing pressed"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, default=4242)
    ap.add_argument("--seconds", type=float, default=14.0)
    ap.add_argument("--connect-timeout", type=float, default=20.0)
    args = ap.parse_args()

    deadline = time.monotonic() + args.connect_timeout
    while True:
        try:
            sock = socket.create_connection(("127.0.0.1", args.port), timeout=2)
            break
        except OSError:
            if time.monotonic() > deadline:
                print(f"headset-remote: nothing listens on 127.0.0.1:{args.port}", file=sys.stderr)
                return 1
            time.sleep(0.2)
    sock.settimeout(2)
    start = time.monotonic()
    last = None
    left_pose = ((0.0, 0.0, 0.0, 1.0), (-0.2, 1.3, -0.5))
    try:
        while (t := time.monotonic() - start) < args.seconds:
            s = state_at(t)
            text = describe(s)
            if text != last:
                print(f"headset-remote: {t:5.2f} s  {text}", flush=True)
                last = text
            packet = HEADER + head(s["yaw"])
            packet += controller(left_pose[1], left_pose[0])
            packet += controller((0.2, 1.3, -0.5), yaw_quat(-10), s["trigger"], s["pad"], s["force"], s["touch"], s["b"])
            assert len(packet) == 376
            sock.sendall(packet)
            time.sleep(1 / 60)
    except OSError as e:
        # The runtime went away (the session ended and the service was stopped).
        print(f"headset-remote: connection closed ({e})", file=sys.stderr)
    sock.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
