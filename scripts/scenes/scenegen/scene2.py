"""Experience 2, Alien Field (content/scenes/scene2.json)."""
import math

from .common import (
    BAND_GAIN, obj, mesh, hsv, scaled, color_change, point_light, particles, analysis, beat_listener,
    emit, arc, floor, load_kept, set_sky, write, input_hub)


# ---- 2: Alien Field -----------------------------------------------------------------------
# Two rings of aliens on a dark meadow: the inner ones rise and turn with the bass, the
# outer ones (shown and hidden by the music's cues) float with the low mids; coloured
# lights wash over them, spores drift up and burst out on the beats, a mothership hovers,
# the waveform runs along the horizon and an aurora arches across the sky, bending with
# the mids.

def build():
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
    sky_points = [obj(f"Aurora Point {j}", (x, 6.8 + 1.2 * math.cos(x / 16), 30 - abs(x) * 0.35))
                  for j, x in enumerate([-26, -13, 0, 13, 26])]
    aurora = obj("Aurora", components=[{
        "component": "CurveWaveform", "frequencyRange": "Midrange", "abs": True, "waveformAmplitude": 0.8,
        "shapeCurve": [[0, 0], [0.5, 1], [1, 0]], "curveAmplitude": 1.0, "curveDirection": [0, 1, 0],
        "points": [f"Aurora/Aurora Point {j}" for j in range(5)],
        "lineAtt": {"lineMat": {"shader": "Particles/Additive", "color": [1, 1, 1]},
                    "startColor": (0.2, 1, 0.6, 0.55), "endColor": (0.4, 0.5, 1, 0.55),
                    "startWidth": 0.3, "endWidth": 0.3, "lineSegments": 24}}], children=sky_points)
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
    objects = [kept["Main Camera"], input_hub(), moon, kept["Frame Rate"], kept["Song Shuffle"], analysis(), beats, cue_in,
               cue_out, floor((0.05, 0.1, 0.07)), meadow, a, b, kept["Alien Cues"], motion, ship] + lights + [
               spores, burst, horizon, aurora]
    write("scene2.json", {"name": "Alien Field", "objects": objects, "templates": []})
