// Teleporting: on a walkable surface (a floor, a platform), moves a chosen object,
// normally the player's rig, to the spot a pointer rests on, raised by yAxisOffset.
//
// The user meets the teleport condition by holding a button (trigger, touchpad click,
// the headset's pad) or by touching the touchpad. Two modes decide when the jump is:
//   AlwaysShowLaser            at the first Hover while the condition holds, at most
//                              once every timeLockout seconds;
//   ShowLaserOnConditionStart  on letting go of the condition, to the point hovered in
//                              that frame; the pointer's laser (`laser`, the curved
//                              laser) is shown exactly while the condition is held.
// The scene clock starts the lockout at 0, so nothing jumps in the first timeLockout
// seconds of the run.
//
// The hub handlers and Hover only latch; the release jump and the laser switching
// happen in the frame hook, which clears the latches. The handler pair (touch or
// button) is chosen when the component is first enabled and removed as it was
// subscribed, whatever the condition says by then.
//
// Faults are reported once each and never move the rig: a hit point that is not valid,
// no (or a destroyed) teleportObject, no (or a destroyed) laser in the laser mode.
// Every jump raises OnTeleport with the moved object's path and its new position.
#pragma once

#include <string>

#include "host/core/Event.h"
#include "input/TactoConstants.h"
#include "pointers/StandardBaseLaser.h"
#include "pointers/StandardBaseReceiver.h"

struct InputTouch;
struct ButtonClick;

class StandardTeleportReceiver : public StandardBaseReceiver {
  public:
    TactoConstants::ACTION_CONDITION teleportCondition =
        TactoConstants::ACTION_CONDITION::GearVRTriggerPressed;
    TactoConstants::TELEPORT_MODE teleportMode = TactoConstants::TELEPORT_MODE::AlwaysShowLaser;
    Ref<SceneObject> teleportObject;
    Ref<StandardBaseLaser> laser;
    float yAxisOffset = 0.0f;
    float timeLockout = 2.0f;

    // State.
    bool clicking = false;
    bool stoppedClicking = false;
    bool stoppedTouching = false;
    float lastTeleport = 0.0f;
    Vec2 touchPos = TactoConstants::NOT_TOUCHING;
    Vec3 lastHitPosition = TactoConstants::NOT_VALID;

    // The moved object's path and the world position it was moved to.
    static inline Event<const std::string&, Vec3> OnTeleport{"StandardTeleportReceiver.OnTeleport"};

    void localTouch(InputTouch& touch);
    void localTouchEnd(InputTouch& touch);
    void click(ButtonClick& button);
    void clickEnd(ButtonClick& button);
    bool conditionsMet() const;

    void Hover(Vec3 hitPosition, Transform& pointerTransform) override;
    void HoverEnter(Vec3, Transform&) override {}
    void HoverExit(Vec3, Transform&) override {}

    void onEnable() override;
    void onFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<StandardTeleportReceiver>& t);

  private:
    enum class Pair { None, Touch, Click };
    bool matches(const ButtonClick& b) const;
    bool lockoutOver() const;
    // Moves teleportObject to `to` (the raised hit point) and starts the lockout; a
    // missing object is reported and nothing moves.
    void teleport(Vec3 to);
    void report(uint32_t bit, const std::string& text);

    Pair m_subscribed = Pair::None;
    uint32_t m_reported = 0;
};
