"""Experience 3, Bar Hall (content/scenes/scene3.json)."""
import math

from .common import (
    BAND_GAIN, r3, obj, mesh, hsv, scaled, color_change, point_light, particles, analysis,
    beat_listener, emit, arc, floor, load_kept, set_sky, write, input_hub)


# ---- 3: Bar Hall --------------------------------------------------------------------------
# An equalizer of bars in a wide arc, lifted by the mid spectrum and coloured from amber to
# magenta; the waveform mirrored in cells above them; pillars that flash with the
# loudness; sparks thrown up from the floor on the beats; the flippable sprite overhead;
# a floor equalizer of glowing tiles in front of the stage and stage lines that bend with
# the bass.

def build():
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
    # The front stage line is live: a path of points along the arc, bent up by the bass.
    front = [obj(f"Stage Point {j}", (3.0 * math.sin(math.radians(a)), 0.03, 3.0 * math.cos(math.radians(a))))
             for j, a in enumerate(range(-60, 61, 15))]
    live_line = obj("Stage Wave", components=[{
        "component": "LineWaveform", "frequencyRange": "Bass", "abs": True, "waveformAmplitude": 0.35,
        "points": [f"Stage Wave/Stage Point {j}" for j in range(len(front))],
        "lineAtt": {"lineMat": {"shader": "Particles/Additive", "color": [1, 1, 1]},
                    "startColor": hsv(0.07, 0.9, 0.8, 0.8), "endColor": hsv(0.88, 0.9, 0.8, 0.8),
                    "startWidth": 0.06, "endWidth": 0.06, "lineSegments": 12}}], children=front)
    # A floor equalizer: a world-space canvas lying on the floor between the viewer and the
    # bars, its tiles lit column by column with the waveform's level.
    eq = obj("Floor EQ", (0, 0.03, 5.6), (90, 0, 0), (0.01, 0.01, 0.01), components=[
        {"component": "Canvas", "renderMode": "WorldSpace", "worldSize": [760, 260]},
        {"component": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
        children=[obj("Tiles", components=[
            {"component": "UiRect", "sizeDelta": [0, 0]},
            {"component": "PanelWaveform", "frequencyRange": "Decibal", "sensitivity": 5, "sprite": "textures/cell.png",
             "numColumns": 24, "numRows": 8, "spacingX": 3, "spacingY": 3, "bottomColor": hsv(0.07, 0.9, 0.9, 0.85),
             "topColor": hsv(0.9, 0.8, 1.0, 0.85), "lerpSpeed": 12}])])
    stage = []
    for k, rr in enumerate([5.0, 7.0, 9.8, 11.5], start=1):
        pts = [r3((rr * math.sin(math.radians(a)), 0, rr * math.cos(math.radians(a))))
               for a in range(-60, 61, 4)]
        stage.append(obj(f"Stage Arc {k}", (0, 0.02, 0), components=[{
            "component": "LineRenderer", "positions": pts, "startWidth": 0.05, "endWidth": 0.05,
            "startColor": hsv(0.07 - 0.05 * k, 0.9, 0.6, 0.6), "endColor": hsv(0.88 - 0.03 * k, 0.9, 0.6, 0.6),
            "useWorldSpace": False, "sharedMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}]))
    objects = [kept["Main Camera"], input_hub(), key, kept["Frame Rate"], kept["Song Shuffle"], analysis(), beats,
               floor((0.06, 0.03, 0.05)), obj("Stage", children=stage), live_line, eq, bar_set, mirror] + pillars + lights + [
               sparks, embers, panel]
    write("scene3.json", {"name": "Bar Hall", "objects": objects, "templates": []})
