"""The diagnostics sample (content/scenes/diagnostics.json): a world-space read-out of the
live controller state and the input hub's events as they fire, a pad drawing with a dot
where the thumb is, and an arrow that turns with the controller and stretches with its
angular speed. The combo pointer (laser, or gaze without a hand controller) shows what it
is on; Back, the panel's button or the end of its time returns to the samples menu."""
from .common import obj, mesh, set_sky, write, input_hub
from .menu import button, event_system, loading_screen, combo_pointer, rect
from .samples_menu import main_camera, back_to

SAMPLES_MENU = 9
SECONDS = 60


def build():
    cam = main_camera()
    set_sky(cam, (0.03, 0.03, 0.05), (0.1, 0.12, 0.16), (0.01, 0.01, 0.02))
    readout = obj("Readout", components=[
        {"component": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 1], "anchoredPosition": [250, -20],
         "sizeDelta": [460, -60]},
        {"component": "Text", "text": "", "fontSize": 22, "alignment": "UpperLeft", "color": [0.85, 1, 0.9, 1],
         "raycastTarget": False}])
    dot = obj("Dot", components=[rect((0, 0), (18, 18)), {"component": "Image", "color": [1, 0.8, 0.3, 1],
                                                          "raycastTarget": False}])
    pad = obj("Pad", components=[rect((250, 40), (140, 140)), {"component": "Image", "color": [0.2, 0.25, 0.3, 0.9],
                                                               "raycastTarget": False}],
              children=[obj("Cross H", components=[rect((0, 0), (140, 2)), {
                  "component": "Image", "color": [0.4, 0.45, 0.5, 1], "raycastTarget": False}]),
                        obj("Cross V", components=[rect((0, 0), (2, 140)), {
                            "component": "Image", "color": [0.4, 0.45, 0.5, 1], "raycastTarget": False}]),
                        dot])
    back = button("Back", "Back", (250, -170), (180, 60), (0.3, 0.3, 0.38, 0.92), on_click=[
        {"target": "Menu Loader", "component": "FirstPageLoader", "method": "LoadScene", "arg": SAMPLES_MENU}],
        font=24)
    panel = obj("Panel", (0, 1.5, 3.0), scale=(0.0045, 0.0045, 0.0045), components=[
        {"component": "Canvas", "renderMode": "WorldSpace", "worldSize": [800, 440]},
        {"component": "Image", "color": [0.03, 0.04, 0.06, 0.75], "raycastTarget": False},
        {"component": "ControllerDiagnostics", "text": "Panel/Readout", "padDot": "Panel/Pad/Dot", "padRadius": 61,
         "arrow": "Arrow", "pointer": "Pointer", "uiModule": "EventSystem", "eventLines": 6}],
        children=[readout, pad, back])
    # The arrow points along the controller's forward (+Z) from its pivot.
    arrow = obj("Arrow", (1.35, 1.1, 2.6), scale=(1, 1, 1), children=[
        obj("Shaft", (0, 0, 0.15), scale=(0.025, 0.025, 0.3), components=[mesh("Cube", "Unlit", (0.4, 0.9, 1.0))]),
        obj("Head", (0, 0, 0.33), scale=(0.07, 0.07, 0.07), components=[mesh("Sphere", "Unlit", (1.0, 0.8, 0.3))])])
    loader = obj("Menu Loader", components=[
        {"component": "FirstPageLoader", "loadingscreenobj": "Loading Screen", "slider": "Loading Screen/Progress"},
        {"component": "SampleTimeout", "seconds": SECONDS, "loader": "Menu Loader", "scene": SAMPLES_MENU}])
    light = obj("Directional Light", (0, 3, 0), (50, -30, 0), components=[
        {"component": "Light", "type": "Directional", "color": [0.9, 0.9, 1], "intensity": 0.6}])
    objects = [cam, light, input_hub(), event_system("Panel/Back"), panel, arrow, loader, loading_screen(),
               back_to(SAMPLES_MENU)] + combo_pointer()
    write("diagnostics.json", {"name": "Diagnostics", "objects": objects, "templates": []})
