"""What the controller samples share: the home camera with the hand's laser origin, a
world-space panel with a read-out text and buttons, the loader that leaves (on Back, on
the panel's Back button, or after the sample's time) for the samples menu, and the
combo pointer, which here also points at the sample's props."""
from .common import obj, r3, input_hub, reticle
from .menu import button, event_system, loading_screen, rect
from .samples_menu import main_camera, back_to

SAMPLES_MENU = 9
SECONDS = 120


def readout(width, height, pos=(0, 0), font=30):
    return obj("Readout", components=[
        rect(pos, (width, height)),
        {"component": "Text", "text": "", "fontSize": font, "alignment": "UpperLeft", "color": [0.85, 1, 0.9, 1],
         "raycastTarget": False}])


def panel(position, size, score_component, buttons=(), rotation=(0, 0, 0), text_size=None, text_pos=(0, 30)):
    """A world-space canvas (`size` in canvas units, 4.5 mm each) with the read-out on
    top, `buttons` ((name, text, on_click) each) in a row below it and the Back button
    last; `score_component` (if any) writes the read-out, else another object does."""
    w, h = size
    tw, th = text_size or (w - 40, h - 110)
    items = [readout(tw, th, text_pos)]
    row = list(buttons) + [("Back", "Back", [
        {"target": "Menu Loader", "component": "FirstPageLoader", "method": "LoadScene", "arg": SAMPLES_MENU}])]
    bw = min(180, (w - 40) / len(row) - 20)
    x0 = -(len(row) - 1) * (bw + 20) / 2
    for i, (name, text, on_click) in enumerate(row):
        items.append(button(name, text, (x0 + i * (bw + 20), -h / 2 + 45), (bw, 60), (0.3, 0.3, 0.38, 0.92),
                            on_click=on_click, font=24))
    return obj("Panel", position, rotation, scale=(0.0045, 0.0045, 0.0045), components=[
        {"component": "Canvas", "renderMode": "WorldSpace", "worldSize": [w, h]},
        {"component": "Image", "color": [0.03, 0.04, 0.06, 0.75], "raycastTarget": False}] +
        ([score_component] if score_component else []), children=items)


def pointer(layers, reach=12):
    """The hand's laser (or the head's gaze without a hand controller): it presses the
    panel's buttons and rests on what the sample lets it hit (`layers`)."""
    return [obj("Pointer", components=[{
        "component": "StandardComboPointer", "laserPointer": "Main Camera/Laser Origin", "hmd": "Main Camera",
        "reticle": "Reticle", "reticleColor": [0.6, 0.95, 1.0, 0.9], "reticleDistance": reach, "laserDistance": 2.5,
        "UIRaycast": True, "InputModule": "EventSystem", "colliderRaycast": True, "layersToCheck": layers,
        "laserStartColor": [0.5, 0.95, 1.0, 0.9], "laserEndColor": [0.7, 0.4, 1.0, 0.0],
        "laserMaterial": {"shader": "Particles/Additive", "color": [1, 1, 1]}}]),
        reticle(scale=0.06)]


def flow(first_selected="Panel/Back", seconds=SECONDS):
    """The input hub, the event system, the loader with the sample's time, the loading
    screen and Back."""
    loader = obj("Menu Loader", components=[
        {"component": "FirstPageLoader", "loadingscreenobj": "Loading Screen", "slider": "Loading Screen/Progress"},
        {"component": "SampleTimeout", "seconds": seconds, "loader": "Menu Loader", "scene": SAMPLES_MENU}])
    return [input_hub(), event_system(first_selected), loader, loading_screen(), back_to(SAMPLES_MENU)]


def camera(sky_top, sky_horizon, sky_bottom):
    from .common import set_sky
    cam = main_camera()
    set_sky(cam, sky_top, sky_horizon, sky_bottom)
    return cam
