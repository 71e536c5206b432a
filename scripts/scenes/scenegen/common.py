"""Helpers shared by every scene module: objects, components, materials, the band gains,
the kept flow objects, and the writer that gives every scene file the same layout.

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
# The scenes are read from (kept objects) and written to content/scenes; SCENEGEN_OUT
# sends the written files elsewhere (the suite's up-to-date check writes into the build).
SCENES = os.path.join(HERE, "..", "..", "..", "content", "scenes")
OUT = os.environ.get("SCENEGEN_OUT") or SCENES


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
    # The "//" line tells a reader of the JSON that it is generated and where from.
    scene = {"//": "Written by scripts/scenes/make_scenes.py: edit that script and run it.", **scene}
    with open(os.path.join(OUT, file), "w") as f:
        f.write(dumps(scene) + "\n")


# ---- shared by the chooser and home -----------------------------------------------------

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


# ---- controller input and pointers ---------------------------------------------------------

# Physics layers: what the pointers point at, and the falling game pieces they look past
# (an orb inside a ring must not catch the ray meant for the ring).
POINTABLE_LAYER = 9
PIECES_LAYER = 8


def input_hub():
    # The scene's one input hub: touch, click, axis and motion events for every subscriber.
    return obj("Input Hub", components=[{"component": "TactoHelper"}])


def reticle(name="Reticle", color=(0.6, 0.95, 1.0), scale=0.25):
    return obj(name, scale=(scale, scale, scale), components=[
        mesh("Sphere", "Unlit/Transparent", tuple(color) + (0.9,))])


def laser_pointer(reticle_path="Reticle", reticle_color=(0.6, 0.95, 1.0, 0.9), reach=20, length=2.5,
                  start=(0.5, 0.95, 1.0, 0.9), end=(0.7, 0.4, 1.0, 0.0)):
    # A child of the main camera: the controller's position and orientation are in the
    # head's frame, so the laser leaves the hand and points where the cursor (or the
    # controller) points, whichever way the camera looks.
    return obj("Laser", components=[{
        "component": "StandardLaserPointer", "reticle": reticle_path, "reticleColor": r3(reticle_color),
        "reticleDistance": reach, "laserDistance": length, "colliderRaycast": True,
        "layersToCheck": 1 << POINTABLE_LAYER, "laserStartColor": r3(start), "laserEndColor": r3(end),
        "laserMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}])


def click_to(target, component, method, button="GearVRTouchClickPressed"):
    # A pointer click receiver that calls target's method when the button goes down over it.
    return {"component": "StandardPointerClickReceiver", "buttonCondition": button,
            "onHoverClickStart": [{"target": target, "component": component, "method": method}]}
