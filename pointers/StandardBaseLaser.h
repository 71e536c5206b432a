// The handle through which a receiver switches a pointer's visuals (laser and reticle)
// off and on, e.g. a teleport receiver that shows the curve only while aiming. The
// pointer decides what "off" means for it; both calls may come at any time, also while
// the pointer's object is inactive.
#pragma once

#include "host/scene/Component.h"

class StandardBaseLaser : public Behaviour {
public:
    virtual void TurnOffLaserAndReticle() = 0;
    virtual void TurnOnLaserAndReticle() = 0;
};
