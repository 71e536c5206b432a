"""The beat game (content/scenes/game.json)."""
import json
import os

from .common import (
    SCENES, POINTABLE_LAYER, PIECES_LAYER, obj, hsv, particles, floor, set_sky, write, input_hub, reticle,
    laser_pointer, click_to)


# ---- the beat game (a scene of its own: beatscape --scene-file content/scenes/game.json) ----
# Only the look is set here; the game's objects, their names and wiring stay as the game
# scene has them (its test drives them, and links only the game's own component
# libraries: no reactive visuals here). The player plays it with the laser: point at a
# ring and pull the trigger (or click the touchpad) to score the orb inside it, as its
# key does.

def build():
    with open(os.path.join(SCENES, "game.json")) as f:
        d = json.load(f)
    by_name = {o["name"]: o for o in d["objects"]}
    cam = by_name["Main Camera"]
    set_sky(cam, (0.01, 0.0, 0.04), (0.1, 0.04, 0.18), (0.0, 0.0, 0.02))
    cam["children"] = [laser_pointer(reach=25, length=3)]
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
        ring_obj["layer"] = POINTABLE_LAYER
        path = "Rings/" + ring_obj["name"]
        ring_obj["components"] = [c for c in ring_obj["components"] if c["component"] != "StandardPointerClickReceiver"]
        ring_obj["components"] += [click_to(path, "Ring", "Score", "GearVRTriggerPressed"),
                                   click_to(path, "Ring", "Score", "GearVRTouchClickPressed")]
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
        if tpl["name"] in ("Orb", "Ball"):
            tpl["layer"] = PIECES_LAYER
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
    keep = [o for o in d["objects"] if o["name"] not in ("Floor", "Spectrum", "Dust", "Input Hub", "Reticle")]
    extra = [reticle(scale=0.7), floor((0.04, 0.03, 0.07)) | {"position": [0, -1.5, 0]},
             obj("Dust", (0, 3, 4), components=[particles(8, 8, 0.2, 0.07, (0.6, 0.6, 1), shape=10, max_particles=100)])]
    write("game.json", {"name": d.get("name", "Beat Game"), "objects": [input_hub()] + keep + extra, "templates": d["templates"]})
