// What a pointer needs of a UI input module to point at UI elements: it hands the
// module its ray, and reads back where the module's latest UI pass met a UI element.
// The controller UI module derives from this; so can any module that casts rays
// against UI (a test double, a world-space menu).
#pragma once

#include "host/math/Math.h"
#include "host/ui/InputModule.h"

class PointerInputModule : public BaseInputModule {
public:
    // The ray the module's next UI pass casts: from `origin` along the orientation's
    // forward direction, counting hits no farther than `distance`.
    virtual void setUIRay(Vec3 origin, Quat orientation, float distance) = 0;
    // The world point where the latest UI pass met a UI element within that distance,
    // or TactoConstants::NOT_VALID when it met none.
    virtual Vec3 getuiHitPosition() const = 0;
};
