// The signals a long job ends on: the first is noted, not fatal; an inner guard (a song
// analysed while the scenes run) sees what the outer one caught and leaves the handlers
// in place; the program's own handlers come back after the outer one.
#include <gtest/gtest.h>

#include <csignal>

#include "host/core/StopSignals.h"

namespace {
void (*handlerOf(int sig))(int) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    return now.sa_handler;
}
} // namespace

TEST(StopSignalsTest, NotesEachSignalAndNestsAndRestores) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const auto before = handlerOf(sig); // the default, or ignored under nohup
        {
            const StopSignals outer;
            EXPECT_EQ(StopSignals::caught(), 0);
            EXPECT_FALSE(StopSignals::flag().load());
            ASSERT_EQ(::raise(sig), 0); // would end the test program without the guard
            EXPECT_EQ(StopSignals::caught(), sig);
            EXPECT_TRUE(StopSignals::flag().load());
            {
                const StopSignals inner;
                EXPECT_EQ(StopSignals::caught(), sig) << "an inner guard dropped the outer one's signal";
                EXPECT_TRUE(StopSignals::flag().load());
            }
            EXPECT_EQ(StopSignals::caught(), sig);
        }
        EXPECT_EQ(handlerOf(sig), before);
        EXPECT_EQ(StopSignals::caught(), sig) << "still readable for the exit code";
    }
    EXPECT_STREQ(StopSignals::verb(SIGINT), "interrupted");
    EXPECT_STREQ(StopSignals::verb(SIGTERM), "terminated");
    EXPECT_STREQ(StopSignals::verb(SIGHUP), "hung up");
}

TEST(StopSignalsTest, AGuardInsideAGuardKeepsTheHandlersUntilTheOuterEnds) {
    const StopSignals outer;
    const auto ours = handlerOf(SIGTERM);
    ASSERT_NE(ours, SIG_DFL);
    ASSERT_NE(ours, SIG_IGN);
    { const StopSignals inner; }
    EXPECT_EQ(handlerOf(SIGTERM), ours) << "the inner guard put the old handler back while the outer lives";
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(StopSignals::caught(), SIGTERM);
    // The handler was reset as it fired: a second signal would end the program.
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
}
