// Turns the three receiver calls into scene-bound action lists, each invoked with the
// hit position: the simplest way to make an object react to being pointed at.
#pragma once

#include "host/scene/ActionList.h"
#include "pointers/StandardBaseReceiver.h"

class StandardPointerReceiver : public StandardBaseReceiver {
public:
    using HitHandler = ActionList<Vec3>;
    HitHandler onHover;
    HitHandler onHoverEnter;
    HitHandler onHoverExit;

    void Hover(Vec3 hitPosition, Transform& pointerTransform) override { onHover.invoke(hitPosition); }
    void HoverEnter(Vec3 hitPosition, Transform& pointerTransform) override { onHoverEnter.invoke(hitPosition); }
    void HoverExit(Vec3 hitPosition, Transform& pointerTransform) override { onHoverExit.invoke(hitPosition); }

    static void Describe(ComponentType<StandardPointerReceiver>& t) {
        t.field("onHover", &StandardPointerReceiver::onHover)
            .field("onHoverEnter", &StandardPointerReceiver::onHoverEnter)
            .field("onHoverExit", &StandardPointerReceiver::onHoverExit);
    }
};
