// The bowling pin counter on a world without physics: pins are moved by hand, so each
// case says exactly how far a pin leans or drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/Text.h"
#include "pointers/StandardGrabReceiver.h"
#include "samples/PinCounter.h"
#include "../host/TestWorld.h"

namespace {
// A lane of n pins 0.4 apart along x at z 9, with a ball and a counter on a panel that has its
// read-out as a child. The counter is wired up in full before w.start(), and one frame runs so
// that each test begins with a counter that has already updated.
struct Lane {
    coretest::TestWorld w;
    std::vector<SceneObject*> pins;
    SceneObject* ball = nullptr;
    PinCounter* counter = nullptr;
    Text* text = nullptr;
    std::vector<int> raised;

    explicit Lane(int n = 3) {
        for (int i = 0; i < n; ++i) {
            pins.push_back(w.object("Pin " + std::to_string(i)));
            pins.back()->transform().setPosition({0.4f * static_cast<float>(i), 0.25f, 9});
        }
        ball = w.object("Ball");
        ball->transform().setPosition({0.2f, 0.45f, 2});
        SceneObject* panel = w.object("Panel");
        text = w.object("Readout", panel)->addComponent<Text>();
        counter = panel->addComponent<PinCounter>();
        for (SceneObject* p : pins) counter->pins.emplace_back(&p->transform());
        counter->ball = &ball->transform();
        counter->text = text;
        counter->resetDelay = 1;
        // OnPinsDown is shared by all counters and the handler captures this, so the destructor
        // must unsubscribe under the same key; otherwise a later Lane's event would call into a
        // destroyed one.
        PinCounter::OnPinsDown.subscribe(this, [this](int down, int) { raised.push_back(down); });
        w.start();
        w.frame();
    }
    ~Lane() { PinCounter::OnPinsDown.unsubscribe(this); }
    // Sets the rotation outright rather than adding to it, so lean(i, 0) stands the pin upright
    // again.
    void lean(int i, float degrees) { pins[i]->transform().setRotation(math::euler(degrees, 0, 0)); }
    // Only raises the release event under the ball's path, with v as the velocity; the ball itself
    // does not move.
    void throwBall(Vec3 v) { StandardGrabReceiver::OnRelease.raise(ball->transform().path(), {}, v); }
};
} // namespace

TEST(PinCounter, APinIsDownWhenItLeansPastTheLimitOrDropsOffTheLane) {
    struct Case {
        const char* name;
        float leanDegrees;
        float dropBy; // metres below its spot
        bool down;
    };
    // The rows bracket both limits: a lean between 30 and 46 degrees, either way, and a drop
    // between 0.2 and 0.5.
    const Case cases[] = {
        {"standing", 0, 0, false},
        {"rocking", 30, 0, false},
        {"just past the limit", 46, 0, true},
        {"lying, leaning back", -90, 0, true},
        {"upside down", 180, 0, true},
        {"sunk a little", 0, 0.2f, false},
        {"off the end", 0, 0.5f, true},
    };
    for (const Case& c : cases) {
        // A fresh lane for each case, because a pin once down stays counted.
        Lane lane(1);
        lane.lean(0, c.leanDegrees);
        Vec3 p = lane.pins[0]->transform().position();
        lane.pins[0]->transform().setPosition(p - Vec3{0, c.dropBy, 0});
        lane.w.frame();
        EXPECT_EQ(lane.counter->pinsDown, c.down ? 1 : 0) << c.name;
    }
}

TEST(PinCounter, CountsOnceLatchesAndStandsThePinsUpAfterAThrow) {
    Lane lane(3);
    // Pin 0 is raised from y 0.25 to 3 and shifted sideways; only leaning or sinking counts, so it
    // must not add to the total.
    lane.pins[0]->transform().setPosition({5, 3, 1}); // moved by the throw, yet standing
    lane.throwBall({0, 0, 6});
    lane.lean(1, 80);
    lane.w.frame();
    lane.lean(2, 60);
    lane.w.frame();
    // The event carries the running total: 1 after pin 1 leans, 2 after pin 2, with no repeat for
    // pin 1.
    EXPECT_EQ(lane.raised, (std::vector<int>{1, 2}));
    lane.lean(1, 0); // rocks back onto its foot: still down
    lane.w.frame();
    EXPECT_EQ(lane.counter->pinsDown, 2);
    EXPECT_NE(lane.text->text.find("pins down: 2 of 3"), std::string::npos) << lane.text->text;
    EXPECT_EQ(lane.text->text.substr(0, lane.text->text.find('\n')), "no controller");
    // These frames must outlast the resetDelay of 1 set in Lane; a longer delay needs more of
    // them.
    lane.w.frames(70); // past the reset delay
    EXPECT_EQ(lane.counter->throws, 1);
    EXPECT_EQ(lane.counter->lastThrow, 2);
    EXPECT_EQ(lane.counter->pinsDown, 0);
    EXPECT_TRUE(lane.w.log.contains("throw 1: 2 pins"));
    // Pin 0 has to come back from x 5 to 0, and pin 2 from its 60 degree lean.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lane.pins[i]->transform().position().x, 0.4f * static_cast<float>(i), 1e-5f);
        EXPECT_NEAR(lane.pins[i]->transform().position().y, 0.25f, 1e-5f);
        EXPECT_NEAR(math::angle(lane.pins[i]->transform().up(), Vec3::up()), 0, 1e-3f);
    }
    EXPECT_NE(lane.text->text.find("last throw: 2  best: 2"), std::string::npos) << lane.text->text;
}

TEST(PinCounter, ADropBesideTheRackOrAnotherObjectsReleaseIsNoThrow) {
    Lane lane(2);
    lane.throwBall({0, 0.1f, 0.1f});                                      // too slow: a drop
    // At 8 this is faster than the throw of 6 that counts above, so only the path can rule it out.
    StandardGrabReceiver::OnRelease.raise("Crate", {}, Vec3{0, 0, 8}); // someone else's
    lane.w.frames(60);
    EXPECT_EQ(lane.counter->throws, 0);
}
