// The controller diagnostics as an overlay over any scene: a screen canvas in the upper
// left with the read-out, shown or hidden with F3 on the desktop. The player adds it to
// every scene it opens when asked to (`--diagnostics`, shown from the start) and on the
// desktop (hidden until F3).
#pragma once

#include "host/scene/Scene.h"

class DiagnosticsOverlay : public Behaviour {
public:
    Ref<SceneObject> panel; // what F3 shows and hides
    bool shown = false;

    void onFirstFrame() override;
    void onFrame() override;
    static void Describe(ComponentType<DiagnosticsOverlay>& t);
};

// Adds the overlay object ("Diagnostics Overlay") to a scene that is about to start; its
// read-out names the scene's combo pointer and controller UI module when it has them.
SceneObject* addDiagnosticsOverlay(Scene& scene, bool shown);
