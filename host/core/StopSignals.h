// Ctrl-C (SIGINT), SIGTERM (a kill, a shutdown) and SIGHUP (the terminal closed) while a
// long job runs: the job sees the signal at its next check and ends on its own terms,
// with its outputs whole, instead of the process dying in the middle of a write.
//
// While a StopSignals lives, the first of these signals is only noted; the handler is
// reset as it fires, so a second one ends the program at once, as it would have without
// us. Blocking calls are not restarted: a wait (for a lock, for a pipe) returns EINTR at
// the signal and the caller looks at the flag. The handlers the program had are back
// when the outermost StopSignals is destroyed. They nest: one made while another lives
// (a song analysed while the scenes run) shares its handlers and its flag, so a signal
// the outer one caught is still seen. Nothing else in the program installs its own.
#pragma once

#include <atomic>
#include <csignal>

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that came since the outermost StopSignals was made, 0 if none.
    static int caught();
    // Set with the first signal, for work that polls an atomic flag.
    static const std::atomic<bool>& flag();
    // What the log says the signal did ("interrupted", "terminated", "hung up").
    static const char* verb(int sig);

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    bool m_outer = false;
    struct sigaction m_old[std::size(kSignals)]{};
};
