/*
 * Polls one named key and invokes its action lists on press and release. The name is looked up
 * again every frame, so a changed `key` takes effect at once.
 */
#include "flow/KeyActions.h"

#include "host/core/Log.h"
#include "host/input/Input.h"

BS_COMPONENT(KeyActions)

void KeyActions::onEnable() {
    if (m_reported || keyFromName(key) != Key::None) return;
    m_reported = true;
    Log::error("KeyActions on \"" + transform().path() + "\": unknown key \"" + key +
               "\" (names like \"w\", \"space\", \"up\", \"f1\"); it does nothing");
}

void KeyActions::onFrame() {
    const Key k = keyFromName(key);
    if (k == Key::None) return;
    if (Input::getKeyDown(k)) onKeyDown.invoke();
    if (Input::getKeyUp(k)) onKeyUp.invoke();
}
