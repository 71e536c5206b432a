// The gaze pointer: sits on the head (camera) object and points straight ahead every
// frame, placing its reticle where the gaze lands and driving receivers and the UI
// module as the straight laser does. It draws no line and follows no controller: the
// host moves the head. Gaze alone only hovers; selecting is left to receivers that also
// listen to a button (the click receiver with the trigger or the headset's pad tap).
#pragma once

#include "pointers/PointerCore.h"

class StandardGazePointer : public Behaviour, public PointerRecord {
public:
    // State.
    Ref<SceneObject> hmd; // own object, set on the first frame

    void onFirstFrame() override;
    void onFrame() override;
    static void Describe(ComponentType<StandardGazePointer>& t);
};
