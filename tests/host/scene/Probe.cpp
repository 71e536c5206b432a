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
BS_COMPONENT(Probe)
BS_COMPONENT(Linker)
BS_COMPONENT(Thrower)
