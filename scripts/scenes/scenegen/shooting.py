"""The turn-and-shoot sample (content/scenes/shooting.json): targets from the object pool
stand up all round the listener and drift sideways; swipe the touchpad to turn, point and
pull the trigger to hit them. The panel (it turns with you) counts hits and misses and
switches between the laser, the head's gaze and the arc; a ring of lights around the
range spins with the music and jumps at every hit.

Controls (desktop in brackets): swipe the touchpad left or right to turn [Shift with A or
D, or sweep the gamepad's left stick; or look round with the right mouse button held];
aim [the mouse] and pull the trigger [left button] to shoot; Laser, Gaze and Arc on the
panel switch the pointer; Back [Escape] or the panel's Back returns to the samples menu."""
import math

from .common import obj, mesh, hsv, scaled, write, analysis
from .menu import button, event_system, loading_screen, rect
from .sample_scene import panel, flow, camera

TARGET_LAYER = 9
# Where the targets stand up, in turn (degrees clockwise from ahead, metres above the
# eyes' height less 1.6): ahead first, then behind the right shoulder, then the left.
ANGLES = [0, 35, 120, 160, -100, -30, 70, -150]
HEIGHTS = [0.3, 0.8, 0.5, 0.1, 0.4, 0.9, 0.6, 0.2]
DISTANCE = 7
RING_RADIUS = 9.5
RING_LIGHTS = 28


def pointer_reticle(name, colour, scale):
    return obj(name, scale=(scale,) * 3, components=[mesh("Sphere", "Unlit/Transparent", tuple(colour[:3]) + (0.9,))])


def pointers():
    """The laser and the arc leave the hand; the gaze looks out of the head. Only one is
    on at a time (the panel's buttons switch them); each carries its own reticle."""
    ui = {"UIRaycast": True, "InputModule": "EventSystem", "colliderRaycast": True, "layersToCheck": 1 << TARGET_LAYER}
    laser_colour, arc_colour, gaze_colour = (1.0, 0.45, 0.3, 0.9), (0.4, 0.9, 1.0, 0.9), (0.8, 1.0, 0.6, 0.9)
    laser = obj("Laser", components=[dict({
        "component": "StandardLaserPointer", "laserMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]},
        "laserStartColor": list(laser_colour), "laserEndColor": [1.0, 0.45, 0.3, 0.0], "laserDistance": 3,
        "reticle": "Player Rig/Hand/Laser/Laser Reticle", "reticleDistance": 20, "reticleColor": list(laser_colour)},
        **ui)], children=[pointer_reticle("Laser Reticle", laser_colour, 0.2)])
    arc = obj("Arc", active=False, components=[dict({
        "component": "StandardCurvedLaserPointer", "laserMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]},
        "laserStartColor": list(arc_colour), "laserEndColor": [0.4, 0.9, 1.0, 0.2], "segmentsCount": 30,
        "segmentLength": 0.5, "segmentCurveDegrees": 0.6, "reticle": "Player Rig/Hand/Arc/Arc Reticle",
        "reticleColor": list(arc_colour)}, **ui)], children=[pointer_reticle("Arc Reticle", arc_colour, 0.2)])
    gaze = obj("Gaze", active=False, components=[dict({
        "component": "StandardGazePointer", "reticle": "Player Rig/Main Camera/Gaze/Gaze Reticle",
        "reticleDistance": 20, "reticleColor": list(gaze_colour)}, **ui)],
        children=[pointer_reticle("Gaze Reticle", gaze_colour, 0.2)])
    return laser, arc, gaze


def target_template():
    colour = hsv(0.08, 0.8, 0.9)
    t = obj("Target", scale=(0.8, 0.8, 0.8), active=False, components=[
        mesh("Sphere", "Lit", colour, scaled(colour, 0.2)),
        {"component": "SphereCollider", "radius": 0.5},
        {"component": "ShootingTarget", "lifetime": 10, "glow": scaled(colour, 0.2) + [1],
         "highlight": [1.0, 0.85, 0.4, 1]},
        # Drifts along its right: across the view of whoever it faces.
        {"component": "CameraMovement", "speed": 0.3, "lerpSpeed": 1},
        {"component": "StandardPointerReceiver",
         "onHoverEnter": [{"target": "$templates/Target", "component": "ShootingTarget", "method": "Highlight"}],
         "onHoverExit": [{"target": "$templates/Target", "component": "ShootingTarget", "method": "Unhighlight"}]},
        {"component": "StandardPointerClickReceiver", "buttonCondition": "GearVRTriggerPressed",
         "onHoverClickStart": [{"target": "$templates/Target", "component": "ShootingTarget", "method": "Hit"}]}],
        children=[obj("Bullseye", (0, 0, 0.46), scale=(0.5, 0.5, 0.12), components=[
            mesh("Sphere", "Unlit", (1.0, 0.95, 0.85))])])
    t["layer"] = TARGET_LAYER
    return t


def build():
    cam = camera((0.06, 0.02, 0.03), (0.3, 0.12, 0.1), (0.02, 0.01, 0.01))
    laser, arc, gaze = pointers()
    cam["children"] = [gaze]
    switch = [{"target": "Pointer Switch", "component": "pointerSwitch", "method": m} for m in
              ("switchToLaser", "switchToGaze", "switchToCurved")]
    board = panel((-1.9, 1.25, 3.9), (640, 300), None, rotation=(0, -30, 0), buttons=[
        ("Use Laser", "Laser", [switch[0]]), ("Use Gaze", "Gaze", [switch[1]]), ("Use Arc", "Arc", [switch[2]])])
    # The rig turns with the swipe; the hand and the head (and the panel) turn with it.
    rig = obj("Player Rig", components=[
        {"component": "StandardTouchpadController", "axisHorizontal": "YAxis", "axisVertical": "None",
         "action": "Rotation", "sensitivity": 40}],
        children=[cam, obj("Hand", (0, 1.6, 0), children=[laser, arc]), board])
    pointer_switch = obj("Pointer Switch", components=[{
        "component": "pointerSwitch", "laserPointer": "Player Rig/Hand/Laser", "gazePointer": "Player Rig/Main Camera/Gaze",
        "curvedPointer": "Player Rig/Hand/Arc"}])
    range_ = obj("Range", components=[{
        "component": "TargetRange", "poolName": "Target", "centre": "Range", "angles": ANGLES, "heights": HEIGHTS,
        "distance": DISTANCE, "interval": 2.0, "maxTargets": 3, "text": "Player Rig/Panel/Readout",
        "pointers": ["Player Rig/Hand/Laser", "Player Rig/Main Camera/Gaze", "Player Rig/Hand/Arc"],
        "onHit": [{"target": "Range Ring", "component": "CircleWaveform", "method": "Bump", "arg": True}]}])
    range_["position"] = [0, 1.6, 0]
    pool = obj("Pool", components=[{"component": "ObjectPooler", "ObjectsToPool": [
        {"name": "Target", "template": "$templates/Target", "poolSize": 4, "canGrow": True}]}])
    lights_ = []
    for i in range(RING_LIGHTS):
        hue = 0.95 + 0.15 * math.sin(2 * math.pi * i / RING_LIGHTS)
        lights_.append(obj(f"Light {i}", scale=(0.3, 0.3, 0.3), components=[
            mesh("Sphere", "Unlit", hsv(hue, 0.7, 1))]))
    # The ring's plane is its right-up plane: turned flat round the range.
    ring = obj("Range Ring", (0, 0.15, 0), (-90, 0, 0), components=[{
        "component": "CircleWaveform", "audioIndex": 0, "frequencyRange": "Bass", "amplitude": 3,
        "objects": [f"Range Ring/Light {i}" for i in range(RING_LIGHTS)], "rotationSpeed": 8,
        "radius": RING_RADIUS, "lerpSpeed": 6}], children=lights_)
    music = obj("Music", components=[{"component": "AudioSource", "clip": "songs/house_124.flac", "loop": True,
                                      "playOnCreate": True, "volume": 0.6}])
    sampler = analysis()
    sampler["components"][0]["audioSources"] = ["Music"]
    ground = obj("Floor", (0, -0.25, 0), scale=(40, 0.5, 40), components=[
        mesh("Cube", "Lit", (0.1, 0.06, 0.07), (0.02, 0.005, 0.005))])
    sun = obj("Directional Light", (0, 5, 0), (50, 30, 0), components=[
        {"component": "Light", "type": "Directional", "color": [1, 0.9, 0.85], "intensity": 0.8}])
    objects = [rig, sun, ground, music, sampler, ring, pool, range_, pointer_switch] + \
        flow("Player Rig/Panel/Use Laser")
    write("shooting.json", {"name": "Shooting", "objects": objects, "templates": [target_template()]})
