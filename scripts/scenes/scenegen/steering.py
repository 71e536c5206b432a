"""The steering sample (content/scenes/steering.json): from a balcony over a walled
arena, roll a ball (a rigid body) into the glowing ring. The thumb on the touchpad moves
a marker over the floor (the touch d-pad locomotion controller) and the ball rolls after
it; each goal moves the ring to another spot, and the panel shows the goals and times.

Controls (desktop in brackets): thumb on the touchpad away from its centre [W A S D]
moves the marker that way; Back [Escape] or the panel's Back returns to the samples
menu."""
from .common import obj, mesh, hsv, scaled, write, point_light
from .sample_scene import panel, pointer, flow, camera

ARENA_CENTRE = (0, 0, 8)
ARENA_HALF = 5.5
BALL_START = (0, 0.35, 4)
BALL_RADIUS = 0.35
# The ring's spots, in turn: the first up and to the right of the ball.
GOAL_SPOTS = [(2.5, 9), (-3, 11.5), (-2.5, 5), (3.5, 12)]
BALCONY_HEIGHT = 1.4


def wall(name, position, size):
    return obj(name, position, scale=size, components=[
        mesh("Cube", "Lit", (0.2, 0.22, 0.3), (0.02, 0.03, 0.05)), {"component": "BoxCollider", "friction": 0.2,
                                                                    "bounciness": 0.4}])


def build():
    cam = camera((0.02, 0.06, 0.1), (0.12, 0.25, 0.3), (0.01, 0.02, 0.03))
    cam["position"] = [0, 1.6 + BALCONY_HEIGHT, 0]
    cx, _, cz = ARENA_CENTRE
    h = ARENA_HALF
    arena = [
        obj("Floor", (cx, -0.25, cz), scale=(2 * h + 1, 0.5, 2 * h + 1), components=[
            mesh("Cube", "Lit", (0.1, 0.2, 0.22), (0.01, 0.03, 0.03)), {"component": "BoxCollider", "friction": 0.6}]),
        wall("North Wall", (cx, 0.3, cz + h + 0.25), (2 * h + 1, 0.6, 0.5)),
        wall("South Wall", (cx, 0.3, cz - h - 0.25), (2 * h + 1, 0.6, 0.5)),
        wall("East Wall", (cx + h + 0.25, 0.3, cz), (0.5, 0.6, 2 * h + 1)),
        wall("West Wall", (cx - h - 0.25, 0.3, cz), (0.5, 0.6, 2 * h + 1)),
        # A few blocks to steer round.
        wall("Block 1", (0.8, 0.4, 7.5), (1.2, 0.8, 0.6)),
        wall("Block 2", (-1.2, 0.4, 9.5), (0.6, 0.8, 1.6)),
        obj("Balcony", (0, BALCONY_HEIGHT / 2, 0), scale=(3, BALCONY_HEIGHT, 2), components=[
            mesh("Cube", "Lit", (0.15, 0.15, 0.2))]),
    ]
    ball = obj("Ball", BALL_START, scale=(2 * BALL_RADIUS,) * 3, components=[
        mesh("Sphere", "Lit", hsv(0.1, 0.8, 0.95), scaled(hsv(0.1, 0.9, 1), 0.3)),
        {"component": "SphereCollider", "radius": 0.5, "friction": 0.6, "bounciness": 0.3},
        {"component": "RigidBody", "mass": 2, "drag": 0.05, "angularDrag": 0.3, "continuous": True,
         "interpolate": True},
        {"component": "BallSteer", "target": "Steer Marker", "pull": 6, "damping": 2.5, "maxAcceleration": 12,
         "leash": 2.5, "arenaCentre": list(ARENA_CENTRE), "arenaHalfSize": [h - 0.4, h - 0.4]}])
    # What the thumb moves: the touch d-pad pushes the marker over the floor (x right,
    # z forward), the ball rolls after it.
    marker = obj("Steer Marker", (BALL_START[0], 0.02, BALL_START[2]), scale=(0.5, 0.01, 0.5), components=[
        mesh("Cylinder", "Unlit/Transparent", (1.0, 0.85, 0.3, 0.7)),
        {"component": "StandardTouchDpadController", "deadZone": 0.2, "sensitivity": 0.35, "axisHorizontal": "XAxis",
         "axisVertical": "ZAxis", "action": "Position"}])
    gx, gz = GOAL_SPOTS[0]
    spots = [obj(f"Goal Spot {i + 1}", (x, 0.5, z)) for i, (x, z) in enumerate(GOAL_SPOTS[1:] + GOAL_SPOTS[:1])]
    goal = obj("Goal", (gx, 0.5, gz), components=[
        {"component": "BoxCollider", "isTrigger": True, "size": [1.0, 1.0, 1.0]},
        point_light(hsv(0.4, 0.7, 1), 2.5, 3)],
        children=[obj("Ring", (0, -0.45, 0), scale=(1.3, 0.04, 1.3), components=[
            mesh("Cylinder", "Unlit", hsv(0.4, 0.7, 1))]),
                  obj("Glow", (0, -0.3, 0), scale=(0.9, 0.3, 0.9), components=[
                      mesh("Cylinder", "Unlit/Transparent", hsv(0.4, 0.5, 1, 0.25))])])
    goal["components"].insert(0, {"component": "GoalZone", "ball": "Ball", "spots": [s["name"] for s in spots],
                                  "text": "Panel/Readout"})
    # The goal writes the panel.
    board = panel((-2.3, 2.6, 4.4), (520, 300), None, rotation=(0, -28, 0))
    lights = [obj("Directional Light", (0, 5, 0), (55, 20, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.85, 0.95, 1], "intensity": 0.8}])]
    objects = [cam] + lights + flow() + [board, ball, marker, goal] + spots + arena + pointer(0)
    write("steering.json", {"name": "Steering", "objects": objects, "templates": []})
