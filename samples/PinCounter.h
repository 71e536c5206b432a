// PinCounter: the bowling sample's scorekeeper. A pin is down once its up axis leans more
// than `downDegrees` from the world's up, or it has dropped `dropHeight` below the spot
// it stood on (off the end of the lane). Each frame it counts the pins down, writes the
// panel (the controller line, pins down, throws, the last and the best throw) and, when
// the count grows, logs "pins down: N of M" and raises OnPinsDown.
//
// A throw is a release of `ball` with some speed (StandardGrabReceiver.OnRelease);
// `resetDelay` seconds later the throw is scored ("throw K: N pins"), and every pin and
// the ball stand back where they started, at rest, for the next one. ResetPins does the
// same at once (a panel button).
#pragma once

#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"
#include "samples/SamplePanel.h"

class Text;

class PinCounter : public Behaviour {
public:
    std::vector<Ref<Transform>> pins;
    Ref<Transform> ball;
    Ref<Text> text;
    float downDegrees = 45;
    float dropHeight = 0.3f;
    float resetDelay = 6;

    // State.
    int pinsDown = 0;
    int throws = 0;
    int lastThrow = -1; // pins of the last scored throw; -1 before the first
    int bestThrow = 0;

    // Pins down now and the number of pins, when the count grows.
    static inline Event<int, int> OnPinsDown{"PinCounter.OnPinsDown"};

    void ResetPins();
    // Whether `pin`, which stood at `start`, is down now.
    bool isDown(const Transform& pin, Vec3 start) const;

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<PinCounter>& t);

private:
    struct Pose {
        Vec3 position;
        Quat rotation;
    };
    void released(const std::string& path, Vec3 position, Vec3 velocity);
    static void place(Transform& t, const Pose& p);
    std::vector<Pose> m_pinStarts;
    std::vector<bool> m_down;
    Pose m_ballStart;
    bool m_subscribed = false;
    bool m_rolling = false; // a throw is under way
    double m_sinceThrow = 0;
    SamplePanel m_panel;
};
