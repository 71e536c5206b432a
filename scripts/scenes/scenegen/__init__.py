"""The scene generator: content/scenes/*.json are written by these modules, never by hand.

common.py holds the helpers every scene uses; each scene has a module of its own with a
build() that reads what it keeps from the current file and writes the scene. Run them all
(or some) with scripts/scenes/make_scenes.py.
"""

# Module name -> the scene file it writes, in the order make_scenes.py runs them.
SCENES = {
    "game": "game.json",
    "chooser": "chooser.json",
    "home": "home.json",
    "scene1": "scene1.json",
    "scene2": "scene2.json",
    "scene3": "scene3.json",
    "scene4": "scene4.json",
    "playground": "playground.json",
    "viewer": "viewer.json",
    "samples_menu": "samples.json",
    "diagnostics": "diagnostics.json",
    "bowling": "bowling.json",
    "steering": "steering.json",
    "shooting": "shooting.json",
}
