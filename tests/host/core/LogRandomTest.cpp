// Log: shortest round-trip numbers and captures. Random: one generator, repeatable per
// seed, every draw inside its documented range.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <set>

#include "host/core/Log.h"
#include "host/core/Random.h"

using ::testing::ElementsAre;

// ---- Log::num ---------------------------------------------------------------------------

TEST(LogNum, ShortestFormTable) {
    struct Case {
        float v;
        const char* text;
    };
    // The exponent form keeps two digits (1e-07) and whole values carry no decimal point. A float
    // third needs eight digits to be told from its neighbours.
    const Case cases[] = {{0.1f, "0.1"}, {3.0f, "3"}, {-2.5f, "-2.5"}, {1e-7f, "1e-07"},
                          {0.0f, "0"}, {1.0f / 3, "0.33333334"}, {123456.0f, "123456"},
                          {0.9f, "0.9"}, {2.7f, "2.7"}};
    for (auto& c : cases) EXPECT_EQ(Log::num(c.v), c.text);
    // These literals are doubles, so they must not pass through float: a third takes sixteen
    // digits here against eight in the table.
    EXPECT_EQ(Log::num(0.1), "0.1");
    EXPECT_EQ(Log::num(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(Log::num(42), "42");
    EXPECT_EQ(Log::num(int64_t{-7}), "-7");
}

// Every float reads back exactly from its text (bit for bit).
TEST(LogNum, ReadsBackExactly) {
    Random::seed(11);
    for (int i = 0; i < 20000; ++i) {
        // The low 32 bits of a draw become a float's bit pattern, so tiny, huge and negative
        // values turn up alike, which a draw from a numeric range would hardly give.
        uint32_t bits = static_cast<uint32_t>(Random::next64());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // A pattern with all exponent bits set is an infinity or a NaN, about one draw in 256.
        if (!std::isfinite(v)) continue;
        std::string s = Log::num(v);
        float back = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), back);
        ASSERT_EQ(r.ec, std::errc()) << s;
        uint32_t backBits;
        std::memcpy(&backBits, &back, sizeof back);
        // Comparing bits also tells -0 from 0, which compare equal as floats.
        ASSERT_EQ(backBits, bits) << s;
        ASSERT_EQ(s.find(','), std::string::npos); // locale-independent
    }
}

TEST(LogCapture, CollectsLevelsAndStopsWhenGone) {
    // The count runs on across tests in the process, so only its growth can be checked.
    uint64_t errorsBefore = Log::count(LogLevel::Error);
    {
        LogCapture cap;
        Log::info("hello");
        Log::warning("careful: " + Log::num(0.5f));
        Log::error("broken");
        EXPECT_EQ(cap.count(LogLevel::Warning), 1);
        EXPECT_EQ(cap.count("careful: 0.5"), 1);
        EXPECT_TRUE(cap.contains("broken"));
        EXPECT_EQ(cap.joined(), "info: hello\nwarning: careful: 0.5\nerror: broken\n");
        {
            LogCapture inner; // two captures both see a line
            Log::info("both");
            EXPECT_EQ(inner.count("both"), 1);
        }
        EXPECT_EQ(cap.count("both"), 1);
        // A capture puts back the stderr setting it found. Ending the inner one therefore restores
        // "muted", and only the end of the outer one turns stderr on again.
        EXPECT_FALSE(Log::stderrEnabled()); // the inner capture left the outer one muted
    }
    EXPECT_EQ(Log::count(LogLevel::Error), errorsBefore + 1);
    EXPECT_TRUE(Log::stderrEnabled());
    // A tool that silenced stderr stays silent after a capture.
    Log::setStderrEnabled(false);
    { LogCapture c; }
    EXPECT_FALSE(Log::stderrEnabled());
    // The setting outlives this test, so it is turned on again for those that follow.
    Log::setStderrEnabled(true);
}

// A sink that removes itself while being written to does not break the others.
TEST(LogCapture, SinkDetachingItselfWhileWriting) {
    struct OneShot : LogSink {
        int got = 0;
        void write(LogLevel, std::string_view) override {
            ++got;
            // This changes the list of sinks while Log is handing out a line. It also means no
            // pointer to this local object remains once the test ends.
            Log::removeSink(this);
        }
    } once;
    LogCapture cap;
    Log::addSink(&once);
    Log::info("a");
    Log::info("b");
    // Line "a" reaches both sinks, and "b" only the capture: one line against two.
    EXPECT_EQ(once.got, 1);
    EXPECT_EQ(cap.count(LogLevel::Info), 2);
}

TEST(LogOnce, FirstTimePerKeyAndSlot) {
    LogOnce once;
    int a = 0, b = 0;
    EXPECT_TRUE(once.first(&a));
    EXPECT_FALSE(once.first(&a));
    // The same key with another slot counts as new, so one object can have several messages that
    // are each given once.
    EXPECT_TRUE(once.first(&a, 1));
    EXPECT_TRUE(once.first(&b));
    once.reset();
    EXPECT_TRUE(once.first(&a));
}

// ---- Random -----------------------------------------------------------------------------

TEST(RandomGen, SameSeedSameSequenceOtherSeedOther) {
    // Integer, float and sphere draws are interleaved, so a kind of draw that kept state outside
    // the seed would make two runs with the same seed differ.
    auto draw = [](uint64_t seed) {
        Random::seed(seed);
        std::vector<double> v;
        for (int i = 0; i < 50; ++i) {
            v.push_back(Random::range(0, 1000));
            v.push_back(Random::range(-1.0f, 1.0f));
            v.push_back(Random::insideUnitSphere().x);
        }
        return v;
    };
    auto a = draw(42), b = draw(42), c = draw(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    Random::seed(42);
    EXPECT_EQ(Random::currentSeed(), 42u);
}

TEST(RandomGen, IntRangeIsHalfOpenAndCoversEveryValue) {
    Random::seed(1);
    struct Case {
        int lo, hi;
    };
    // The upper end is left out: {-3, 2} yields -3 to 1, five values, and {7, 8} only 7. With at
    // most five values, 2000 even draws leave practically no chance of missing one.
    for (Case c : {Case{0, 5}, Case{-3, 2}, Case{7, 8}, Case{-10, -6}}) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = Random::range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo);
    }
    // Empty or reversed ranges give the minimum.
    EXPECT_EQ(Random::range(5, 5), 5);
    EXPECT_EQ(Random::range(5, 2), 5);
    // The widest range does not overflow.
    for (int i = 0; i < 100; ++i) {
        // The span here is 4294967295, which does not fit an int, so it has to be worked out in a
        // wider or unsigned type. No int is below INT_MIN, so only the upper end needs a check.
        int v = Random::range(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
    }
}

TEST(RandomGen, FloatRangeIsClosedAndGeometryIsInside) {
    Random::seed(2);
    // Both start outside the range, so the first draw replaces them.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 20000; ++i) {
        float v = Random::range(-2.0f, 3.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 3.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        float u = Random::value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        ASSERT_LE(Random::insideUnitSphere().length(), 1.0f);
        ASSERT_NEAR(Random::onUnitSphere().length(), 1.0f, 1e-5f);
        ASSERT_LE(Random::insideUnitCircle().length(), 1.0f);
        Quat q = Random::rotation();
        ASSERT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1.0f, 1e-5f);
    }
    // The draws must also come close to both ends. A margin of 0.01 in a width of 5 should catch
    // about 40 of 20000 even draws.
    EXPECT_LT(lo, -1.99f);
    EXPECT_GT(hi, 2.99f);
    EXPECT_EQ(Random::range(4.0f, 4.0f), 4.0f);
}
