// Static events: subscription order, duplicates, snapshot semantics for changes made
// during a raise, nested raises, freed subscribers skipped, tracing by name.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/core/Log.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<std::string> g_calls;

// Subscribers that are engine objects (so a freed one is detected), as components are.
struct Sub : HostObject {
    std::string tag;
    explicit Sub(std::string t) : tag(std::move(t)) {}
    void on(int v) { g_calls.push_back(tag + ":" + std::to_string(v)); }
    void other(int v) { g_calls.push_back(tag + ".other:" + std::to_string(v)); }
};

// A plain subscriber (not an engine object).
struct Plain {
    int got = 0;
    void on(int v) { got += v; }
};

class Events : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override { ev.clear(); }
    Event<int> ev{"test.Events.ev"};
};

} // namespace

TEST_F(Events, SubscriptionOrderAndDuplicates) {
    Sub a("a"), b("b");
    ev.subscribe(&a, &Sub::on);
    ev.subscribe(&b, &Sub::on);
    ev.subscribe(&a, &Sub::on); // twice: called twice
    ev.subscribe(&a, &Sub::other);
    ev.raise(1);
    EXPECT_THAT(g_calls, ElementsAre("a:1", "b:1", "a:1", "a.other:1"));
    EXPECT_EQ(ev.handlerCount(), 4u);
    // Unsubscribe removes one registration (the latest), other methods untouched.
    g_calls.clear();
    ev.unsubscribe(&a, &Sub::on);
    ev.raise(2);
    EXPECT_THAT(g_calls, ElementsAre("a:2", "b:2", "a.other:2"));
    EXPECT_TRUE(ev.isSubscribed(&a, &Sub::on));
    ev.unsubscribe(&a, &Sub::on);
    EXPECT_FALSE(ev.isSubscribed(&a, &Sub::on));
}

TEST_F(Events, UnsubscribingWhatIsNotThereDoesNothing) {
    Sub a("a"), b("b");
    ev.subscribe(&a, &Sub::on);
    ev.unsubscribe(&b, &Sub::on);
    ev.unsubscribe(&a, &Sub::other);
    ev.unsubscribe(&a); // a key that was never used for a free handler
    Event<int> empty{"test.Events.empty"};
    empty.unsubscribe(&a, &Sub::on);
    empty.raise(1);
    ev.raise(1);
    EXPECT_THAT(g_calls, ElementsAre("a:1"));
}

// Handlers added or removed during a raise take effect from the next raise.
TEST_F(Events, ChangesDuringARaiseApplyFromTheNextRaise) {
    Sub a("a"), b("b"), late("late");
    int key;
    ev.subscribe(&key, [&](int v) {
        g_calls.push_back("changer:" + std::to_string(v));
        if (v == 1) {
            ev.unsubscribe(&b, &Sub::on);   // later in the list: still called this time
            ev.subscribe(&late, &Sub::on);  // new: not called this time
            ev.unsubscribe(&key);           // itself
        }
    });
    ev.subscribe(&a, &Sub::on);
    ev.subscribe(&b, &Sub::on);
    ev.raise(1);
    EXPECT_THAT(g_calls, ElementsAre("changer:1", "a:1", "b:1"));
    g_calls.clear();
    ev.raise(2);
    EXPECT_THAT(g_calls, ElementsAre("a:2", "late:2"));
}

TEST_F(Events, NestedRaiseSeesTheListAsItIsThen) {
    Sub a("a");
    int key;
    ev.subscribe(&key, [&](int v) {
        g_calls.push_back("outer:" + std::to_string(v));
        if (v == 1) {
            ev.subscribe(&a, &Sub::on);
            ev.raise(10); // nested: sees the new subscriber
        }
    });
    ev.raise(1);
    EXPECT_THAT(g_calls, ElementsAre("outer:1", "outer:10", "a:10"));
}

// A handler whose object has been freed is skipped and dropped, never called.
TEST_F(Events, FreedSubscriberIsSkipped) {
    auto a = std::make_unique<Sub>("a");
    Sub b("b");
    ev.subscribe(a.get(), &Sub::on);
    ev.subscribe(&b, &Sub::on);
    a.reset();
    // A new object may reuse the freed one's slot (and even its address): still skipped.
    auto c = std::make_unique<Sub>("c");
    ev.raise(1);
    EXPECT_THAT(g_calls, ElementsAre("b:1"));
    EXPECT_EQ(ev.handlerCount(), 1u);
}

// Freed during the raise, by an earlier handler: skipped in the same raise.
TEST_F(Events, SubscriberFreedByAnEarlierHandlerIsSkipped) {
    auto victim = std::make_unique<Sub>("victim");
    int key;
    ev.subscribe(&key, [&](int) { victim.reset(); });
    ev.subscribe(victim.get(), &Sub::on);
    ev.raise(1);
    EXPECT_THAT(g_calls, IsEmpty());
}

TEST_F(Events, PlainObjectsAndFreeHandlers) {
    Plain p;
    ev.subscribe(&p, &Plain::on);
    int seen = 0;
    ev.subscribe(&seen, [&](int v) { seen += v; });
    ev.subscribe(&seen, [&](int v) { seen += 100 * v; });
    ev.raise(2);
    EXPECT_EQ(p.got, 2);
    EXPECT_EQ(seen, 202);
    ev.unsubscribe(&seen); // the latest one
    ev.raise(1);
    EXPECT_EQ(seen, 203);
    ev.clear();
    ev.raise(5);
    EXPECT_EQ(p.got, 3);
}

TEST_F(Events, FoundByNameAndTraced) {
    static Event<int, float, std::string> traced{"test.Events.traced"};
    EXPECT_EQ(EventBase::find("test.Events.traced"), &traced);
    EXPECT_EQ(EventBase::find("test.Events.none"), nullptr);
    std::vector<std::string> lines;
    EventBase::setTraceSink([&](const char* name, const json::Value& args) {
        lines.push_back(std::string(name) + " " + json::write(args));
    });
    traced.raise(1, 0.5f, "x"); // not traced yet
    traced.setTraced(true);
    traced.raise(2, 0.25f, "y");
    traced.setTraced(false);
    EventBase::setTraceSink(nullptr);
    EXPECT_THAT(lines, ElementsAre("test.Events.traced [2,0.25,\"y\"]"));
}

// Producers that skip raises nobody hears ask wanted(): a traced event is wanted even
// without a subscriber, and found by the name after its owner's prefix.
TEST_F(Events, TracedEventIsWantedWithoutHandlersAndFoundByShortName) {
    static Event<int> beat{"TestOwner.OnTestBeat"};
    EXPECT_EQ(EventBase::find("OnTestBeat"), &beat);
    EXPECT_EQ(EventBase::findAll("OnTestBeat").size(), 1u);
    EXPECT_TRUE(EventBase::findAll("TestBeat").empty()); // only whole names after the dot
    EXPECT_FALSE(beat.wanted());
    beat.setTraced(true);
    EXPECT_TRUE(beat.wanted());
    beat.setTraced(false);
    int k;
    beat.subscribe(&k, [](int) {});
    EXPECT_TRUE(beat.wanted());
    beat.unsubscribe(&k);
}

// Arguments by reference reach every handler as the same live record.
TEST_F(Events, ReferenceArgumentsAreShared) {
    struct Click {
        int count = 0;
    };
    Event<Click&> onClick{"test.Events.onClick"};
    int k1, k2;
    onClick.subscribe(&k1, [](Click& c) { ++c.count; });
    onClick.subscribe(&k2, [](Click& c) { c.count *= 10; });
    Click c;
    onClick.raise(c);
    EXPECT_EQ(c.count, 10);
}

// A handler that throws is logged with the event's name; the later handlers still run.
TEST_F(Events, ThrowingHandlerDoesNotStopTheOthers) {
    LogCapture log;
    Sub a("a");
    int key;
    ev.subscribe(&key, [](int) { throw std::runtime_error("handler broke"); });
    ev.subscribe(&a, &Sub::on);
    ev.raise(1);
    ev.raise(2);
    EXPECT_THAT(g_calls, ElementsAre("a:1", "a:2"));
    EXPECT_EQ(log.count("exception in a handler of event test.Events.ev: handler broke"), 2);
}
