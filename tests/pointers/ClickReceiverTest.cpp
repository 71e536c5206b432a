// The click receiver: button gestures fire its lists only while a pointer rests on it.
#include <gtest/gtest.h>

#include "PointerWorld.h"
#include "pointers/StandardGazePointer.h"
#include "pointers/StandardPointerClickReceiver.h"

using TC = TactoConstants;

namespace {
// A laser pointer, one target box and a receiver with a listener on each of its eight lists. Each
// listener appends its list's name to `fired`, so a step's result shows which lists fired and in
// what order.
struct ClickWorld : PointerWorld {
    StandardPointerClickReceiver* click = nullptr;
    // Cleared at each step, while `positions` and `buttons` keep growing through the test, so
    // their back() is the latest event of any step.
    std::vector<std::string> fired;
    std::vector<Vec3> positions;
    std::vector<TC::CONTROLLER_BUTTON> buttons;

    explicit ClickWorld(TC::BUTTON_CONDITION condition = TC::BUTTON_CONDITION::GearVRTriggerPressed) {
        laser();
        // The box is 1 deep and centred at z 3, so a ray along +z meets its front face at 2.5.
        SceneObject* target = box("Target", {0, 0, 3}, {1, 1, 1}, false);
        click = target->addComponent<StandardPointerClickReceiver>();
        click->buttonCondition = condition;
        auto listen = [&](StandardPointerClickReceiver::HitHandler& h, const char* n) {
            // The listener outlives the constructor, so it copies `n`, a pointer to a string
            // literal, and reaches the lists through `this`. A ClickWorld must therefore stay
            // where it was built.
            h.addListener([this, n](Vec3 p, ButtonClick& b) {
                fired.push_back(n);
                positions.push_back(p);
                buttons.push_back(b.button);
            });
        };
        listen(click->onHoverClick, "Click");
        listen(click->onHoverClickStart, "ClickStart");
        listen(click->onHoverClickEnd, "ClickEnd");
        listen(click->onHoverQuickClickEnd, "QuickClickEnd");
        listen(click->onHoverDoubleClickEnd, "DoubleClickEnd");
        listen(click->onHoverLongClick, "LongClick");
        listen(click->onHoverLongClickStart, "LongClickStart");
        listen(click->onHoverLongClickEnd, "LongClickEnd");
        // Comes last, when the condition and the listeners are in place.
        begin();
    }
    // One frame aimed at the target (yaw 0) or away (yaw 90) with these buttons held.
    std::vector<std::string> step(bool onTarget, uint32_t held) {
        // The buttons are set and the old names cleared before point(), which runs the frame, so
        // the returned list belongs to this frame alone.
        hold(held);
        fired.clear();
        point({0, onTarget ? 0.0f : 90.0f, 0});
        return fired;
    }
};
using V = std::vector<std::string>;
constexpr uint32_t kTrigger = HeadsetButton::PrimaryIndexTrigger;
constexpr uint32_t kPad = HeadsetButton::PrimaryTouchpad;
} // namespace

TEST(ClickReceiver, QuickPressOverTheTarget) {
    ClickWorld w;
    // Click fires in every frame the button is held, the first included, and comes before
    // ClickStart. The release frame fires the end events and no Click.
    EXPECT_EQ(w.step(true, kTrigger), (V{"Click", "ClickStart"}));
    EXPECT_EQ(w.step(true, kTrigger), (V{"Click"}));
    EXPECT_EQ(w.step(true, 0), (V{"ClickEnd", "QuickClickEnd"}));
    EXPECT_EQ(w.step(true, 0), V{});
    EXPECT_EQ(w.buttons.back(), TC::CONTROLLER_BUTTON::GearVRTrigger);
    EXPECT_NEAR(w.positions.back().z, 2.5f, 1e-3) << "the hit point of that frame's Hover";
}

TEST(ClickReceiver, LongPressOrderAndRelease) {
    ClickWorld w;
    w.step(true, kTrigger);
    int frames = 1;
    V seen;
    // The limit of 80 frames makes a long press that never comes a failed check instead of an
    // endless loop.
    while (frames < 80) {
        seen = w.step(true, kTrigger);
        ++frames;
        // A held frame normally fires Click alone, so more than one name marks the frame in which
        // the press becomes long.
        if (seen.size() > 1) break;
    }
    // Here the start comes before the repeating LongClick, the reverse of Click and ClickStart on
    // a new press.
    EXPECT_EQ(seen, (V{"Click", "LongClickStart", "LongClick"})) << "after " << frames << " frames";
    EXPECT_GT(frames, 55) << "long after more than a second";
    EXPECT_EQ(w.step(true, kTrigger), (V{"Click", "LongClick"}));
    // A long press ends with LongClickEnd in place of QuickClickEnd; ClickEnd comes first for both
    // kinds.
    EXPECT_EQ(w.step(true, 0), (V{"ClickEnd", "LongClickEnd"}));
}

TEST(ClickReceiver, DoublePressEndsWithDoubleClickEnd) {
    ClickWorld w;
    w.step(true, kTrigger);
    // Released for two frames between the presses, short enough for the second press to count as a
    // double.
    w.step(true, 0);
    w.step(true, 0);
    EXPECT_EQ(w.step(true, kTrigger), (V{"Click", "ClickStart"}));
    // DoubleClickEnd replaces QuickClickEnd on the second release. The press itself looked like
    // any other, so a listener learns of the double only at its end.
    EXPECT_EQ(w.step(true, 0), (V{"ClickEnd", "DoubleClickEnd"}));
}

TEST(ClickReceiver, OnlyTheChosenButtonAndOnlyWhilePointedAt) {
    struct Case {
        const char* name;
        TC::BUTTON_CONDITION condition;
        std::vector<std::pair<bool, uint32_t>> steps; // (on target, held)
        V last;                                       // fired by the last step
        // Catches what `last` cannot see: in the final case the press fires Click and ClickStart,
        // the release fires nothing, so `last` is empty and the total 2.
        int total;                                    // lists fired over all steps
    };
    // The fourth case shows that a gesture is followed wherever the ray points, and the target
    // only decides whether the lists fire: a press begun elsewhere still ends over the box.
    const Case cases[] = {
        {"another button fires nothing", TC::BUTTON_CONDITION::GearVRTriggerPressed,
         {{true, kPad}, {true, kPad}, {true, 0}}, {}, 0},
        {"the touchpad click when chosen", TC::BUTTON_CONDITION::GearVRTouchClickPressed,
         {{true, kPad}}, {"Click", "ClickStart"}, 2},
        {"a press while pointing elsewhere", TC::BUTTON_CONDITION::GearVRTriggerPressed,
         {{false, kTrigger}, {false, kTrigger}, {false, 0}}, {}, 0},
        {"pressed elsewhere, released over it: only the end", TC::BUTTON_CONDITION::GearVRTriggerPressed,
         {{false, kTrigger}, {true, 0}}, {"ClickEnd", "QuickClickEnd"}, 2},
        {"released in the frame the ray leaves: nothing", TC::BUTTON_CONDITION::GearVRTriggerPressed,
         {{true, kTrigger}, {false, 0}}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no held button or half-finished gesture carries over to
        // the next.
        ClickWorld w(c.condition);
        int total = 0;
        V last;
        for (auto [on, held] : c.steps) {
            last = w.step(on, held);
            total += static_cast<int>(last.size());
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(total, c.total);
    }
}

TEST(ClickReceiver, GazeRestingAloneFiresNothingTheTriggerClicks) {
    PointerWorld w;
    SceneObject* head = w.object("Head");
    auto* gaze = head->addComponent<StandardGazePointer>();
    gaze->colliderRaycast = true;
    gaze->layersToCheck = Physics::kAllLayers;
    SceneObject* target = w.box("Target", {0, 0, 3}, {1, 1, 1}, false);
    auto* click = target->addComponent<StandardPointerClickReceiver>();
    int fired = 0;
    click->onHoverClickStart.addListener([&](Vec3, ButtonClick&) { ++fired; });
    w.begin();
    // Ten frames of gaze on the target with no button held: looking at it must not count as a
    // click.
    w.frames(10);
    EXPECT_EQ(fired, 0);
    // The gaze still does the pointing; the trigger only supplies the press. One frame gives
    // exactly one ClickStart.
    w.hold(kTrigger);
    w.frame();
    EXPECT_EQ(fired, 1);
}
