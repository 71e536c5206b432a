// targetframerate: keeps the frame rate target at 60 with frames untied from the
// display's refresh, restoring it the frame after anything else changes it.
#pragma once

#include "host/scene/Scene.h"

class targetframerate : public Behaviour {
public:
    void onFirstFrame() override;
    void onFrame() override;
    static void Describe(ComponentType<targetframerate>& t) {}

    int getTarget() const { return target; }

private:
    int target = 60;
};
