"""UI pieces: widgets on canvases, the event system with the mouse and controller
modules, the loading screen, and the home scene's menu of scenes."""
import json
import os

from .common import SCENES, obj, r3, input_hub, reticle


def rect(pos, size, anchor=(0.5, 0.5)):
    return {"component": "UiRect", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def label(text, size, colour=(0.95, 0.95, 1, 1), align="MiddleCenter"):
    return obj("Label", components=[
        {"component": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"component": "Text", "text": text, "fontSize": size, "alignment": align, "color": r3(colour),
         "raycastTarget": False}])


def button(name, text, pos, size, colour, on_click=(), on_press=(), on_release=(), font=28):
    b = {"component": "Button", "onClick": list(on_click), "onPress": list(on_press), "onRelease": list(on_release),
         "highlightedColor": [1.25, 1.25, 1.3, 1], "pressedColor": [0.7, 0.7, 0.75, 1],
         "selectedColor": [1.15, 1.15, 1.2, 1]}
    return obj(name, components=[rect(pos, size), {"component": "Image", "color": r3(colour)}, b],
               children=[label(text, font)])


def event_system(first_selected=None, controller=True):
    # The mouse module first: it takes over only while the mouse (or its keys) is used;
    # the controller's module has the UI otherwise.
    comps = [{"component": "EventSystem"} | ({"firstSelected": first_selected} if first_selected else {}),
             {"component": "MouseInputModule"}]
    if controller:
        comps.append({"component": "TactoModule"})
    return obj("EventSystem", components=comps)


def loading_screen():
    # The chooser's loading screen, as the chooser has it.
    with open(os.path.join(SCENES, "chooser.json")) as f:
        for o in json.load(f)["objects"]:
            if o["name"] == "Loading Screen":
                return o
    raise RuntimeError("chooser.json has no Loading Screen")


def combo_pointer():
    # The controller's laser while a hand controller is in use, the head's gaze
    # otherwise; both aim at the world-space menu through the controller UI module.
    return [obj("Pointer", components=[{
        "component": "StandardComboPointer", "laserPointer": "Main Camera/Laser Origin", "hmd": "Main Camera",
        "reticle": "Reticle", "reticleColor": [0.6, 0.95, 1.0, 0.9], "reticleDistance": 12, "laserDistance": 2.5,
        "UIRaycast": True, "InputModule": "EventSystem", "colliderRaycast": False,
        "laserStartColor": [0.5, 0.95, 1.0, 0.9], "laserEndColor": [0.7, 0.4, 1.0, 0.0],
        "laserMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}]),
        reticle(scale=0.06)]


# The scenes the home menu offers: (button text, scene index).
MENU_SCENES = [("Pulse Ring", 1), ("Alien Field", 2), ("Bar Hall", 3), ("Orbit", 4),
               ("Beat Game", 6), ("Desktop Viewer", 8), ("Playground", 7), ("Samples", 9)]


def home_menu(position=(0, 1.45, 3.2)):
    hues = [(0.55, 0.2, 0.45), (0.2, 0.45, 0.3), (0.55, 0.35, 0.15), (0.2, 0.3, 0.55),
            (0.45, 0.2, 0.55), (0.3, 0.35, 0.4), (0.2, 0.45, 0.5), (0.15, 0.4, 0.42)]
    items = []
    for i, ((text, index), col) in enumerate(zip(MENU_SCENES, hues)):
        x = -255 + 255 * (i % 3)
        y = 95 - 95 * (i // 3)
        items.append(button(f"Go {text}", text, (x, y), (235, 78), col + (0.92,), on_click=[
            {"target": "Menu Loader", "component": "FirstPageLoader", "method": "LoadScene", "arg": index}]))
    volume = obj("Volume", components=[
        rect((60, -205), (520, 34)),
        {"component": "Slider", "value": 1, "backgroundColor": [0.15, 0.15, 0.2, 0.9],
         "fillColor": [0.55, 0.75, 1.0, 1.0],
         "onValueChanged": [{"target": "Song Shuffle", "component": "AudioSource", "method": "setVolume",
                             "arg": "dynamic"}]}])
    volume_label = obj("Volume Label", components=[
        rect((-300, -205), (160, 40)),
        {"component": "Text", "text": "Volume", "fontSize": 26, "alignment": "MiddleRight",
         "color": [0.85, 0.85, 0.95, 1], "raycastTarget": False}])
    canvas = obj("Menu", position, scale=(0.0045, 0.0045, 0.0045), components=[
        {"component": "Canvas", "renderMode": "WorldSpace", "worldSize": [800, 480]},
        {"component": "Image", "color": [0.05, 0.04, 0.1, 0.55], "raycastTarget": False}],
        children=items + [volume_label, volume])
    loader = obj("Menu Loader", components=[
        {"component": "FirstPageLoader", "loadingscreenobj": "Loading Screen", "slider": "Loading Screen/Progress"}])
    return [input_hub(), event_system("Menu/Go Pulse Ring"), canvas, loader, loading_screen()] + combo_pointer()
