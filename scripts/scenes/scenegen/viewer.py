"""The desktop viewer (content/scenes/viewer.json): a small town seen without the headset.
On-screen arrow buttons (or W A S D) fly the camera while held, the sun turns through a
day and switches the street lamps on at night, F1 shows the help, and holding Escape
quits (only here: elsewhere Escape is the controller's Back)."""
import math

from .common import obj, mesh, floor, set_sky, write, point_light
from .menu import button, event_system, rect


def camera_op(op):
    return {"target": "Main Camera", "component": "CameraScript", "method": op}


def build():
    cam = obj("Main Camera", (0, 1.7, -9), components=[
        {"component": "Camera", "fieldOfView": 60},
        {"component": "CameraScript", "speed": 3, "angularSpeed": 60}])
    cam["tag"] = "MainCamera"
    set_sky(cam, (0.2, 0.35, 0.7), (0.7, 0.75, 0.85), (0.25, 0.25, 0.28))
    # The sun: starts mid-morning and runs a day in two minutes.
    lamps = []
    night = []
    for i in range(6):
        side = -1 if i % 2 == 0 else 1
        z = -4 + 4 * (i // 2)
        name = f"Lamp {i}"
        lamps.append(obj(name, (3.2 * side, 0, z), components=[], children=[
            obj("Head", (0, 3, 0), scale=(0.35, 0.35, 0.35), components=[
                mesh("Sphere", "Lit", (0.9, 0.85, 0.6), (0, 0, 0))], children=[
                obj("Light", components=[point_light((1, 0.85, 0.55), 2.5, 7)])]),
            obj("Post", (0, 1.5, 0), scale=(0.12, 3, 0.12), components=[mesh("Cube", "Lit", (0.2, 0.2, 0.22))])]))
        night.append(f"Lamps/{name}/Head/Light")
    sun = obj("Sun", (0, 10, 0), (60, -30, 0), components=[
        {"component": "Light", "type": "Directional", "color": [1, 0.95, 0.85], "intensity": 1},
        {"component": "RotateLight", "m_NightLights": night, "rotateSpeed": 3, "timeToLightsOn": 22,
         "timeToLightsOff": 6}])
    houses = []
    for i in range(8):
        side = -1 if i % 2 == 0 else 1
        z = -6 + 3.5 * (i // 2)
        h = 2 + (i * 7 % 5) * 0.6
        hue = [(0.75, 0.55, 0.45), (0.6, 0.65, 0.75), (0.8, 0.75, 0.55), (0.55, 0.7, 0.55)][i % 4]
        houses.append(obj(f"House {i}", (7 * side, h / 2, z), (0, 0, 0), (3, h, 3), components=[mesh("Cube", "Lit", hue)]))
    arrows = [("Forward", "^", (0, 75), "OnBtnForwDown"), ("Back", "v", (0, -75), "OnBtnBackDown"),
              ("Left", "<", (-80, 0), "OnBtnLeftDown"), ("Right", ">", (80, 0), "OnBtnRightDown")]
    pad = obj("Arrows", components=[rect((150, 150), (260, 230), anchor=(0, 0))], children=[
        button(n, t, p, (70, 64), (0.15, 0.17, 0.25, 0.85), on_press=[camera_op(op)],
               on_release=[camera_op("BtnStop")], font=34) for n, t, p, op in arrows])
    help_text = obj("Help", components=[
        {"component": "UiRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "anchoredPosition": [250, -80],
         "sizeDelta": [460, 140]},
        {"component": "Text", "text": "Press F1 to instructions.", "fontSize": 22, "alignment": "UpperLeft",
         "color": [1, 1, 1, 1], "raycastTarget": False},
        {"component": "ToggleText"}])
    controls = obj("Controls", components=[
        {"component": "Canvas", "renderMode": "ScreenSpaceOverlay", "referenceResolution": [1280, 720]},
        {"component": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
        children=[pad, help_text])
    keys = obj("Keys", components=[
        {"component": "KeyActions", "key": k, "onKeyDown": [camera_op(op)], "onKeyUp": [camera_op("BtnStop")]}
        for k, op in (("w", "OnBtnForwDown"), ("s", "OnBtnBackDown"), ("a", "OnBtnLeftDown"), ("d", "OnBtnRightDown"))])
    quit_ = obj("Quit", components=[{"component": "GameControl"}])
    objects = [cam, sun, floor((0.3, 0.4, 0.3), size=60), obj("Road", (0, 0.01, 0), scale=(0.4, 1, 3), components=[
        mesh("Plane", "Lit", (0.2, 0.2, 0.22))]), obj("Lamps", children=lamps), obj("Houses", children=houses),
        controls, keys, quit_, event_system(controller=False)]
    write("viewer.json", {"name": "Desktop Viewer", "objects": objects, "templates": []})
