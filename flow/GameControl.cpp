/*
 * Asks the engine, if there is one, to quit while Escape is held.
 */
#include "flow/GameControl.h"

#include "host/Engine.h"
#include "host/input/Input.h"

BS_COMPONENT(GameControl)

void GameControl::onFrame() {
    if (!Input::getKey(Key::Escape)) return;
    if (Engine* e = Engine::instance()) e->requestQuit();
}
