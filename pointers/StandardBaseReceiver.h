// The receiver contract: what every pointer calls on the objects it points at.
//
// A pointer calls these only through TactoUtilities::notifyEvents, once per motion event
// (or per frame for the gaze pointer):
//   Hover       the ray rests on this receiver's object this event (the ray's hit point)
//   HoverEnter  the ray has just come onto the object (same event as the first Hover,
//               after it)
//   HoverExit   the ray has just left the object (the last hit point the pointer
//               recorded on it)
// `pointerTransform` is the transform the ray starts from (the laser object of a hand
// pointer, the head of a gaze pointer); receivers that need the ray's origin or
// direction read them from it.
//
// Receivers for new kinds of interaction derive from this and implement all three (an
// empty body is a fine answer). Calls come from inside the hub's motion event, so a
// receiver that acts on buttons latches what it saw and acts in its own frame hook.
#pragma once

#include "host/math/Math.h"
#include "host/scene/Component.h"

class Transform;

class StandardBaseReceiver : public Behaviour {
public:
    virtual void Hover(Vec3 hitPosition, Transform& pointerTransform) = 0;
    virtual void HoverEnter(Vec3 hitPosition, Transform& pointerTransform) = 0;
    virtual void HoverExit(Vec3 hitPosition, Transform& pointerTransform) = 0;
};
