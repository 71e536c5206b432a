#!/usr/bin/env python3
"""Writes the four experience scenes (content/scenes/scene1.json .. scene4.json).

The flow objects other parts of the product rely on (the main camera with its fader,
the frame-rate keeper, the song shuffler with its songs, the alien cues, the flippable
sprite panel) are read from the current files and kept as they are; everything else is
rebuilt here. Edit this file, run it, then look at the scenes with
`beatscape --headless --scene N --seconds S --frames-out DIR --every K`.

Levels to tune sensitivities against (band means of the content songs, p50 / p90):
SubBase and Bass 0.03 / 0.09, LowMidrange 0.02 / 0.05, Midrange 0.008 / 0.016,
UpperMidrange 0.005 / 0.009, High 0.003 / 0.007, RMS 0.08 / 0.19. Band spectra
(GetFrequencyData) come normalised to their peak, so their sensitivity is about 1.
"""
import colorsys
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.join(HERE, "..", "..", "content", "scenes")

# Level gain per band, so that a loud passage reaches about 1.
BAND_GAIN = {
    "SubBase": 10, "Bass": 11, "LowMidrange": 18, "Midrange": 55,
    "UpperMidrange": 90, "High": 130, "VeryHigh": 300, "Decibal": 4.5,
}
KEPT = {"Main Camera", "Frame Rate", "Song Shuffle", "Alien Cues", "Aliens A", "Aliens B", "Sprite Panel",
        "Loading Screen", "Chooser"}


def r3(v):
    return [round(x, 4) for x in v]


def obj(name, position=(0, 0, 0), rotation=(0, 0, 0), scale=(1, 1, 1), components=(), children=(), active=True):
    o = {"name": name, "position": r3(position), "rotation": r3(rotation),
         "scale": r3(scale) if isinstance(scale, (list, tuple)) else scale,
         "components": list(components)}
    if not active:
        o["active"] = False
    if children:
        o["children"] = list(children)
    return o


def mesh(primitive, shader="Lit", color=(1, 1, 1), emission=None, **extra):
    m = {"shader": shader, "color": r3(color)}
    if emission is not None:
        m["emission"] = r3(emission)
    m.update(extra)
    return {"component": "MeshRenderer", "primitive": primitive, "sharedMaterial": m}


def hsv(h, s, v, a=None):
    c = list(colorsys.hsv_to_rgb(h % 1.0, s, v))
    return r3(c + ([a] if a is not None else []))


def scaled(c, k):
    return r3([x * k for x in c[:3]])


def color_change(band, low, high, lerp=8, gain=1.0):
    return {"component": "ColorChange", "frequencyRange": band, "sensitivity": round(BAND_GAIN[band] * gain, 3),
            "lowColor": r3(low), "highColor": r3(high), "lerpSpeed": lerp}


def point_light(color, intensity, rng):
    return {"component": "Light", "type": "Point", "color": r3(color), "intensity": intensity, "range": rng}


def particles(rate, lifetime, speed, size, color, fade_to=None, cone=180, gravity=0, shape=0, end_size=1,
              burst=0, max_particles=400, play=True, texture="textures/glow.png"):
    grad = {"colorKeys": [{"color": [1, 1, 1], "time": 0}, {"color": r3(fade_to or [1, 1, 1]), "time": 1}],
            "alphaKeys": [{"alpha": 0, "time": 0}, {"alpha": 1, "time": 0.15}, {"alpha": 0, "time": 1}]}
    return {"component": "ParticleEmitter", "rate": rate, "lifetime": lifetime, "speed": speed, "size": size,
            "endSize": end_size, "startColor": r3(color), "colorOverLifetime": grad, "coneAngle": cone,
            "gravity": gravity, "shapeRadius": shape, "burstCount": burst, "maxParticles": max_particles,
            "playOnAwake": play, "looping": True,
            "sharedMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1], "texture": texture}}


def pulse_animator(lo, hi, period=1.0):
    # One breath of scale; the object's ObjectScale sets how fast it plays.
    return {"component": "Animator", "speed": 1, "clips": [{
        "name": "Pulse", "loop": True, "animateScale": True,
        "keys": [{"time": 0, "scale": r3(lo)}, {"time": period / 2, "scale": r3(hi)},
                 {"time": period, "scale": r3(lo)}]}]}


def analysis(global_sensitivity=1.0):
    # The sampler ticks the beat listeners only while it plays; the shuffler starts the
    # song itself, so Play() here just starts the clock.
    return obj("Analysis", components=[{"component": "AudioSampler", "audioSources": ["Song Shuffle"],
                                        "playOnAwake": True, "globalSensitivity": global_sensitivity}])


def beat_listener(name, band, on_beat, level_target=None, level_max=4, limiter=0.18):
    c = {"component": "AudioEventListener", "frequencyRange": band, "beatLimiter": limiter, "OnBeat": on_beat}
    if level_target:
        c["onFrequencyChanged"] = {"minValue": 0, "maxValue": level_max, "onChange": [
            {"target": level_target, "component": "ParticleFrequencyEmitter", "method": "Emit", "arg": "dynamic"}]}
    return obj(name, components=[c])


def emit(target, n):
    return {"target": target, "component": "ParticleEmitter", "method": "emit", "arg": n}


def arc(name, position, rotation, band, columns, rows, radius, height, angle, bottom, top, sprite, abs_=True,
        sensitivity=1.0, lerp=14, extra=()):
    return obj(name, position, rotation, components=[{
        "component": "ArcWaveform", "frequencyRange": band, "sensitivity": sensitivity, "sprite": sprite,
        "angle": angle, "radius": radius, "height": height, "numColumns": columns, "numRows": rows,
        "bottomColor": r3(bottom), "topColor": r3(top), "lerpSpeed": lerp, "abs": abs_}] + list(extra))


def orbit_line(name, radius, start, end, width=0.04, points=72):
    # A closed circle in its parent's frame (the line turns with its parent).
    pts = [r3((radius * math.sin(2 * math.pi * k / points), 0, radius * math.cos(2 * math.pi * k / points)))
           for k in range(points)]
    return obj(name, components=[{"component": "LineRenderer", "positions": pts, "startWidth": width,
                                  "endWidth": width, "startColor": r3(start), "endColor": r3(end), "loop": True,
                                  "useWorldSpace": False,
                                  "sharedMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}])


def floor(color, emission=(0, 0, 0), size=120):
    return obj("Floor", scale=(size, 1, size), components=[mesh("Plane", "Lit", color, emission)])


def load_kept(file):
    with open(os.path.join(SCENES, file)) as f:
        d = json.load(f)
    return d, {o["name"]: o for o in d["objects"] if o["name"] in KEPT}


def set_sky(camera, top, horizon, bottom):
    for c in camera["components"]:
        if c["component"] == "Camera":
            c.update({"clearFlags": "Sky", "skyTop": r3(top), "skyHorizon": r3(horizon), "skyBottom": r3(bottom),
                      "farClipPlane": 200})


def dumps(v, indent=0):
    # Short values stay on one line, so a scene file reads object by object.
    flat = json.dumps(v)
    if len(flat) + indent <= 110 or not isinstance(v, (dict, list)):
        return flat
    pad, inner = " " * indent, " " * (indent + 2)
    if isinstance(v, list):
        return "[\n" + ",\n".join(inner + dumps(x, indent + 2) for x in v) + "\n" + pad + "]"
    return "{\n" + ",\n".join(inner + json.dumps(k) + ": " + dumps(x, indent + 2) for k, x in v.items()) + "\n" + pad + "}"


def write(file, scene):
    scene = {"//": "Written by scripts/scenes/make_scenes.py: edit that script and run it.", **scene}
    with open(os.path.join(SCENES, file), "w") as f:
        f.write(dumps(scene) + "\n")


# ---- 1: Pulse Ring -------------------------------------------------------------------------
# A ring of cubes stands upright in front of the viewer, each cube tinted by its band and
# pushed outwards by the mid spectrum; a core in the middle breathes with the loudness and
# bursts sparks on bass beats; a half-circle of glowing cells shows the spectrum behind.

def scene1():
    d, kept = load_kept("scene1.json")
    set_sky(kept["Main Camera"], (0.01, 0.0, 0.04), (0.12, 0.02, 0.16), (0.0, 0.0, 0.01))
    centre = (0, 3.4, 11)
    n, radius = 24, 3.0
    bands = ["SubBase", "Bass", "LowMidrange", "Midrange", "UpperMidrange", "High"]
    cubes = []
    for i in range(n):
        th = 2 * math.pi * i / n
        band = bands[(i * len(bands)) // n]
        hue = 0.83 + 0.55 * i / n  # magenta through red and orange to cyan
        low, high = hsv(hue, 0.9, 0.18), hsv(hue, 0.55, 1.0)
        cubes.append(obj(f"Cube {i}", (radius * math.cos(th), radius * math.sin(th), 0),
                         (0, 0, math.degrees(th) - 90), (0.42, 0.42, 0.42),
                         [mesh("Cube", "Lit", low, scaled(hsv(hue, 1, 1), 0.4)),
                          color_change(band, low, high, lerp=12),
                          {"component": "Rotate", "speed": 40 + 7 * (i % 5)}]))
    ring = obj("Ring", centre, components=[{
        "component": "ObjectPositionWaveform", "frequencyRange": "Midrange", "sensitivity": 1.0,
        "objects": [f"Ring/Cube {i}" for i in range(n)], "positionAxis": [0, 1, 0], "maxHeight": 1.1,
        "lerpSpeed": 10}], children=cubes)

    core = obj("Core", centre, scale=(1.3, 1.3, 1.3), components=[
        mesh("Sphere", "Lit", (0.6, 0.1, 0.3), (0.35, 0.04, 0.2)),
        color_change("Bass", (0.35, 0.05, 0.25), (1.0, 0.55, 0.75), lerp=10),
        point_light((1, 0.3, 0.6), 2.5, 9),
        pulse_animator((1.1, 1.1, 1.1), (1.6, 1.6, 1.6), 0.8),
        {"component": "ObjectScale", "frequencyRange": "Decibal", "sensitivity": 9, "objects": ["Core"]}],
        children=[obj("Halo", scale=(1.25, 1.25, 1.25), components=[
            mesh("Sphere", "Unlit/Transparent", (1, 0.4, 0.8, 0.12))])])

    burst = obj("Burst", centre, components=[
        particles(0, 1.6, 5.5, 0.28, (1, 0.55, 0.85), fade_to=(0.4, 0.3, 1), play=True, max_particles=600,
                  end_size=0.2),
        {"component": "ParticleFrequencyEmitter"}])
    sparks = obj("Sparks", centre, components=[
        particles(0, 2.5, 1.6, 0.12, (0.5, 0.9, 1), fade_to=(1, 0.4, 1), shape=3.0, max_particles=500),
        {"component": "ParticleFrequencyEmitter"}])
    dust = obj("Dust", (0, 3, 8), components=[
        particles(14, 9, 0.25, 0.09, (0.6, 0.5, 1.0), shape=12, max_particles=200)])

    backdrop = arc("Spectrum Arc", (0, 0.1, 0), (0, 0, 0), "LowMidrange", 32, 12, 19, 5.0, 130,
                   (0.1, 0.9, 1.0, 0.9), (1.0, 0.2, 0.8, 0.9), "textures/glow.png")
    beats = beat_listener("Beats", "Bass", [emit("Burst", 70)], level_target="Sparks", level_max=5)
    fill = obj("Fill Light", (0, 6, 2), (60, 0, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.55, 0.5, 0.8], "intensity": 0.45}])
    rim = obj("Rim Light", (0, 1, 14), components=[point_light((0.3, 0.6, 1), 3, 12),
                                                    color_change("High", (0.1, 0.2, 0.6), (0.5, 0.9, 1), lerp=6)])
    circles = obj("Floor Circles", (0, 0.02, 11), children=[
        orbit_line(f"Circle {k}", 2.5 + 3.2 * k, hsv(0.85 - 0.06 * k, 0.8, 0.5, 0.5), hsv(0.55, 0.8, 0.5, 0.5),
                   width=0.06) for k in range(6)])
    objects = [kept["Main Camera"], fill, kept["Frame Rate"], kept["Song Shuffle"], analysis(), beats,
               floor((0.05, 0.04, 0.08)), circles, ring, core, burst, sparks, dust, backdrop, rim]
    write("scene1.json", {"name": "Pulse Ring", "objects": objects, "templates": []})


# ---- 2: Alien Field -----------------------------------------------------------------------
# Two rings of aliens on a dark meadow: the inner ones rise and turn with the bass, the
# outer ones (shown and hidden by the music's cues) float with the low mids; coloured
# lights wash over them, spores drift up and burst out on the beats, a mothership hovers,
# and the waveform runs along the horizon.

def scene2():
    d, kept = load_kept("scene2.json")
    set_sky(kept["Main Camera"], (0.0, 0.005, 0.02), (0.03, 0.22, 0.2), (0.0, 0.02, 0.02))
    a, b = kept["Aliens A"], kept["Aliens B"]
    for i, c in enumerate(a["children"]):
        hue = 0.28 + 0.04 * i
        low, high = hsv(hue, 0.9, 0.25), hsv(hue, 0.6, 1.0)
        c["components"] = [mesh("Capsule", "Lit", low, scaled(hsv(hue, 1, 1), 0.4)),
                           color_change("Bass", low, high, lerp=10)]
        c["children"] = [obj("Eye", (0, 0.55, -0.42), scale=(0.35, 0.2, 0.2), components=[
            mesh("Sphere", "Unlit", (1, 1, 0.7)),
            color_change("High", (0.6, 0.9, 0.3), (1, 1, 0.9), lerp=12)])]
    for i, c in enumerate(b["children"]):
        hue = 0.55 + 0.035 * i
        low, high = hsv(hue, 0.7, 0.4), hsv(hue, 0.35, 1.0)
        c["scale"] = [0.5, 0.5, 0.5]
        c["components"] = [mesh("Sphere", "Lit", low, scaled(hsv(hue, 0.7, 1), 0.6)),
                           color_change("LowMidrange", low, high, lerp=10)]
    a_paths = [f"Aliens A/{c['name']}" for c in a["children"]]
    b_paths = [f"Aliens B/{c['name']}" for c in b["children"]]
    motion = obj("Alien Motion", (0, 0, 9), components=[
        {"component": "ObjectPositionWaveform", "frequencyRange": "Bass", "sensitivity": 1.0, "objects": a_paths,
         "positionAxis": [0, 1, 0], "maxHeight": 1.6, "lerpSpeed": 8},
        {"component": "ObjectRotationWaveform", "frequencyRange": "Bass", "sensitivity": BAND_GAIN["Bass"],
         "objects": a_paths, "rotationAxis": [0, 1, 0], "minAngle": 0, "maxAngle": 2.4, "lerpSpeed": 6},
        {"component": "ObjectPositionWaveform", "frequencyRange": "LowMidrange", "sensitivity": 1.0,
         "objects": b_paths, "positionAxis": [0, 1, 0], "maxHeight": 2.6, "lerpSpeed": 4},
        {"component": "ObjectRotationWaveform", "frequencyRange": "Midrange", "sensitivity": BAND_GAIN["Midrange"],
         "objects": b_paths, "minAngle": 0, "maxAngle": 3.0, "lerpSpeed": 4, "randomAxis": True}])
    ship = obj("Mothership", (0, 6.2, 13), scale=(4.5, 0.25, 4.5), components=[
        mesh("Cylinder", "Lit", (0.15, 0.2, 0.25), (0.02, 0.08, 0.08)),
        {"component": "Rotate", "speed": 20}],
        children=[obj(f"Light {i}", (0.45 * math.cos(2 * math.pi * i / 10), -1.5, 0.45 * math.sin(2 * math.pi * i / 10)),
                      scale=(0.06, 1.0, 0.06), components=[
                          mesh("Sphere", "Unlit", hsv(0.45 + 0.05 * i, 0.7, 1)),
                          color_change(["Bass", "Midrange", "High"][i % 3], hsv(0.45 + 0.05 * i, 0.9, 0.25),
                                       hsv(0.45 + 0.05 * i, 0.3, 1), lerp=14)]) for i in range(10)]
        + [obj("Beam", (0, -8, 0), scale=(0.5, 16, 0.5), components=[
            mesh("Cylinder", "Unlit/Transparent", (0.4, 1, 0.8, 0.04)),
            color_change("SubBase", (0.3, 1, 0.8, 0.02), (0.6, 1, 0.9, 0.16), lerp=8)])])
    lights = []
    for i, (pos, band, low, high) in enumerate([
            ((-5, 2.5, 7), "Bass", (0.1, 0.5, 0.2), (0.4, 1, 0.5)),
            ((5, 2.5, 7), "Midrange", (0.3, 0.1, 0.5), (0.8, 0.4, 1)),
            ((0, 3, 15), "High", (0.5, 0.3, 0.05), (1, 0.7, 0.3))]):
        lights.append(obj(f"Wash {i}", pos, components=[point_light(low, 3.5, 11), color_change(band, low, high, lerp=8)]))
    spores = obj("Spores", (0, 0.3, 10), (-90, 0, 0), components=[
        particles(10, 7, 0.5, 0.12, (0.5, 1, 0.6), fade_to=(0.3, 0.6, 1), shape=9, cone=60, gravity=-0.02,
                  max_particles=300)])
    burst = obj("Burst", (0, 0.6, 9), (-90, 0, 0), components=[
        particles(0, 2.2, 4.5, 0.22, (0.6, 1, 0.5), fade_to=(0.2, 0.8, 1), cone=70, gravity=0.25,
                  max_particles=500),
        {"component": "ParticleFrequencyEmitter"}])
    horizon = arc("Waveform Horizon", (0, 3.2, 0), (0, 0, 0), "Decibal", 32, 6, 18, 1.8, 150,
                  (0.2, 1, 0.6, 0.9), (0.3, 0.6, 1, 0.9), "textures/glow.png", abs_=False, sensitivity=7, lerp=50)
    beats = beat_listener("Beats", "Bass", [emit("Burst", 50)], level_target="Burst", level_max=3)
    cue_in = obj("Cue In", components=[{"component": "AudioEventListener", "frequencyRange": "SubBase",
                                        "beatLimiter": 7, "OnBeat": [
        {"target": "Alien Cues", "component": "AliensHideShow", "method": "ShowAliens2"}]}])
    cue_out = obj("Cue Out", components=[{"component": "AudioEventListener", "frequencyRange": "High",
                                          "beatLimiter": 11, "OnBeat": [
        {"target": "Alien Cues", "component": "AliensHideShow", "method": "HideAliens2"}]}])
    moon = obj("Moon Light", (0, 8, 0), (55, 20, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.4, 0.6, 0.8], "intensity": 0.5}])
    glows = []
    for i in range(18):
        # Scattered over the meadow by a fixed rule, so the file stays the same run to run.
        x = 14 * math.sin(i * 2.39996) * (0.35 + 0.65 * ((i * 7) % 11) / 10)
        z = 9 + 8 * math.cos(i * 2.39996) * (0.35 + 0.65 * ((i * 5) % 13) / 12)
        hue = [0.3, 0.5, 0.8][i % 3]
        sz = 0.12 + 0.1 * ((i * 3) % 4) / 3
        glows.append(obj(f"Glow {i}", (x, sz * 0.4, z), scale=(sz, sz * 0.7, sz), components=[
            mesh("Sphere", "Unlit", hsv(hue, 0.7, 0.9)),
            color_change(["High", "UpperMidrange", "VeryHigh"][i % 3], hsv(hue, 0.9, 0.45), hsv(hue, 0.4, 1),
                         lerp=14)]))
    meadow = obj("Meadow Glows", children=glows)
    objects = [kept["Main Camera"], moon, kept["Frame Rate"], kept["Song Shuffle"], analysis(), beats, cue_in,
               cue_out, floor((0.05, 0.1, 0.07)), meadow, a, b, kept["Alien Cues"], motion, ship] + lights + [
               spores, burst, horizon]
    write("scene2.json", {"name": "Alien Field", "objects": objects, "templates": []})


# ---- 3: Bar Hall --------------------------------------------------------------------------
# An equalizer of bars in a wide arc, lifted by the mid spectrum and coloured from amber to
# magenta; the waveform mirrored in cells above them; pillars that flash with the
# loudness; sparks thrown up from the floor on the beats; the flippable sprite overhead.

def scene3():
    d, kept = load_kept("scene3.json")
    set_sky(kept["Main Camera"], (0.02, 0.0, 0.02), (0.14, 0.03, 0.06), (0.01, 0.0, 0.01))
    n, radius, spread = 24, 9.0, 100.0
    bars = []
    for i in range(n):
        a = math.radians(-spread / 2 + spread * i / (n - 1))
        hue = 0.07 - 0.22 * i / (n - 1)  # amber through red to magenta
        low, high = hsv(hue, 0.95, 0.3), hsv(hue, 0.5, 1.0)
        bars.append(obj(f"Bar {i}", (radius * math.sin(a), -1.6, radius * math.cos(a)), (0, math.degrees(a), 0),
                        (0.42, 3.2, 0.42), [mesh("Cube", "Lit", low, scaled(hsv(hue, 1, 1), 0.35)),
                                            color_change("Midrange", low, high, lerp=12)],
                        children=[obj("Cap", (0, 0.52, 0), scale=(1.15, 0.03, 1.15), components=[
                            mesh("Cube", "Unlit", hsv(hue, 0.3, 1))])]))
    bar_set = obj("Bars", components=[{
        "component": "ObjectPositionWaveform", "frequencyRange": "Midrange", "sensitivity": 1.0,
        "objects": [f"Bars/Bar {i}" for i in range(n)], "positionAxis": [0, 1, 0], "maxHeight": 3.0,
        "lerpSpeed": 14}], children=bars)
    mirror = arc("Waveform Mirror", (0, 5.0, 0), (0, 0, 0), "Decibal", 32, 6, 12, 1.5, 110,
                 (1, 0.5, 0.15, 0.95), (1, 0.2, 0.7, 0.95), "textures/cell.png", abs_=False, sensitivity=7, lerp=50)
    pillars = []
    for i, x in enumerate([-7, -4.5, 4.5, 7]):
        pillars.append(obj(f"Pillar {i}", (x, 3, 13 - abs(x) * 0.6), scale=(0.6, 6, 0.6), components=[
            mesh("Cylinder", "Lit", (0.12, 0.06, 0.14), (0.04, 0.0, 0.05),
                 colors={"_BlendColor": [1, 0.35, 0.8]}),
            {"component": "MaterialChange", "frequencyRange": "Decibal", "sensitivity": BAND_GAIN["Decibal"],
             "lerpSpeed": 12}]))
    lights = [obj(f"Stage Light {i}", (x, 4.5, 8), components=[
        point_light(c, 3, 12), color_change(band, scaled(c, 0.3), c, lerp=8)])
        for i, (x, band, c) in enumerate([(-5, "Bass", (1, 0.4, 0.1)), (0, "Midrange", (1, 0.2, 0.5)),
                                          (5, "High", (0.7, 0.3, 1))])]
    sparks = obj("Sparks", (0, 0.1, 9), (-90, 0, 0), components=[
        particles(0, 1.8, 6, 0.16, (1, 0.7, 0.3), fade_to=(1, 0.2, 0.6), cone=35, gravity=0.5, shape=3,
                  max_particles=500),
        {"component": "ParticleFrequencyEmitter"}])
    embers = obj("Embers", (0, 0.5, 10), (-90, 0, 0), components=[
        particles(6, 6, 0.6, 0.08, (1, 0.5, 0.2), fade_to=(0.8, 0.1, 0.5), cone=40, shape=8, max_particles=120)])
    panel = kept["Sprite Panel"]
    panel["position"], panel["scale"] = [0, 7.4, 14], [2.2, 2.2, 1]
    beats = beat_listener("Beats", "Bass", [emit("Sparks", 60)], level_target="Sparks", level_max=3)
    key = obj("Key Light", (0, 8, 0), (50, 0, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.7, 0.5, 0.6], "intensity": 0.5}])
    stage = []
    for k, rr in enumerate([3.0, 5.0, 7.0, 9.8, 11.5]):
        pts = [r3((rr * math.sin(math.radians(a)), 0, rr * math.cos(math.radians(a))))
               for a in range(-60, 61, 4)]
        stage.append(obj(f"Stage Arc {k}", (0, 0.02, 0), components=[{
            "component": "LineRenderer", "positions": pts, "startWidth": 0.05, "endWidth": 0.05,
            "startColor": hsv(0.07 - 0.05 * k, 0.9, 0.6, 0.6), "endColor": hsv(0.88 - 0.03 * k, 0.9, 0.6, 0.6),
            "useWorldSpace": False, "sharedMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}]))
    objects = [kept["Main Camera"], key, kept["Frame Rate"], kept["Song Shuffle"], analysis(), beats,
               floor((0.06, 0.03, 0.05)), obj("Stage", children=stage), bar_set, mirror] + pillars + lights + [
               sparks, embers, panel]
    write("scene3.json", {"name": "Bar Hall", "objects": objects, "templates": []})


# ---- 4: Orbit -----------------------------------------------------------------------------
# A planet breathing with the loudness under a spinning crown of spectrum cells, moons on
# a tilted orbit that flare with their bands, an asteroid belt turning with the bass,
# flares thrown off on the beats and a slow starfield.

def scene4():
    d, kept = load_kept("scene4.json")
    set_sky(kept["Main Camera"], (0.0, 0.0, 0.02), (0.03, 0.03, 0.1), (0.0, 0.0, 0.01))
    centre = (0, 2.6, 11)
    planet = obj("Planet", centre, scale=(3.2, 3.2, 3.2), components=[
        mesh("Sphere", "Lit", (0.2, 0.3, 0.8), (0.03, 0.06, 0.2)),
        color_change("Bass", (0.15, 0.25, 0.7), (0.4, 0.7, 1.0), lerp=8),
        pulse_animator((3.1, 3.1, 3.1), (3.5, 3.5, 3.5), 1.0),
        {"component": "ObjectScale", "frequencyRange": "Decibal", "sensitivity": 8, "objects": ["Planet"]}],
        children=[obj("Atmosphere", scale=(1.12, 1.12, 1.12), components=[
            mesh("Sphere", "Unlit/Transparent", (0.4, 0.7, 1, 0.1)),
            color_change("LowMidrange", (0.3, 0.5, 1, 0.06), (0.6, 0.9, 1, 0.25), lerp=8)])])
    moons = []
    for i in range(6):
        th = 2 * math.pi * i / 6
        hue = 0.5 + 0.08 * i
        band = ["SubBase", "Bass", "LowMidrange", "Midrange", "UpperMidrange", "High"][i]
        moons.append(obj(f"Sphere {i}", (5.2 * math.sin(th), 0, 5.2 * math.cos(th)), scale=(0.45, 0.45, 0.45),
                         components=[mesh("Sphere", "Lit", hsv(hue, 0.6, 0.4), scaled(hsv(hue, 1, 1), 0.2)),
                                     color_change(band, hsv(hue, 0.7, 0.3), hsv(hue, 0.3, 1), lerp=10),
                                     point_light(hsv(hue, 0.6, 1), 1.2, 4)]))
    orbit = obj("Moons", centre, (18, 0, 12), components=[{"component": "Rotate", "speed": 18}],
                children=moons + [orbit_line("Orbit Line", 5.2, (0.4, 0.7, 1, 0.35), (0.9, 0.5, 1, 0.35))])
    rocks = []
    for i in range(36):
        th = 2 * math.pi * i / 36
        r = 7.5 + 0.6 * math.sin(i * 2.3)
        s = 0.12 + 0.08 * ((i * 7) % 5) / 4
        rocks.append(obj(f"Rock {i}", (r * math.sin(th), 0.3 * math.sin(i * 1.7), r * math.cos(th)),
                         (i * 37 % 360, i * 53 % 360, 0), (s, s * 0.8, s),
                         [mesh("Cube", "Lit", hsv(0.72 + 0.1 * ((i * 5) % 7) / 6, 0.35, 0.5),
                               scaled(hsv(0.75, 0.6, 1), 0.08))]))
    belt = obj("Belt", centre, (-8, 0, -6), components=[
        {"component": "Rotate", "speed": -6},
        {"component": "ObjectRotationWaveform", "frequencyRange": "Bass", "sensitivity": BAND_GAIN["Bass"],
         "objects": [f"Belt/Rock {i}" for i in range(36)], "minAngle": 0, "maxAngle": 3.0, "lerpSpeed": 5,
         "randomAxis": True}], children=rocks + [orbit_line("Belt Line", 7.5, (0.5, 0.4, 0.9, 0.18),
                                                             (0.3, 0.6, 1, 0.3), width=0.08)])
    crown = arc("Crown", (centre[0], centre[1] - 0.6, centre[2]), (0, 0, 0), "Midrange", 28, 10, 3.2, 3.0, 360,
                (0.2, 0.6, 1, 0.9), (1, 0.5, 0.9, 0.9), "textures/glow.png", sensitivity=1.0, lerp=14,
                extra=[{"component": "Rotate", "speed": 12}])
    flares = obj("Flares", centre, components=[
        particles(0, 1.6, 2.2, 0.22, (0.6, 0.8, 1), fade_to=(1, 0.4, 0.8), shape=1.7, end_size=1.6,
                  max_particles=400),
        {"component": "ParticleFrequencyEmitter"}])
    stars = obj("Stars", (0, 8, 55), components=[
        particles(14, 14, 0.05, 0.16, (0.8, 0.85, 1), shape=26, max_particles=220)])
    sun = obj("Sun", (-14, 9, 4), components=[point_light((1, 0.85, 0.7), 2.2, 30)])
    fill = obj("Directional Light", (0, 5, 0), (30, 60, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.5, 0.5, 0.9], "intensity": 0.35}])
    beats = beat_listener("Beats", "Bass", [emit("Flares", 35)], level_target="Flares", level_max=2)
    objects = [kept["Main Camera"], fill, kept["Frame Rate"], kept["Song Shuffle"], analysis(), beats,
               planet, orbit, belt, crown, flares, stars, sun]
    write("scene4.json", {"name": "Orbit", "objects": objects, "templates": []})


# ---- chooser and home ----------------------------------------------------------------------

def title_canvas(title, subtitle, colour):
    def label(name, text, y, size, col, w=900):
        return obj(name, components=[
            {"component": "UiRect", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "anchoredPosition": [0, y],
             "sizeDelta": [w, size * 1.6]},
            {"component": "Text", "text": text, "fontSize": size, "alignment": "MiddleCenter", "color": r3(col)}])
    return obj("Title", components=[
        {"component": "Canvas", "renderMode": "ScreenSpaceOverlay", "referenceResolution": [1280, 720],
         "sortingOrder": 0},
        {"component": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
        children=[label("Name", title, 250, 64, colour), label("Hint", subtitle, -290, 22, (0.7, 0.72, 0.85, 0.9))])


# The four experiences' colours, for the chooser's portal.
EXPERIENCE_HUES = [0.9, 0.33, 0.06, 0.6]


def portal(centre, radius, spin, pulse_period=1.6):
    orbs = []
    for i, hue in enumerate(EXPERIENCE_HUES):
        th = 2 * math.pi * i / len(EXPERIENCE_HUES)
        anim = pulse_animator((0.55, 0.55, 0.55), (0.75, 0.75, 0.75), pulse_period)
        anim["clips"][0]["keys"] = anim["clips"][0]["keys"][i % 2:] + anim["clips"][0]["keys"][1:1 + i % 2]
        orbs.append(obj(f"Orb {i}", (radius * math.cos(th), 0, radius * math.sin(th)), scale=(0.6, 0.6, 0.6),
                        components=[mesh("Sphere", "Lit", hsv(hue, 0.7, 0.6), scaled(hsv(hue, 0.9, 1), 0.5)),
                                    point_light(hsv(hue, 0.6, 1), 2, 5), anim],
                        children=[obj("Trail", components=[
                            particles(14, 1.6, 0.15, 0.25, hsv(hue, 0.6, 1), fade_to=hsv(hue, 0.9, 0.6),
                                      max_particles=60)])]))
    return obj("Portal", centre, (-90, 0, 0), components=[{"component": "Rotate", "speed": spin}], children=orbs + [
        orbit_line("Portal Ring", radius, (0.6, 0.5, 1, 0.5), (0.3, 0.8, 1, 0.5), width=0.05)])


def chooser():
    d, kept = load_kept("chooser.json")
    set_sky(kept["Main Camera"], (0.01, 0.01, 0.04), (0.07, 0.04, 0.14), (0.0, 0.0, 0.02))
    core = obj("Core", (0, 1.7, 7), scale=(0.9, 0.9, 0.9), components=[
        mesh("Sphere", "Lit", (0.5, 0.5, 0.9), (0.25, 0.25, 0.6)),
        pulse_animator((0.85, 0.85, 0.85), (1.05, 1.05, 1.05), 2.0)],
        children=[obj("Halo", scale=(1.5, 1.5, 1.5), components=[
            mesh("Sphere", "Unlit/Transparent", (0.6, 0.6, 1, 0.1))])])
    dust = obj("Dust", (0, 2, 8), components=[
        particles(10, 8, 0.3, 0.08, (0.6, 0.6, 1.0), shape=9, max_particles=120)])
    light = obj("Directional Light", (0, 3, 0), (50, -30, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.7, 0.7, 1], "intensity": 0.5}])
    objects = [kept["Main Camera"], light, kept["Frame Rate"],
               title_canvas("beatscape", "choosing your next experience", (0.85, 0.8, 1, 1)),
               portal((0, 1.7, 7), 2.2, 30), core, dust, kept["Loading Screen"], kept["Chooser"]]
    write("chooser.json", {"name": "Chooser", "objects": objects, "templates": []})


def home():
    d, kept = load_kept("home.json")
    set_sky(kept["Main Camera"], (0.02, 0.02, 0.06), (0.16, 0.08, 0.2), (0.01, 0.01, 0.03))
    n = 12
    stones = []
    for i in range(n):
        th = math.radians(-70 + 140 * i / (n - 1))
        hue = 0.62 + 0.3 * i / (n - 1)
        low, high = hsv(hue, 0.7, 0.3), hsv(hue, 0.35, 1)
        stones.append(obj(f"Stone {i}", (7 * math.sin(th), 0.9, 7 * math.cos(th)), (0, math.degrees(th), 0),
                          (0.5, 0.5, 0.5), [mesh("Sphere", "Lit", low, scaled(hsv(hue, 1, 1), 0.3)),
                                            color_change("LowMidrange", low, high, lerp=8)]))
    stone_set = obj("Stones", components=[{
        "component": "ObjectPositionWaveform", "frequencyRange": "Bass", "sensitivity": 1.0,
        "objects": [f"Stones/Stone {i}" for i in range(n)], "positionAxis": [0, 1, 0], "maxHeight": 1.2,
        "lerpSpeed": 5}], children=stones)
    glow = arc("Glow Arc", (0, 0.05, 0), (0, 0, 0), "Midrange", 28, 8, 14, 2.6, 120, (0.4, 0.3, 1, 0.8),
               (1, 0.4, 0.8, 0.8), "textures/glow.png")
    dust = obj("Dust", (0, 2, 8), components=[
        particles(8, 9, 0.25, 0.08, (0.8, 0.6, 1.0), shape=10, max_particles=100)])
    light = obj("Directional Light", (0, 3, 0), (50, -30, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.8, 0.7, 1], "intensity": 0.6}])
    objects = [kept["Main Camera"], light, kept["Frame Rate"], kept["Song Shuffle"], analysis(),
               floor((0.06, 0.05, 0.09)), title_canvas("beatscape", "music you can walk into", (0.95, 0.85, 1, 1)),
               portal((0, 2.5, 8), 1.8, 15, 2.4), stone_set, glow, dust]
    write("home.json", {"name": "Home", "objects": objects, "templates": []})


# ---- the beat game (a scene of its own: beatscape --scene-file content/scenes/game.json) ----
# Only the look is set here; the game's objects, their names and wiring stay as the game
# scene has them (its test drives them, and links only the game's own component
# libraries: no reactive visuals here).

def game():
    with open(os.path.join(SCENES, "game.json")) as f:
        d = json.load(f)
    by_name = {o["name"]: o for o in d["objects"]}
    cam = by_name["Main Camera"]
    set_sky(cam, (0.01, 0.0, 0.04), (0.1, 0.04, 0.18), (0.0, 0.0, 0.02))
    by_name["Directional Light"]["components"] = [
        {"component": "Light", "type": "Directional", "color": [0.7, 0.65, 1.0], "intensity": 0.7}]
    lane_hues = [0.0, 0.33, 0.62, 0.15]
    for ring_obj, hue in zip(by_name["Rings"]["children"], lane_hues):
        for c in ring_obj["components"]:
            if c["component"] == "SpriteRenderer":
                c["sprite"] = "textures/ring.png"
                c["sharedMaterial"] = {"shader": "Sprite", "color": [0.75, 0.8, 1.0, 0.9]}
            if c["component"] == "Ring":
                c["readyColor"] = hsv(hue, 0.6, 1)
        x = ring_obj["position"][0]
        ring_obj["children"] = [obj("Lane", components=[{
            "component": "LineRenderer", "positions": [[0, 0.7, 0], [0, 10, 0]], "startWidth": 0.04, "endWidth": 0.01,
            "startColor": hsv(hue, 0.6, 0.8, 0.6), "endColor": hsv(hue, 0.6, 0.8, 0.0), "useWorldSpace": False,
            "sharedMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}])]
    for t in by_name["Targets"]["children"]:
        for c in t["components"]:
            if c["component"] == "MeshRenderer":
                c["sharedMaterial"] = {"shader": "Lit", "color": [0.5, 0.2, 0.7], "emission": [0.15, 0.05, 0.25]}
        for b in t["children"]:
            for c in b["components"]:
                if c["component"] == "ParticleEmitter":
                    c.update({k: v for k, v in particles(0, 1.0, 4, 0.2, (1, 0.8, 0.3), fade_to=(1, 0.3, 0.6)).items()
                              if k not in ("rate", "playOnAwake", "component")})
    for tpl in d["templates"]:
        for c in tpl["components"]:
            if tpl["name"] == "Orb" and c["component"] == "MeshRenderer":
                c["sharedMaterial"] = {"shader": "Lit", "color": [0.5, 0.9, 1.0], "emission": [0.2, 0.5, 0.7]}
            if tpl["name"] == "Orb" and c["component"] == "TrailRenderer":
                c.update({"time": 0.35, "startWidth": 0.3, "endWidth": 0.0, "colorGradient": {
                    "colorKeys": [{"color": [0.5, 0.9, 1], "time": 0}, {"color": [0.6, 0.3, 1], "time": 1}],
                    "alphaKeys": [{"alpha": 0.7, "time": 0}, {"alpha": 0, "time": 1}]},
                    "sharedMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}})
            if tpl["name"] == "Ball" and c["component"] == "MeshRenderer":
                c["sharedMaterial"] = {"shader": "Lit", "color": [1.0, 0.6, 0.2], "emission": [0.5, 0.2, 0.05]}
            if tpl["name"] == "Spark" and c["component"] == "ParticleEmitter":
                c.update({k: v for k, v in particles(0, 0.9, 3.5, 0.18, (0.7, 0.95, 1), fade_to=(1, 0.5, 1)).items()
                          if k not in ("rate", "burstCount", "component")})
    keep = [o for o in d["objects"] if o["name"] not in ("Floor", "Spectrum", "Dust")]
    extra = [floor((0.04, 0.03, 0.07)) | {"position": [0, -1.5, 0]},
             obj("Dust", (0, 3, 4), components=[particles(8, 8, 0.2, 0.07, (0.6, 0.6, 1), shape=10, max_particles=100)])]
    write("game.json", {"name": d.get("name", "Beat Game"), "objects": keep + extra, "templates": d["templates"]})


if __name__ == "__main__":
    game()
    chooser()
    home()
    scene1()
    scene2()
    scene3()
    scene4()
