// Process-wide state that outlives an engine: the headset and input records the
// backends write, every static event's handlers, and the shared state libraries keep
// in static fields (the hub's device flags, the physics layer matrix, ...).
//
// The engine resets all of it when it is constructed, so each engine (a player run, or
// one test's world) starts from the same blank state whatever ran before it in the
// process. A library with static state of its own registers how to reset it, once, with
// BS_PROCESS_RESET in the source file that owns that state (it runs from a static
// initialiser of that file, so it is there whenever the state itself is linked in, even
// in programs that call no register function):
//
//   BS_PROCESS_RESET(TactoHelperShared) {
//       TactoHelper::isGearVR = false;
//   }
#pragma once

namespace processstate {
// Adds a reset; returns true so it can initialise a static.
bool addReset(const char* name, void (*reset)());
// Runs the host's own resets, then every registered one in registration order.
void resetAll();
} // namespace processstate

#define BS_PROCESS_RESET_CAT2(a, b) a##b
#define BS_PROCESS_RESET_CAT(a, b) BS_PROCESS_RESET_CAT2(a, b)
#define BS_PROCESS_RESET(Name)                                                               \
    static void BS_PROCESS_RESET_CAT(bs_process_reset_, Name)();                             \
    [[maybe_unused]] static const bool BS_PROCESS_RESET_CAT(bs_process_reset_added_, Name) = \
        ::processstate::addReset(#Name, &BS_PROCESS_RESET_CAT(bs_process_reset_, Name));     \
    static void BS_PROCESS_RESET_CAT(bs_process_reset_, Name)()
