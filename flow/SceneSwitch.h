// The scene loads the experience flow asks for: a plain switch to a scene of the scene
// list, or a background load whose activation the caller holds back.
//
// The flow components go through this seam rather than the scene manager directly so
// a test can stand in a loader whose progress it steps by hand; in the player it
// forwards to the engine's scene manager.
#pragma once

#include <memory>

class BackgroundSceneLoad {
public:
    virtual ~BackgroundSceneLoad() = default;
    // In [0, 1]; holds at exactly 0.9f while activation is held back.
    virtual float progress() const = 0;
    // Done: switched, or given up (failed() then says which).
    virtual bool isDone() const = 0;
    virtual bool failed() const = 0;
    virtual void setActivationAllowed(bool allowed) = 0;
};

class SceneSwitch {
public:
    virtual ~SceneSwitch() = default;
    // Whether the scene list has this index.
    virtual bool hasScene(int index) const = 0;
    // Replaces the current scene with scene `index` at the end of the frame.
    virtual void loadScene(int index) = 0;
    // Starts loading scene `index` in the background; nullptr if it could not start.
    virtual std::shared_ptr<BackgroundSceneLoad> loadSceneInBackground(int index) = 0;

    // The loader in use: a test's stand-in if one is installed, else the scene manager's.
    static SceneSwitch& current();
    // Installs a stand-in (nullptr restores the scene manager); the caller keeps it alive.
    static void setCurrent(SceneSwitch* s);
};
