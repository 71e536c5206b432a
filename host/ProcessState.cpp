#include "host/ProcessState.h"

#include <utility>
#include <vector>

#include "host/core/Event.h"
#include "host/input/Headset.h"
#include "host/input/Input.h"
#include "host/time/Time.h"

namespace processstate {
namespace {
std::vector<std::pair<const char*, void (*)()>>& resets() {
    static std::vector<std::pair<const char*, void (*)()>> v;
    return v;
}
} // namespace

bool addReset(const char* name, void (*reset)()) {
    for (auto& [n, f] : resets())
        if (f == reset) return true;
    resets().emplace_back(name, reset);
    return true;
}

void resetAll() {
    Time::state() = TimeState{};
    // What the backends write: the next engine's backends declare themselves again.
    Headset::state() = HeadsetState{};
    Headset::setSupportedDevices({});
    Input::current() = InputState{};
    Input::beginPoll(); // the previous frame's state is blank too
    // Handlers subscribed under an earlier engine belong to components that are gone.
    // Traced flags stay: they are the run's settings, not a scene's.
    for (EventBase* e : EventBase::all()) e->clear();
    for (auto& [name, f] : resets()) f();
}
} // namespace processstate
