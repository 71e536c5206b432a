// The headset session's lifecycle, driven by recorded sequences of runtime events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform/openxr/SessionLifecycle.h"

namespace {
using P = SessionPhase;

// What a step feeds to the lifecycle. State hands over a phase and a time, Quit and Tick only a
// time, InstanceLoss and Created neither; the columns an event does not use are fillers.
enum class Ev { State, InstanceLoss, Quit, Tick, Created };
// One event and what must hold right after it. The flags describe the state once the event is
// handled, so a row that ends the session already has running false.
struct Step {
    Ev ev;
    P phase; // for State
    double t;
    const char* expect; // B begin, R request exit, E end, D destroy, C create, Q quit
    bool running, visible, focused;
};

// The letters come in the fixed order of these checks, so a match proves which actions were asked
// for, not the order to carry them out in.
std::string letters(const LifecycleActions& a) {
    std::string s;
    if (a.beginSession) s += 'B';
    if (a.requestExit) s += 'R';
    if (a.endSession) s += 'E';
    if (a.destroySession) s += 'D';
    if (a.createSession) s += 'C';
    if (a.quit) s += 'Q';
    return s;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Plays one case against a fresh lifecycle. Time is only what the rows say, so a grace period of
// seconds passes without waiting.
void run(const Case& c) {
    SessionLifecycle life;
    // Each case starts with a session that exists but is not running. A Created row is needed only
    // after a loss has destroyed it.
    life.sessionCreated();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        LifecycleActions a;
        switch (s.ev) {
        case Ev::State: a = life.onStateChanged(s.phase, s.t); break;
        case Ev::InstanceLoss: a = life.onInstanceLossPending(); break;
        case Ev::Quit: a = life.requestQuit(s.t); break;
        case Ev::Tick: a = life.tick(s.t); break;
        // Nothing is returned here, so the actions stay empty and the row expects no letters.
        case Ev::Created: life.sessionCreated(); break;
        }
        // The checks below do not stop the case, so one wrong step can make later ones fail too;
        // the first step reported is the one to look at.
        SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i));
        EXPECT_EQ(letters(a), s.expect);
        EXPECT_EQ(life.running(), s.running);
        EXPECT_EQ(life.visible(), s.visible);
        EXPECT_EQ(life.focused(), s.focused);
        // Sound follows focus, not visibility: under a system menu the session is visible and its
        // audio is paused.
        EXPECT_EQ(life.audioPaused(), !s.focused);
    }
}

// The usual way up, over by 0.3 s. Only Ready asks for an action; the later phases just raise the
// flags.
const Step kStartToFocus[] = {
    {Ev::State, P::Ready, 0.0, "B", true, false, false},
    {Ev::State, P::Synchronized, 0.1, "", true, false, false},
    {Ev::State, P::Visible, 0.2, "", true, true, false},
    {Ev::State, P::Focused, 0.3, "", true, true, true},
};

// These four steps count in the step number of a failure message, so step 4 is the first one of
// the case's own rows.
std::vector<Step> focusedThen(std::vector<Step> rest) {
    std::vector<Step> v(std::begin(kStartToFocus), std::end(kStartToFocus));
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}
} // namespace

TEST(SessionLifecycle, RecordedSequences) {
    // Endings differ by what is left to undo. Exiting after Stopping gives "DQ", since the session
    // has ended already, but "EDQ" from a running one. A lost session gives "D" without an end,
    // even while running. The waits include their last moment: a quit at 10 does nothing at 12.9
    // and gives up at 13.0, three seconds on; a loss at 7 asks for a new session at 8.0, and not
    // again at 8.1 while the answer is awaited. Once "Q" has been given, later events ask for
    // nothing.
    const Case cases[] = {
        {"start to focus, then a system menu takes focus and gives it back",
         focusedThen({{Ev::State, P::Visible, 1, "", true, true, false},
                      {Ev::State, P::Focused, 2, "", true, true, true}})},
        {"the runtime stops the app (headset off, then the app closed from the runtime)",
         focusedThen({{Ev::State, P::Visible, 1, "", true, true, false},
                      {Ev::State, P::Synchronized, 1.1, "", true, false, false},
                      {Ev::State, P::Stopping, 1.2, "E", false, false, false},
                      {Ev::State, P::Idle, 1.3, "", false, false, false},
                      {Ev::State, P::Exiting, 1.4, "DQ", false, false, false}})},
        {"stopped, idle, then ready again: a second begin, frames resume",
         focusedThen({{Ev::State, P::Stopping, 1, "E", false, false, false},
                      {Ev::State, P::Idle, 2, "", false, false, false},
                      {Ev::State, P::Ready, 3, "B", true, false, false},
                      {Ev::State, P::Focused, 4, "", true, true, true}})},
        {"the user quits from the dialog: the runtime walks the session to its end",
         focusedThen({{Ev::Quit, P::Unknown, 5, "R", true, true, true},
                      {Ev::Quit, P::Unknown, 5.1, "", true, true, true},
                      {Ev::State, P::Visible, 5.2, "", true, true, false},
                      {Ev::State, P::Stopping, 5.3, "E", false, false, false},
                      {Ev::State, P::Idle, 5.4, "", false, false, false},
                      {Ev::State, P::Exiting, 5.5, "DQ", false, false, false},
                      {Ev::State, P::Focused, 5.6, "", false, false, false}})},
        {"a quit the runtime never answers ends after the grace period",
         focusedThen({{Ev::Quit, P::Unknown, 10, "R", true, true, true},
                      {Ev::Tick, P::Unknown, 12.9, "", true, true, true},
                      {Ev::Tick, P::Unknown, 13.0, "EDQ", false, false, false},
                      {Ev::Tick, P::Unknown, 20, "", false, false, false}})},
        {"a quit before the session runs stops at once",
         {{Ev::Quit, P::Unknown, 0, "DQ", false, false, false},
          {Ev::State, P::Ready, 1, "", false, false, false}}},
        {"ready after a quit request is not begun",
         {{Ev::State, P::Ready, 0, "B", true, false, false},
          {Ev::State, P::Stopping, 1, "E", false, false, false},
          {Ev::Quit, P::Unknown, 2, "DQ", false, false, false}}},
        {"a lost session is destroyed (not ended) and made again a second later",
         focusedThen({{Ev::State, P::LossPending, 7, "D", false, false, false},
                      {Ev::Tick, P::Unknown, 7.5, "", false, false, false},
                      {Ev::Tick, P::Unknown, 8.0, "C", false, false, false},
                      {Ev::Tick, P::Unknown, 8.1, "", false, false, false},
                      {Ev::Created, P::Unknown, 8.2, "", false, false, false},
                      {Ev::State, P::Ready, 8.3, "B", true, false, false},
                      {Ev::State, P::Focused, 8.4, "", true, true, true}})},
        {"a loss while quitting just stops",
         focusedThen({{Ev::Quit, P::Unknown, 3, "R", true, true, true},
                      {Ev::State, P::LossPending, 3.1, "DQ", false, false, false},
                      {Ev::Tick, P::Unknown, 10, "", false, false, false}})},
        {"the runtime going away ends and destroys a running session, then stops",
         focusedThen({{Ev::InstanceLoss, P::Unknown, 4, "EDQ", false, false, false},
                      {Ev::InstanceLoss, P::Unknown, 4.1, "", false, false, false}})},
        {"repeated states ask for nothing twice",
         {{Ev::State, P::Ready, 0, "B", true, false, false},
          {Ev::State, P::Ready, 0.1, "", true, false, false},
          {Ev::State, P::Stopping, 1, "E", false, false, false},
          {Ev::State, P::Stopping, 1.1, "", false, false, false}}},
        {"exiting straight from a running session ends it before destroying it",
         focusedThen({{Ev::State, P::Exiting, 2, "EDQ", false, false, false}})},
    };
    for (const Case& c : cases) run(c);
}

// The wait before another try is counted from the latest failure, one second each time, and the
// tries go on until sessionCreated is called.
TEST(SessionLifecycle, RetriesAfterFailedCreationUntilItWorks) {
    SessionLifecycle life;
    // No session has been made before this, so the failure at the very first start takes the same
    // path as one after a loss.
    life.sessionCreateFailed(0);
    EXPECT_FALSE(life.hasSession());
    EXPECT_EQ(letters(life.tick(0.5)), "");
    EXPECT_EQ(letters(life.tick(1.0)), "C");
    // The try asked for at 1.0 fails at once, which moves the next one to 2.0; 1.9 is still too
    // early.
    life.sessionCreateFailed(1.0);
    EXPECT_EQ(letters(life.tick(1.9)), "");
    EXPECT_EQ(letters(life.tick(2.0)), "C");
    life.sessionCreated();
    // Success cancels the retry, so even a much later tick asks for nothing.
    EXPECT_EQ(letters(life.tick(10)), "");
    // A session made on a retry begins like any other.
    EXPECT_EQ(letters(life.onStateChanged(P::Ready, 11)), "B");
    EXPECT_TRUE(life.running());
}
