/*
 * Keeps the journal that the test components share, built on first use, and registers three of
 * them by name.
 */
#include "tests/host/scene/Probe.h"

namespace coretest {
Journal& journal() {
    static Journal j;
    return j;
}
} // namespace coretest

using coretest::Linker;
using coretest::Probe;
using coretest::Thrower;
void coretest::registerSceneTestComponents() {
    registerComponent<Probe>("Probe");
    registerComponent<Linker>("Linker");
    registerComponent<Thrower>("Thrower");
}
