"""The playground (content/scenes/playground.json): teleport around a floor and a raised
deck, pick up balls and crates at a distance, carry, push and pull them, and throw them
down the ramp or across the floor.

Controls (desktop in brackets): hold the trigger [left button, T] and aim the arc, let
go to jump there; hold the touchpad click [Space] on a ball or crate to carry it, thumb
up or down [W/S with Space] pushes or pulls it, let go mid-swing to throw it; Back
[Escape] goes home. The arc only sees the walkable layer, the grab laser only the props.
"""
import json
import math
import os

from .common import SCENES, obj, mesh, hsv, scaled, particles, set_sky, write

WALK_LAYER = 8   # floor, deck, ramp: where the arc lands
PROP_LAYER = 9   # what the grab laser picks up
HOME_SCENE = 5


def walkable(name, position, size, colour, rotation=(0, 0, 0), receiver=True):
    comps = [mesh("Cube", "Lit", colour, scaled(colour, 0.15)), {"component": "BoxCollider", "friction": 0.8}]
    if receiver:
        comps.append({"component": "StandardTeleportReceiver", "teleportCondition": "GearVRTriggerPressed",
                      "teleportMode": "ShowLaserOnConditionStart", "teleportObject": "Player Rig",
                      "laser": "Player Rig/Hand/Teleport Arc", "yAxisOffset": 0, "timeLockout": 0.6})
    o = obj(name, position, rotation, size, comps)
    o["layer"] = WALK_LAYER
    return o


def prop(name, position, kind, colour, size, grab):
    if kind == "ball":
        shape = [mesh("Sphere", "Lit", colour, scaled(colour, 0.35)), {"component": "SphereCollider", "radius": 0.5,
                                                                      "friction": 0.7, "bounciness": 0.35}]
        body = {"component": "RigidBody", "mass": 0.6, "drag": 0.3, "angularDrag": 1.0, "continuous": True,
                "interpolate": True}
    else:
        shape = [mesh("Cube", "Lit", colour, scaled(colour, 0.25)), {"component": "BoxCollider", "friction": 0.6}]
        body = {"component": "RigidBody", "mass": 2.0, "drag": 0.1, "angularDrag": 0.3, "continuous": True,
                "interpolate": True}
    o = obj(name, position, (0, 0, 0), size, shape + [body, dict({"component": "StandardGrabReceiver"}, **grab)])
    o["layer"] = PROP_LAYER
    return o


def loading_screen():
    # The chooser's loading screen, so leaving for home looks as it does everywhere.
    with open(os.path.join(SCENES, "chooser.json")) as f:
        d = json.load(f)
    return next(o for o in d["objects"] if o["name"] == "Loading Screen")


def hint_canvas():
    text = ("hold the trigger and aim the arc, let go to jump  \u00b7  hold the touchpad click on a ball or crate "
            "to carry it, thumb up/down pushes or pulls, let go mid-swing to throw  \u00b7  Back: home")
    return obj("Hint", components=[
        {"component": "Canvas", "renderMode": "ScreenSpaceOverlay", "referenceResolution": [1280, 720],
         "sortingOrder": 0},
        {"component": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
        children=[obj("Text", components=[
            {"component": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 28],
             "sizeDelta": [1240, 30]},
            {"component": "Text", "text": text, "fontSize": 16, "alignment": "MiddleCenter",
             "color": [0.8, 0.85, 0.95, 0.85]}])])


def build():
    camera = obj("Main Camera", (0, 1.6, 0), components=[
        {"component": "Camera", "fieldOfView": 60, "clearFlags": "Sky", "farClipPlane": 200}])
    camera["tag"] = "MainCamera"
    set_sky(camera, (0.05, 0.1, 0.22), (0.35, 0.42, 0.55), (0.05, 0.05, 0.08))
    arc_colour, laser_colour = (0.35, 0.85, 1.0, 0.9), (1.0, 0.75, 0.3, 0.9)
    arc = obj("Teleport Arc", components=[{
        "component": "StandardCurvedLaserPointer", "laserMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]},
        "laserStartColor": list(arc_colour), "laserEndColor": [0.35, 0.85, 1.0, 0.2], "segmentsCount": 24,
        "segmentLength": 0.8, "segmentCurveDegrees": 4.5, "reticle": "Landing Marker",
        "reticleColor": list(arc_colour), "colliderRaycast": True, "layersToCheck": 1 << WALK_LAYER}])
    grab_laser = obj("Grab Laser", components=[{
        "component": "StandardLaserPointer", "laserMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]},
        "laserStartColor": list(laser_colour), "laserEndColor": [1.0, 0.75, 0.3, 0.0], "laserDistance": 1.5,
        "reticle": "Grab Reticle", "reticleDistance": 30, "reticleColor": list(laser_colour),
        "colliderRaycast": True, "layersToCheck": 1 << PROP_LAYER}])
    # The hand hangs at head height and does not turn with the head: the controller's
    # position and orientation are its local pose.
    rig = obj("Player Rig", components=[], children=[camera, obj("Hand", (0, 1.6, 0), children=[arc, grab_laser])])
    marker = obj("Landing Marker", scale=(0.5, 0.02, 0.5), components=[
        mesh("Cylinder", "Unlit", arc_colour[:3])], active=False)
    reticle = obj("Grab Reticle", scale=(0.12, 0.12, 0.12), components=[mesh("Sphere", "Unlit", laser_colour[:3])])

    sun = obj("Sun", (0, 10, 0), (50, -35, 0), components=[
        {"component": "Light", "type": "Directional", "color": [1.0, 0.95, 0.85], "intensity": 0.9}])
    hub = obj("Input Hub", components=[{"component": "TactoHelper"}])
    home = obj("Home Button", components=[
        {"component": "FirstPageLoader", "loadingscreenobj": "Loading Screen", "slider": "Loading Screen/Progress"},
        {"component": "CustomButtonVoidController", "myButton": "Back", "onClickStart": [
            {"target": "Home Button", "component": "FirstPageLoader", "method": "LoadScene", "arg": HOME_SCENE}]}])

    ground = [
        walkable("Floor", (0, -0.25, 0), (40, 0.5, 40), (0.16, 0.2, 0.26)),
        walkable("Deck", (-6, 0.4, 9), (6, 0.8, 6), (0.3, 0.22, 0.4)),
        walkable("Deck Steps", (-6, 0.2, 5.5), (3, 0.4, 1.2), (0.3, 0.22, 0.4)),
        # The ramp balls roll down: tilted towards the floor, not for standing on.
        walkable("Ramp", (5, 0.9, 9), (3, 0.2, 7), (0.45, 0.3, 0.15), rotation=(-14, 0, 0), receiver=False),
        walkable("Ramp Top", (5, 0.87, 13.5), (3, 1.74, 2), (0.45, 0.3, 0.15), receiver=False),
        # Walls all round keep thrown things in (and stop the arc).
        walkable("Back Wall", (0, 2, 20.5), (42, 4, 1), (0.12, 0.14, 0.2), receiver=False),
        walkable("Front Wall", (0, 2, -20.5), (42, 4, 1), (0.12, 0.14, 0.2), receiver=False),
        walkable("Left Wall", (-20.5, 2, 0), (1, 4, 40), (0.12, 0.14, 0.2), receiver=False),
        walkable("Right Wall", (20.5, 2, 0), (1, 4, 40), (0.12, 0.14, 0.2), receiver=False),
    ]
    pads = [obj(f"Pad {i}", (x, 0.01, z), scale=(1.2, 0.01, 1.2), components=[
        mesh("Cylinder", "Unlit", hsv(0.55 + 0.1 * i, 0.6, 0.5))]) for i, (x, z) in enumerate(
        [(0.2, 3), (-6, 9), (3, 1), (-3, 12)])]

    ball_grab = {"grabCondtion": "GearVRTouchClickPressed", "dropCondition": "ThrowAvgLastTwoFrames",
                 "throwSensitivity": 1.2, "allowClickForDepth": True, "clickSensitivity": 0.05,
                 "clickDeadzone": 0.4, "minDepthDistance": 1.0, "maxDepthDistance": 12}
    crate_grab = {"grabCondtion": "GearVRTouchClickPressed", "dropCondition": "ThrowLatestVelocity",
                  "throwSensitivity": 0.8, "allowClickForDepth": True, "clickSensitivity": 0.05,
                  "minDepthDistance": 1.0, "maxDepthDistance": 10, "lockXRotation": True, "lockZRotation": True,
                  "collisionsBreakGrab": False}
    props = [
        obj("Plinth", (0.4, 0.45, 6), scale=(0.8, 0.9, 0.8), components=[
            mesh("Cube", "Lit", (0.3, 0.3, 0.35)), {"component": "BoxCollider"}]),
        prop("Ball", (0.4, 1.1, 6), "ball", hsv(0.02, 0.75, 0.95), (0.4, 0.4, 0.4), ball_grab),
        prop("Ball 2", (-1.5, 0.2, 5), "ball", hsv(0.14, 0.75, 0.95), (0.4, 0.4, 0.4), ball_grab),
        prop("Ball 3", (5, 2.05, 13.8), "ball", hsv(0.33, 0.7, 0.9), (0.5, 0.5, 0.5), ball_grab),
        prop("Ball 4", (-6, 1.0, 9.5), "ball", hsv(0.8, 0.6, 0.95), (0.4, 0.4, 0.4), ball_grab),
        prop("Crate", (2.5, 0.25, 6), "crate", (0.55, 0.38, 0.2), (0.5, 0.5, 0.5), crate_grab),
        prop("Crate 2", (-4.5, 1.1, 8), "crate", (0.35, 0.5, 0.6), (0.6, 0.6, 0.6), crate_grab),
    ]
    dust = obj("Motes", (0, 3, 8), components=[particles(6, 10, 0.15, 0.06, (0.7, 0.85, 1.0), shape=12,
                                                         max_particles=80)])
    objects = [hub, rig, marker, reticle, sun, home, loading_screen(), hint_canvas()] + ground + pads + props + [dust]
    write("playground.json", {"name": "Playground", "objects": objects, "templates": []})
