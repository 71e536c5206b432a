// KeyActions: runs scene-bound actions when a key goes down and when it comes up, so a
// desktop scene can give keys to operations its on-screen buttons also call (the
// viewer's W A S D fly the camera as its arrow buttons do).
#pragma once

#include <string>

#include "host/scene/Scene.h"

class KeyActions : public Behaviour {
public:
    std::string key; // a key name: "w", "space", "up", "f1", ...
    ActionList<> onKeyDown;
    ActionList<> onKeyUp;

    void onEnable() override;
    void onFrame() override;
    static void Describe(ComponentType<KeyActions>& t) {
        t.field("key", &KeyActions::key).field("onKeyDown", &KeyActions::onKeyDown).field("onKeyUp", &KeyActions::onKeyUp);
    }

private:
    bool m_reported = false;
};
