// Each engine starts from blank process-wide state: what an earlier engine (an earlier
// test, or a scene switch's leftovers) wrote into the shared records is gone.
#include <gtest/gtest.h>

#include "host/Engine.h"
#include "host/ProcessState.h"
#include "host/core/Event.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/time/Time.h"

namespace {
Event<int> s_probeEvent{"ProcessStateTest.Probe"};
int s_resets = 0;
} // namespace

// Counts reset runs; the tests compare differences, because engines built by other tests in the
// process raise the count too.
BS_PROCESS_RESET(ProcessStateTestCounter) { ++s_resets; }

TEST(ProcessState, AnEngineStartsFromBlankSharedState) {
    int calls = 0;
    {
        // The inner scope destroys this engine before the second is built, so only shared records
        // can carry state across.
        Engine first;
        Headset::setSupportedDevices({kHeadsetDeviceName});
        Headset::state().present = true;
        Headset::state().touching = true;
        Headset::state().position = {1, 2, 3};
        Input::setKey(Key::Space, true);
        // `calls` outlives both engines, so a handler that survived the reset would show up as a
        // count at the raise below.
        s_probeEvent.subscribe(&calls, [&](int) { ++calls; });
        s_probeEvent.setTraced(true);
        // The first frame starts at time 0; the second moves the clock past it.
        first.frame(0.5, 0);
        first.frame(0.5, 0);
        EXPECT_GT(Time::now(), 0);
    }
    // Taken after the first engine was built, so the difference covers the second engine alone.
    const int before = s_resets;
    Engine second;
    EXPECT_EQ(s_resets, before + 1) << "registered resets run once per engine";
    EXPECT_TRUE(Headset::supportedDevices().empty());
    EXPECT_FALSE(Headset::state().present);
    EXPECT_FALSE(Headset::state().touching);
    EXPECT_EQ(Headset::state().position, Vec3(0, 0, 0));
    EXPECT_FALSE(Input::current().keys[static_cast<size_t>(Key::Space)]);
    EXPECT_FALSE(Input::previous().keys[static_cast<size_t>(Key::Space)]);
    EXPECT_EQ(Time::now(), 0);
    EXPECT_EQ(s_probeEvent.handlerCount(), 0u) << "handlers of gone components are dropped";
    EXPECT_TRUE(s_probeEvent.traced()) << "the run's trace settings stay";
    s_probeEvent.raise(1);
    EXPECT_EQ(calls, 0);
    // Engine resets leave tracing on, so the test has to turn it off itself.
    s_probeEvent.setTraced(false);
}

TEST(ProcessState, AResetIsRegisteredOnce) {
    const int before = s_resets;
    processstate::addReset("again", [] { ++s_resets; });
    processstate::addReset("again", [] { ++s_resets; }); // a different function: added
    // One function pointer passed twice: the repeat still returns true.
    void (*same)() = [] {};
    EXPECT_TRUE(processstate::addReset("same", same));
    EXPECT_TRUE(processstate::addReset("same", same));
    processstate::resetAll();
    EXPECT_EQ(s_resets, before + 3) << "the counter, and the two distinct functions";
}
