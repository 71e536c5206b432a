/*
 * Turns stop signals into two process-wide atomics that running work polls; the outermost object
 * clears them and installs the handlers, and its destructor puts the old ones back.
 */
#include "host/core/StopSignals.h"

namespace {
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
std::atomic<int> g_depth{0}; // StopSignals alive
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "set from a signal handler");

extern "C" void onStopSignal(int sig) {
    g_signal.store(sig, std::memory_order_relaxed);
    g_stop.store(true, std::memory_order_relaxed);
}
} // namespace

StopSignals::StopSignals() {
    // fetch_add returns the old count: 0 makes this object the outermost, 1 or more an inner one.
    m_outer = g_depth.fetch_add(1) == 0;
    if (!m_outer) return;
    // Cleared before the handlers go in, so a signal caught during setup is not wiped.
    g_stop.store(false);
    g_signal.store(0);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &m_old[i]);
}

StopSignals::~StopSignals() {
    g_depth.fetch_sub(1);
    // An inner object never filled m_old, so it has nothing to restore.
    if (!m_outer) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &m_old[i], nullptr);
}

// Destruction leaves the number in place; the next outermost constructor clears it.
int StopSignals::caught() { return g_signal.load(std::memory_order_relaxed); }

const std::atomic<bool>& StopSignals::flag() { return g_stop; }

const char* StopSignals::verb(int sig) {
    switch (sig) {
    case SIGINT: return "interrupted";
    case SIGHUP: return "hung up";
    default: return "terminated";
    }
}
