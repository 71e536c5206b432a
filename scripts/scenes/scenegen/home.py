"""The home scene (content/scenes/home.json): a song plays, nothing leaves on its own, and a
menu in front of the listener (pressed with the laser, the gaze or the mouse) opens any
scene behind the loading screen."""
import math

from .common import (
    obj, mesh, hsv, scaled, color_change, particles, analysis, arc, floor, load_kept, set_sky, write,
    title_canvas, portal)
from .menu import home_menu


def build():
    d, kept = load_kept("home.json")
    # The controller's laser leaves from here (the controller's pose is in the head's frame).
    kept["Main Camera"]["children"] = [obj("Laser Origin")]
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
               portal((0, 2.1, 8), 1.6, 15, 2.4), stone_set, glow, dust] + home_menu()
    write("home.json", {"name": "Home", "objects": objects, "templates": []})
