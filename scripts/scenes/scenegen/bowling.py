"""The bowling sample (content/scenes/bowling.json): grab the ball off its rack with the
laser and the trigger, swing the controller forward and let go to bowl it down the lane;
ten pins (rigid bodies) fall, and the panel counts them. A few seconds after each throw
the pins stand up again and the ball goes back on the rack.

Controls (desktop in brackets): point at the ball and hold the trigger [left button],
swing up and forward and let go mid-swing; Reset on the panel stands the pins at once;
Back [Escape] or the panel's Back returns to the samples menu."""
import math

from .common import obj, mesh, hsv, scaled, write
from .sample_scene import panel, pointer, flow, camera

BALL_LAYER = 9
# The ball rests on its rack where the hand's ray meets it pitched 25 degrees down, 2 m
# out (the hand hangs 0.3 m below and ahead of the head, 0.2 m to the right); once
# grabbed it hangs 1 m from the hand, so a swing down and forward stays above the floor.
HAND = (0.2, 1.3, 0.3)
GRAB_PITCH, GRAB_DISTANCE, HOLD_DISTANCE = 25, 2.0, 1.0
BALL_RADIUS = 0.14
HEAD_PIN_Z, PIN_SPACING = 9.0, 0.36
PIN_HEIGHT, PIN_RADIUS = 0.5, 0.08


def ball_spot():
    p = math.radians(GRAB_PITCH)
    return (HAND[0], HAND[1] - GRAB_DISTANCE * math.sin(p), HAND[2] + GRAB_DISTANCE * math.cos(p))


def pin_spots():
    # The usual triangle, the head pin nearest the bowler.
    spots = []
    for row in range(4):
        for k in range(row + 1):
            spots.append(((k - row / 2) * PIN_SPACING, HEAD_PIN_Z + row * PIN_SPACING * math.sqrt(3) / 2))
    return spots


def box(name, position, size, colour, emission=None, friction=0.4):
    return obj(name, position, scale=size, components=[mesh("Cube", "Lit", colour, emission),
                                                       {"component": "BoxCollider", "friction": friction}])


def build():
    cam = camera((0.04, 0.03, 0.08), (0.2, 0.12, 0.22), (0.02, 0.01, 0.03))
    bx, by, bz = ball_spot()
    rack_top = by - BALL_RADIUS
    ball = obj("Ball", (bx, by, bz), scale=(2 * BALL_RADIUS,) * 3, components=[
        mesh("Sphere", "Lit", hsv(0.6, 0.8, 0.8), scaled(hsv(0.6, 0.9, 1), 0.35)),
        {"component": "SphereCollider", "radius": 0.5, "friction": 0.3, "bounciness": 0.1},
        {"component": "RigidBody", "mass": 6, "drag": 0.02, "angularDrag": 0.05, "continuous": True,
         "interpolate": True},
        {"component": "StandardGrabReceiver", "grabCondtion": "GearVRTriggerPressed",
         "dropCondition": "ThrowAvgLastTwoFrames", "throwSensitivity": 2.0, "forceDepthToDistance": True,
         "forcedDistance": HOLD_DISTANCE}])
    ball["layer"] = BALL_LAYER
    rack = box("Ball Rack", (bx, rack_top / 2, bz), (0.5, rack_top, 0.5), (0.25, 0.22, 0.3))
    pins = []
    for i, (x, z) in enumerate(pin_spots()):
        pins.append(obj(f"Pin {i + 1}", (x, PIN_HEIGHT / 2, z), scale=(2 * PIN_RADIUS, PIN_HEIGHT / 2, 2 * PIN_RADIUS),
                        components=[mesh("Cylinder", "Lit", (0.95, 0.93, 0.9), (0.15, 0.14, 0.13)),
                                    {"component": "BoxCollider", "size": [0.8, 2, 0.8], "friction": 0.4},
                                    {"component": "RigidBody", "mass": 1.5, "drag": 0.05, "angularDrag": 0.3,
                                     "continuous": True}],
                        children=[obj("Stripe", (0, 0.55, 0), scale=(1.02, 0.08, 1.02), components=[
                            mesh("Cylinder", "Lit", (0.85, 0.1, 0.15))])]))
    lane_end = HEAD_PIN_Z + 2.5
    ground = [
        box("Floor", (0, -0.25, 8), (12, 0.5, 24), (0.08, 0.07, 0.1), friction=0.5),
        # The lane is only a colour on the floor; the bumpers keep the ball on it.
        obj("Lane", (0, 0.003, (1.5 + lane_end) / 2), scale=(1.4, 0.006, lane_end - 1.5), components=[
            mesh("Cube", "Lit", (0.55, 0.4, 0.25), (0.08, 0.05, 0.02))]),
        box("Left Bumper", (-0.8, 0.08, (1.5 + lane_end) / 2), (0.12, 0.16, lane_end - 1.5), hsv(0.9, 0.6, 0.7),
            scaled(hsv(0.9, 0.8, 1), 0.4), friction=0.1),
        box("Right Bumper", (0.8, 0.08, (1.5 + lane_end) / 2), (0.12, 0.16, lane_end - 1.5), hsv(0.9, 0.6, 0.7),
            scaled(hsv(0.9, 0.8, 1), 0.4), friction=0.1),
        box("Back Wall", (0, 0.6, lane_end + 1.2), (6, 1.2, 0.3), (0.12, 0.1, 0.16)),
        # The pit behind the pins: a fallen pin slides off the lane into it.
        obj("Pit Glow", (0, 0.004, lane_end + 0.5), scale=(3, 0.006, 1), components=[
            mesh("Cube", "Unlit", hsv(0.75, 0.6, 0.35))]),
        rack,
    ]
    lights = [
        obj("Directional Light", (0, 3, 0), (50, -20, 0), components=[
            {"component": "Light", "type": "Directional", "color": [0.9, 0.85, 1], "intensity": 0.7}]),
        obj("Pin Light", (0, 2.5, HEAD_PIN_Z + 0.5), components=[
            {"component": "Light", "type": "Point", "color": [1, 0.9, 0.8], "intensity": 2.5, "range": 6}]),
    ]
    counter = {"component": "PinCounter", "pins": [f"Pin {i + 1}" for i in range(len(pins))], "ball": "Ball",
               "text": "Panel/Readout", "downDegrees": 45, "dropHeight": 0.3, "resetDelay": 8}
    board = panel((-2.0, 1.55, 4.4), (520, 330), counter, rotation=(0, -28, 0), buttons=[
        ("Reset", "Reset", [{"target": "Panel", "component": "PinCounter", "method": "ResetPins"}])])
    objects = [cam] + lights + flow() + [board, ball] + pins + ground + pointer(1 << BALL_LAYER)
    write("bowling.json", {"name": "Bowling", "objects": objects, "templates": []})
