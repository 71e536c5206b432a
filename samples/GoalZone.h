// GoalZone: the steering sample's goal, a trigger volume on its object. When `ball`
// rolls into it, it counts a goal with the time it took, logs "goal N in S s", raises
// OnGoalReached and moves on to the next of `spots` (in turn, round again after the
// last), so there is always a goal to steer for. Its panel shows the controller line,
// the goals, the last and the best time.
#pragma once

#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/scene/Scene.h"
#include "samples/SamplePanel.h"

class Text;
class Collider;

class GoalZone : public Behaviour {
public:
    Ref<Transform> ball;
    std::vector<Ref<Transform>> spots;
    Ref<Text> text;

    // State.
    int goals = 0;
    float lastSeconds = -1; // time the last goal took; -1 before the first
    float bestSeconds = -1;

    // The goal's path, the goals reached so far and the seconds this one took.
    static inline Event<std::string, int, float> OnGoalReached{"GoalZone.OnGoalReached"};

    void onVolumeEnter(Collider& other) override;
    void onFrame() override;
    static void Describe(ComponentType<GoalZone>& t);

private:
    double m_elapsed = 0;
    size_t m_nextSpot = 0;
    SamplePanel m_panel;
};
