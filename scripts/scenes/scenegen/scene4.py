"""Experience 4, Orbit (content/scenes/scene4.json)."""
import math

from .common import (
    BAND_GAIN, obj, mesh, hsv, scaled, color_change, point_light, particles, pulse_animator, analysis,
    beat_listener, emit, arc, orbit_line, load_kept, set_sky, write, input_hub)


# ---- 4: Orbit -----------------------------------------------------------------------------
# A planet breathing with the loudness under a crown of waveform cells, a swarm of
# glowing motes on a sphere around it that swells with the loudness and spins up on the
# beats, moons laid out on a tilted orbit that flare with their bands, a comet circling
# the planet, an asteroid belt turning with the bass, flares thrown off on the beats and
# a shell of distant stars.

def build():
    d, kept = load_kept("scene4.json")
    # A deep blue-violet night rather than black: the scene must read in a headset.
    set_sky(kept["Main Camera"], (0.05, 0.06, 0.2), (0.2, 0.14, 0.36), (0.05, 0.04, 0.12))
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
    # Laid out once on a circle in the orbit's plane (the layout's right-up plane is the
    # orbit's horizontal one), then carried round by the orbit's spin.
    layout = obj("Moon Layout", rotation=(90, 0, 0), components=[
        {"component": "ObjectCircle", "objects": [f"Moons/Sphere {i}" for i in range(6)], "radius": 5.2}])
    orbit = obj("Moons", centre, (18, 0, 12), components=[{"component": "Rotate", "speed": 8}],
                children=moons + [layout, orbit_line("Orbit Line", 5.2, (0.4, 0.7, 1, 0.35), (0.9, 0.5, 1, 0.35))])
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
    crown = arc("Crown", (centre[0], centre[1] - 0.6, centre[2]), (0, 0, 0), "Decibal", 28, 10, 3.2, 3.0, 360,
                (0.2, 0.6, 1, 0.9), (1, 0.5, 0.9, 0.9), "textures/glow.png", sensitivity=3.5, lerp=10)
    motes = [obj(f"Mote {i}", scale=(0.16, 0.16, 0.16), components=[
        mesh("Sphere", "Emissive", hsv(0.55 + 0.25 * (i % 7) / 6, 0.5, 1), hsv(0.55 + 0.25 * (i % 7) / 6, 0.6, 1))])
        for i in range(64)]
    swarm = obj("Swarm", centre, components=[{
        "component": "SphereWaveform", "frequencyRange": "Decibal", "amplitude": 9, "radius": 3.9,
        "objects": [f"Swarm/Mote {i}" for i in range(64)], "rotationSpeed": 14, "rotationAxis": [0.2, 1, 0.1],
        "lerpSpeed": 6, "rotationType": "Rand"}], children=motes)
    comet = obj("Comet", (centre[0] + 9, centre[1] + 1.5, centre[2]), scale=(0.25, 0.25, 0.25), components=[
        mesh("Sphere", "Emissive", (0.8, 0.9, 1), (0.7, 0.85, 1)),
        {"component": "CameraCircle", "target": "Planet", "rotationSpeed": 9, "rotationAxis": [0.15, 1, 0]}],
        children=[obj("Tail", components=[particles(30, 1.4, 0.05, 0.35, (0.6, 0.8, 1), fade_to=(0.3, 0.4, 1),
                                                    end_size=0.1, max_particles=80)])])
    star_dots = [obj(f"Star {i}", scale=(0.35, 0.35, 0.35), components=[
        mesh("Sphere", "Emissive", (0.75, 0.8, 1), (0.6, 0.65, 0.9))]) for i in range(90)]
    shell = obj("Star Shell", centre, components=[{
        "component": "ObjectSphere", "objectsToPlace": [f"Star Shell/Star {i}" for i in range(90)], "radius": 70}],
        children=star_dots)
    flares = obj("Flares", centre, components=[
        particles(0, 1.6, 2.2, 0.22, (0.6, 0.8, 1), fade_to=(1, 0.4, 0.8), shape=1.7, end_size=1.6,
                  max_particles=400),
        {"component": "ParticleFrequencyEmitter"}])
    sun = obj("Sun", (-14, 9, 4), components=[point_light((1, 0.85, 0.7), 2.2, 30)])
    fill = obj("Directional Light", (0, 5, 0), (30, 60, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.6, 0.6, 0.95], "intensity": 0.6}])
    beats = beat_listener("Beats", "Bass", [emit("Flares", 35),
                                            {"target": "Swarm", "component": "SphereWaveform", "method": "Boost",
                                             "arg": 6}], level_target="Flares", level_max=2)
    objects = [kept["Main Camera"], input_hub(), fill, kept["Frame Rate"], kept["Song Shuffle"], analysis(), beats,
               planet, orbit, belt, crown, swarm, comet, flares, shell, sun]
    write("scene4.json", {"name": "Orbit", "objects": objects, "templates": []})
