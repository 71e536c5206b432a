"""Experience 1, Pulse Ring (content/scenes/scene1.json)."""
import copy
import json
import math
import os

from .common import (
    obj, mesh, hsv, scaled, color_change, point_light, particles, pulse_animator, analysis,
    beat_listener, emit, arc, floor, load_kept, set_sky, write, SCENES, POINTABLE_LAYER, input_hub, reticle,
    laser_pointer, click_to)


# ---- 1: Pulse Ring -------------------------------------------------------------------------
# A ring of cubes stands upright in front of the viewer, each cube tinted by its band and
# pushed outwards by the mid spectrum; a core in the middle breathes with the loudness and
# bursts sparks on bass beats; a half-circle of glowing cells shows the waveform behind,
# and the floor is a pad of glowing rings that waves with the loudness and sends a ripple
# outwards on every bass beat.
# Below the ring the beat game's orbs drop onto four small rings on the bass beats: point
# the laser at a ring while an orb is inside and click the touchpad to catch it (the
# trigger leaves the scene, as everywhere).


def orb_game():
    # The beat game's pieces, as the game scene has them (its templates are the look).
    with open(os.path.join(SCENES, "game.json")) as f:
        game = json.load(f)
    templates = [copy.deepcopy(t) for t in game["templates"] if t["name"] in ("Orb", "Spark")]
    hues = [0.83, 0.95, 0.08, 0.55]
    rings = []
    for i, hue in enumerate(hues):
        path = f"Orb Rings/Ring{i}"
        ring = obj(f"Ring{i}", (-1.35 + 0.9 * i, 0, 0), scale=(0.7, 0.7, 0.7), components=[
            {"component": "SphereCollider", "isTrigger": True, "radius": 0.6},
            {"component": "SpriteRenderer", "sprite": "textures/ring.png",
             "sharedMaterial": {"shader": "Sprite", "color": [0.75, 0.8, 1.0, 0.9]}},
            {"component": "Ring", "key": str(i + 1), "readyColor": hsv(hue, 0.6, 1), "successEffect": "Spark"},
            click_to(path, "Ring", "Score")],
            children=[obj("Lane", components=[{
                "component": "LineRenderer", "positions": [[0, 0.7, 0], [0, 8, 0]], "startWidth": 0.03,
                "endWidth": 0.01, "startColor": hsv(hue, 0.6, 0.8, 0.5), "endColor": hsv(hue, 0.6, 0.8, 0.0),
                "useWorldSpace": False, "sharedMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}])])
        ring["layer"] = POINTABLE_LAYER
        rings.append(ring)
    pool = obj("Orb Pool", components=[{"component": "ObjectPooler", "ObjectsToPool": [
        {"name": "Orb", "template": "$templates/Orb", "poolSize": 6, "canGrow": True},
        {"name": "Spark", "template": "$templates/Spark", "poolSize": 3, "canGrow": True}]}])
    game_obj = obj("Orb Game", components=[{
        "component": "BeatBasedGame", "ballTravelTime": 1.5, "spawnHeight": 6, "useAudioFile": False,
        "spawnObjects": ["Orb"] * 4, "rings": [f"Orb Rings/Ring{i}" for i in range(4)]}])
    return [obj("Orb Rings", (0, 0.9, 4.5), children=rings), pool, game_obj], templates

def build():
    d, kept = load_kept("scene1.json")
    set_sky(kept["Main Camera"], (0.01, 0.0, 0.04), (0.08, 0.015, 0.12), (0.0, 0.0, 0.01))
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
                         [mesh("Cube", "Lit", low, scaled(hsv(hue, 1, 1), 0.15)),
                          color_change(band, low, high, lerp=12),
                          {"component": "Rotate", "speed": 40 + 7 * (i % 5)}]))
    ring = obj("Ring", centre, components=[{
        "component": "ObjectPositionWaveform", "frequencyRange": "Midrange", "sensitivity": 1.0,
        "objects": [f"Ring/Cube {i}" for i in range(n)], "positionAxis": [0, 1, 0], "maxHeight": 1.1,
        "lerpSpeed": 10}], children=cubes)

    core = obj("Core", centre, scale=(1.3, 1.3, 1.3), components=[
        mesh("Sphere", "Lit", (0.6, 0.1, 0.3), (0.2, 0.02, 0.12)),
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

    # The waveform (not a spectrum normalised to its peak), so the wall dims when the music does.
    backdrop = arc("Wave Arc", (0, 0.1, 0), (0, 0, 0), "Decibal", 32, 12, 19, 5.0, 130,
                   (0.1, 0.9, 1.0, 0.8), (1.0, 0.2, 0.8, 0.9), "textures/glow.png", sensitivity=6, lerp=10)
    pad = obj("Floor Pad", (0, 0.04, 11), components=[{
        "component": "PadWaveform", "numLines": 14, "radius": 13, "maxHeight": 2.2, "updateRate": 1,
        "padType": "Ripple", "rippleColor": [1, 0.7, 1, 0.9], "rippleWidth": 3,
        "lineAttributes": {"lineMat": {"shader": "Particles/Additive", "color": [1, 1, 1]},
                           "startColor": hsv(0.85, 0.8, 0.55, 0.5), "endColor": hsv(0.6, 0.8, 0.4, 0.35),
                           "startWidth": 0.07, "endWidth": 0.07, "lineSegments": 96}}])
    beats = beat_listener("Beats", "Bass", [emit("Burst", 70),
                                            {"target": "Floor Pad", "component": "PadWaveform",
                                             "method": "SendRipple", "arg": 1.3}],
                          level_target="Sparks", level_max=5)
    fill = obj("Fill Light", (0, 6, 2), (60, 0, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.55, 0.5, 0.8], "intensity": 0.45}])
    rim = obj("Rim Light", (0, 1, 14), components=[point_light((0.3, 0.6, 1), 3, 12),
                                                    color_change("High", (0.1, 0.2, 0.6), (0.5, 0.9, 1), lerp=6)])
    camera = kept["Main Camera"]
    camera["children"] = [laser_pointer(reach=15)]
    game_objects, templates = orb_game()
    objects = [camera, input_hub(), reticle(scale=0.3), fill, kept["Frame Rate"], kept["Song Shuffle"], analysis(),
               beats, floor((0.05, 0.04, 0.08)), pad, ring, core, burst, sparks, dust, backdrop, rim] + game_objects
    write("scene1.json", {"name": "Pulse Ring", "objects": objects, "templates": templates})
