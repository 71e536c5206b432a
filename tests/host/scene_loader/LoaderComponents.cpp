/*
 * Gives the test components the names by which scene data and scheduling reach them. Each Describe
 * ties name strings to members, and the register function ties the types to their own names, so it
 * has to run before a scene that uses them is loaded.
 */
#include "tests/host/scene_loader/LoaderComponents.h"

namespace loadertest {

void Target::Describe(ComponentType<Target>& t) {
    t.method("Hit", &Target::Hit).method("Set", &Target::Set).method("Add", &Target::Add);
}

// labelAtCreate is left out on purpose of this table: onCreate fills it from label.
void AllKinds::Describe(ComponentType<AllKinds>& t) {
    t.field("flag", &AllKinds::flag)
        .field("count", &AllKinds::count)
        .field("big", &AllKinds::big)
        .field("small", &AllKinds::small)
        .field("gain", &AllKinds::gain, {"volume"})
        .field("precise", &AllKinds::precise)
        .field("label", &AllKinds::label)
        .field("mood", &AllKinds::mood)
        .field("v2", &AllKinds::v2)
        .field("v3", &AllKinds::v3)
        .field("v4", &AllKinds::v4)
        .field("q", &AllKinds::q)
        .field("tint", &AllKinds::tint)
        .field("band", &AllKinds::band)
        .field("ints", &AllKinds::ints)
        .field("bands", &AllKinds::bands)
        .field("names", &AllKinds::names)
        .field("other", &AllKinds::other)
        .field("where", &AllKinds::where)
        .field("target", &AllKinds::target)
        .field("many", &AllKinds::many)
        .field("notes", &AllKinds::notes)
        .field("onGo", &AllKinds::onGo)
        .field("onValue", &AllKinds::onValue);
}

// Counts one step before the first wait and one per resume; it never finishes by itself.
Routine Probe::loop() {
    for (;;) {
        ++routineSteps;
        co_await nextFrame();
    }
}

// Tick needs its entry because onEnable schedules it by name; onPing is subscribed by member
// pointer and needs none.
void Probe::Describe(ComponentType<Probe>& t) {
    t.field("tag", &Probe::tag).field("tickDelay", &Probe::tickDelay).method("Tick", &Probe::Tick);
}

} // namespace loadertest

using loadertest::AllKinds;
using loadertest::Probe;
using loadertest::Target;
void loadertest::registerLoaderTestComponents() {
    registerComponent<Target>("Target");
    registerComponent<AllKinds>("AllKinds");
    registerComponent<Probe>("Probe");
}
