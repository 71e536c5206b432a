// GameControl: quits the program while Escape is held. Only for the desktop viewer: in
// the other scenes Escape is the controller's Back.
#pragma once

#include "host/scene/Scene.h"

class GameControl : public Behaviour {
public:
    void onFrame() override;
    static void Describe(ComponentType<GameControl>&) {}
};
