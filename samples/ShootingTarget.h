// ShootingTarget: one target of the turn-and-shoot sample, a pooled copy. Hit() (bound
// to a click receiver's action: the trigger while a pointer rests on the target) scores
// it: OnTargetHit with its path, then it goes back to the pool (deactivates). Highlight()
// and Unhighlight() (a pointer receiver's enter and exit actions) light it up while it is
// pointed at. Unhit after `lifetime` seconds it leaves as a miss (OnTargetMissed).
#pragma once

#include <string>

#include "host/core/Event.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

class ShootingTarget : public Behaviour {
public:
    float lifetime = 8;
    Color glow{0.2f, 0.1f, 0.05f, 1};     // emission at rest
    Color highlight{1.0f, 0.8f, 0.3f, 1}; // emission while pointed at

    // State.
    float age = 0;
    bool highlighted = false;

    // The target's path and where it was when hit (it drifts: not where it stood up).
    static inline Event<const std::string&, Vec3> OnTargetHit{"ShootingTarget.OnTargetHit"};
    static inline Event<const std::string&> OnTargetMissed{"ShootingTarget.OnTargetMissed"};
    // The target's path, and whether a pointer is now on it.
    static inline Event<const std::string&, bool> OnHighlight{"ShootingTarget.OnHighlight"};

    void Hit();
    void Highlight();
    void Unhighlight();

    void onEnable() override;
    void onFrame() override;
    static void Describe(ComponentType<ShootingTarget>& t);

private:
    void setGlow(Color c);
};
