// What the headset session does on each state the runtime reports, as plain logic (no
// OpenXR types), so the whole lifecycle can be driven by recorded event sequences.
//
// The runtime owns the session's state; the app answers:
//   Ready        -> begin the session (frames are waited for and submitted from now on)
//   Stopping     -> end the session (no more frames)
//   Exiting      -> destroy the session and stop the program
//   LossPending  -> destroy the session; try to make a new one every retry interval
//   instance loss pending -> destroy everything and stop the program
// Only Focused hands the controller to the app; audio is paused in every other state.
// A quit asked for by the user (the quit dialog) goes through the runtime while the
// session runs (it then walks Stopping -> Idle -> Exiting), and stops the program at once
// otherwise; a runtime that never gets there is given a few seconds, so quitting never hangs.
#pragma once

#include <cstdint>
#include <string_view>

// The session states, numbered as the runtime numbers them.
enum class SessionPhase : int {
    Unknown = 0,
    Idle = 1,
    Ready = 2,
    Synchronized = 3,
    Visible = 4,
    Focused = 5,
    Stopping = 6,
    LossPending = 7,
    Exiting = 8,
};
std::string_view sessionPhaseName(SessionPhase p);

// What the runtime layer must do after a step of the lifecycle, in this order.
struct LifecycleActions {
    bool beginSession = false;    // xrBeginSession
    bool requestExit = false;     // xrRequestExitSession
    bool endSession = false;      // xrEndSession
    bool destroySession = false;  // xrDestroySession (and its swapchains, spaces)
    bool createSession = false;   // make a new session (after a loss)
    bool quit = false;            // stop the program (after the above)
    bool any() const {
        return beginSession || requestExit || endSession || destroySession || createSession || quit;
    }
};

class SessionLifecycle {
public:
    // Seconds between attempts to make a new session after the runtime lost one.
    static constexpr double kRetrySeconds = 1.0;
    // Seconds the runtime gets to walk the session to its end after a quit request.
    static constexpr double kQuitGraceSeconds = 3.0;

    // A session was created (state Idle until the runtime says otherwise).
    void sessionCreated();
    // Creating a session failed; try again later (`now` in seconds, any steady clock).
    void sessionCreateFailed(double now);
    // The runtime reports a new state.
    LifecycleActions onStateChanged(SessionPhase next, double now);
    // The runtime is going away altogether.
    LifecycleActions onInstanceLossPending();
    // The user asked to quit.
    LifecycleActions requestQuit(double now);
    // Time passing: retries after a loss, the quit grace period.
    LifecycleActions tick(double now);

    SessionPhase phase() const { return m_phase; }
    bool hasSession() const { return m_hasSession; }
    // Between beginSession and endSession: every frame is waited for and ended.
    bool running() const { return m_running; }
    // The runtime shows what the app submits.
    bool visible() const { return m_running && (m_phase == SessionPhase::Visible || m_phase == SessionPhase::Focused); }
    // The controller is the app's.
    bool focused() const { return m_running && m_phase == SessionPhase::Focused; }
    bool audioPaused() const { return !focused(); }
    bool quitting() const { return m_quitRequested; }
    bool finished() const { return m_finished; }

private:
    LifecycleActions dropSession(LifecycleActions a);
    SessionPhase m_phase = SessionPhase::Unknown;
    bool m_hasSession = false;
    bool m_running = false;
    bool m_quitRequested = false;
    bool m_finished = false;
    double m_quitDeadline = 0;
    double m_retryAt = -1; // < 0: no retry due
};
