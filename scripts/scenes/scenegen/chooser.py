"""The scene chooser (content/scenes/chooser.json), shown between experiences."""
from .common import (
    obj, mesh, particles, pulse_animator, load_kept, set_sky, write, title_canvas, portal)


def build():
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
    # The loading bar reads on the dark loading screen: its track at least 2:1 against
    # the screen and its fill at least 3:1 against the track (the bar is not
    # interactable, and the dimmed "disabled" tint would sink both into the background).
    progress = next(c for c in kept["Loading Screen"]["children"] if c["name"] == "Progress")
    bar = next(c for c in progress["components"] if c["component"] == "Slider")
    bar.update({"backgroundColor": [0.28, 0.3, 0.4, 1.0], "fillColor": [0.35, 0.75, 1.0, 1.0],
                "disabledColor": [1.0, 1.0, 1.0, 1.0]})
    objects = [kept["Main Camera"], light, kept["Frame Rate"],
               title_canvas("beatscape", "choosing your next experience", (0.85, 0.8, 1, 1)),
               portal((0, 1.7, 7), 2.2, 30), core, dust, kept["Loading Screen"], kept["Chooser"]]
    write("chooser.json", {"name": "Chooser", "objects": objects, "templates": []})
