// Cost of one input-hub frame with a subscriber on all 23 events, a finger moving on
// the touchpad, the trigger held and motion derived every frame.
#include <benchmark/benchmark.h>

#include "host/Engine.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "input/TactoHelper.h"

namespace {
struct Listener : Behaviour {
    int calls = 0;
    void touch(InputTouch&) { ++calls; }
    void click(ButtonClick&) { ++calls; }
    void axis(ControllerAxis&) { ++calls; }
    void motion(Motion&) { ++calls; }
};
} // namespace

static void BM_HubFrame_All23EventsSubscribed(benchmark::State& state) {
    Headset::state() = HeadsetState{};
    Headset::state().present = true;
    Headset::state().activeController = HeadsetController::RTrackedRemote;
    Headset::setSupportedDevices({kHeadsetDeviceName});
    for (const char* n : {"TKTO_LeftStick_Horizontal", "TKTO_LeftStick_Vertical", "TKTO_RightStick_Horizontal",
                          "TKTO_RightStick_Vertical", "TKTO_Dpad_Horizontal", "TKTO_Dpad_Vertical",
                          "TKTO_LeftTrigger", "TKTO_RightTrigger"})
        Input::defineAxis({.name = n, .joystick = 1, .axis = 0});
    Engine engine;
    auto s = std::make_unique<Scene>("Hub");
    TactoHelper* hub = s->createObject("Hub")->addComponent<TactoHelper>();
    engine.setScene(std::move(s));
    Listener l;
    using T = TactoHelper;
    for (auto* e : {&T::On_TouchStart, &T::On_Touch, &T::On_TouchEnd, &T::On_QuickTouchEnd, &T::On_LongTouchStart,
                    &T::On_LongTouch, &T::On_LongTouchEnd, &T::On_DoubleTouchEnd, &T::On_SwipeDetected})
        e->subscribe(&l, &Listener::touch);
    for (auto* e : {&T::On_ClickStart, &T::On_Click, &T::On_ClickEnd, &T::On_QuickClickEnd, &T::On_LongClickStart,
                    &T::On_LongClick, &T::On_LongClickEnd, &T::On_DoubleClickEnd})
        e->subscribe(&l, &Listener::click);
    for (auto* e : {&T::On_LeftStick, &T::On_RightStick, &T::On_Dpad, &T::On_LeftTrigger, &T::On_RightTrigger})
        e->subscribe(&l, &Listener::axis);
    T::On_Motion.subscribe(&l, &Listener::motion);
    engine.frame(1.0 / 60, 0); // first frame: the records
    int i = 0;
    for (auto _ : state) {
        // A finger that taps and slides, the trigger on and off: every gesture path runs.
        auto& h = Headset::state();
        h.touching = (i % 90) < 60;
        h.touchPosition = {static_cast<float>(i % 60) / 60.0f - 0.5f, 0.1f};
        h.buttons = (i % 40) < 20 ? HeadsetButton::PrimaryIndexTrigger : 0;
        h.acceleration = {0.3f, -0.4f, 0.2f};
        ++i;
        Input::beginPoll();
        hub->onFrame();
    }
    benchmark::DoNotOptimize(l.calls);
    // The reported time is per hub frame.
}
BENCHMARK(BM_HubFrame_All23EventsSubscribed)->Unit(benchmark::kNanosecond);
