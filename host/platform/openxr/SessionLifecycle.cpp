/*
 * Turns session states, quit requests and the passing of time into a LifecycleActions that tells
 * the caller which runtime calls to make; it makes none itself. The m_hasSession and m_running
 * flags change as the actions are handed out, so the caller must carry them out. Giving up a
 * session goes through dropSession, and m_finished shuts off later steps once quit has been handed
 * out. A lost session is made again through tick, whose createSession must be answered with
 * sessionCreated or sessionCreateFailed.
 */
#include "host/platform/openxr/SessionLifecycle.h"

std::string_view sessionPhaseName(SessionPhase p) {
    switch (p) {
    case SessionPhase::Unknown: return "unknown";
    case SessionPhase::Idle: return "idle";
    case SessionPhase::Ready: return "ready";
    case SessionPhase::Synchronized: return "synchronized";
    case SessionPhase::Visible: return "visible";
    case SessionPhase::Focused: return "focused";
    case SessionPhase::Stopping: return "stopping";
    case SessionPhase::LossPending: return "loss pending";
    case SessionPhase::Exiting: return "exiting";
    }
    return "unknown";
}

void SessionLifecycle::sessionCreated() {
    m_hasSession = true;
    m_running = false;
    m_phase = SessionPhase::Idle;
    m_retryAt = -1;
}

void SessionLifecycle::sessionCreateFailed(double now) {
    m_hasSession = false;
    m_running = false;
    m_retryAt = now + kRetrySeconds;
}

// Takes the actions gathered so far and adds the destroy, so an endSession already set is kept.
// With no session it adds nothing.
LifecycleActions SessionLifecycle::dropSession(LifecycleActions a) {
    if (m_hasSession) a.destroySession = true;
    m_hasSession = false;
    m_running = false;
    return a;
}

LifecycleActions SessionLifecycle::onStateChanged(SessionPhase next, double now) {
    LifecycleActions a;
    if (m_finished || !m_hasSession) return a;
    m_phase = next;
    switch (next) {
    case SessionPhase::Ready:
        if (m_quitRequested) {
            // The user already chose to quit: no point showing frames again.
            a = dropSession(a);
            a.quit = true;
            m_finished = true;
            break;
        }
        if (!m_running) {
            a.beginSession = true;
            m_running = true;
        }
        break;
    case SessionPhase::Stopping:
        if (m_running) {
            a.endSession = true;
            m_running = false;
        }
        break;
    case SessionPhase::Exiting:
        // dropSession clears m_running, so the end has to be decided before it.
        if (m_running) a.endSession = true;
        a = dropSession(a);
        a.quit = true;
        m_finished = true;
        break;
    case SessionPhase::LossPending:
        // The session cannot be ended any more, only destroyed.
        a = dropSession(a);
        if (m_quitRequested) {
            a.quit = true;
            m_finished = true;
        } else {
            m_retryAt = now + kRetrySeconds;
        }
        break;
    case SessionPhase::Idle:
    case SessionPhase::Synchronized:
    case SessionPhase::Visible:
    case SessionPhase::Focused:
    case SessionPhase::Unknown: break;
    }
    return a;
}

LifecycleActions SessionLifecycle::onInstanceLossPending() {
    LifecycleActions a;
    if (m_finished) return a;
    if (m_running) a.endSession = true;
    a = dropSession(a);
    a.quit = true;
    m_finished = true;
    return a;
}

LifecycleActions SessionLifecycle::requestQuit(double now) {
    LifecycleActions a;
    if (m_finished || m_quitRequested) return a;
    m_quitRequested = true;
    // A running session waits for the runtime: asked at 10.0, tick forces the end from 13.0 on.
    if (m_running) {
        a.requestExit = true;
        m_quitDeadline = now + kQuitGraceSeconds;
        return a;
    }
    a = dropSession(a);
    a.quit = true;
    m_finished = true;
    return a;
}

LifecycleActions SessionLifecycle::tick(double now) {
    LifecycleActions a;
    if (m_finished) return a;
    if (m_quitRequested && now >= m_quitDeadline) {
        // The runtime did not end the session in time: end it ourselves.
        if (m_running) a.endSession = true;
        a = dropSession(a);
        a.quit = true;
        m_finished = true;
        return a;
    }
    // A loss at 10.0 sets m_retryAt to 11.0. Clearing it here makes the request go out once; a
    // failed attempt sets it again through sessionCreateFailed.
    if (!m_hasSession && m_retryAt >= 0 && now >= m_retryAt) {
        m_retryAt = -1;
        a.createSession = true;
    }
    return a;
}
