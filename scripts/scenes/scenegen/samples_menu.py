"""The samples menu (content/scenes/samples.json): a world-space button per sample scene of
the controller layer, pressed with the laser, the gaze or the mouse; Back goes home."""
import json
import os

from .common import SCENES, obj, set_sky, write, input_hub
from .menu import button, event_system, loading_screen, combo_pointer, rect

HOME_SCENE = 5
# (button text, scene index, what it shows)
SAMPLES = [("Diagnostics", 10, "live controller state and hub events"),
           ("Playground", 7, "teleport, grab and throw"),
           ("Bowling", 11, "grab, swing and bowl at ten pins"),
           ("Steering", 12, "roll a ball into the ring with the thumb"),
           ("Shooting", 13, "turn and shoot the targets round you")]


def main_camera():
    # The home scene's camera, so the samples look as home does; the laser leaves from
    # its Laser Origin (the controller's pose is in the head's frame).
    with open(os.path.join(SCENES, "home.json")) as f:
        cam = next(o for o in json.load(f)["objects"] if o["name"] == "Main Camera")
    cam["children"] = [obj("Laser Origin")]
    return cam


def back_to(scene, loader="Menu Loader"):
    return obj("Back Button", components=[
        {"component": "CustomButtonVoidController", "myButton": "Back", "onClickStart": [
            {"target": loader, "component": "FirstPageLoader", "method": "LoadScene", "arg": scene}]}])


def build():
    cam = main_camera()
    set_sky(cam, (0.02, 0.05, 0.06), (0.08, 0.2, 0.2), (0.01, 0.02, 0.03))
    items = []
    # Two on the top row, the play samples below them, Home last.
    spots = [(-130, 60), (130, 60), (-260, -45), (0, -45), (260, -45)]
    for (text, index, _), spot in zip(SAMPLES, spots):
        items.append(button(f"Go {text}", text, spot, (235, 78), (0.15, 0.4, 0.42, 0.92), on_click=[
            {"target": "Menu Loader", "component": "FirstPageLoader", "method": "LoadScene", "arg": index}]))
    items.append(button("Go Home", "Home", (0, -150), (235, 56), (0.3, 0.3, 0.38, 0.92), on_click=[
        {"target": "Menu Loader", "component": "FirstPageLoader", "method": "LoadScene", "arg": HOME_SCENE}],
        font=24))
    caption = obj("Caption", components=[
        rect((0, 160), (760, 70)),
        {"component": "Text", "text": "Samples of the controller layer: point with the laser, the gaze or the mouse",
         "fontSize": 22, "alignment": "MiddleCenter", "color": [0.8, 0.95, 0.95, 1], "raycastTarget": False}])
    canvas = obj("Menu", (0, 1.45, 3.2), scale=(0.0045, 0.0045, 0.0045), components=[
        {"component": "Canvas", "renderMode": "WorldSpace", "worldSize": [800, 420]},
        {"component": "Image", "color": [0.03, 0.08, 0.09, 0.6], "raycastTarget": False}],
        children=[caption] + items)
    loader = obj("Menu Loader", components=[
        {"component": "FirstPageLoader", "loadingscreenobj": "Loading Screen", "slider": "Loading Screen/Progress"}])
    light = obj("Directional Light", (0, 3, 0), (50, -30, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.8, 0.9, 1], "intensity": 0.6}])
    objects = [cam, light, input_hub(), event_system("Menu/Go Diagnostics"), canvas, loader, loading_screen(),
               back_to(HOME_SCENE)] + combo_pointer()
    write("samples.json", {"name": "Samples", "objects": objects, "templates": []})
