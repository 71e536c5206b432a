// The slider as scene data: values kept in range, change notifications, bad values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/ui/Slider.h"

namespace {
// The scene owns the slider and s only points into it, so s is valid as long as this struct. The
// limits are set before scene.start(), so the slider starts with the range under test.
struct SliderScene {
    Scene scene{"Slider", 0};
    Slider* s;
    SliderScene(float lo, float hi) {
        s = scene.createObject("Bar")->addComponent<Slider>();
        s->minValue = lo;
        s->maxValue = hi;
        scene.start();
    }
};
} // namespace

TEST(Slider, SetValueStaysInsideTheRange) {
    struct Row {
        float lo, hi, in, out, normalized;
    };
    // The normalized value is (value - min) / (max - min), which also holds for the upside-down
    // range: (4 - 10) / (0 - 10) = 0.6.
    const Row rows[] = {
        {0, 100, 9, 9, 0.09f},  {0, 100, 100, 100, 1}, {0, 100, 250, 100, 1},
        {0, 10, 100, 10, 1},    {0, 10, -3, 0, 0},     {-1, 1, 0, 0, 0.5f},
        {10, 0, 4, 4, 0.6f},    // range given upside down
    };
    for (const Row& r : rows) {
        // A new scene for each row keeps one row's value from hiding a failure in the next.
        SliderScene t(r.lo, r.hi);
        t.s->setValue(r.in);
        EXPECT_FLOAT_EQ(t.s->value, r.out) << r.lo << ".." << r.hi << " <- " << r.in;
        EXPECT_FLOAT_EQ(t.s->normalizedValue(), r.normalized) << r.lo << ".." << r.hi;
    }
}

TEST(Slider, NaNKeepsTheLastValueAndWholeNumbersRound) {
    SliderScene t(0, 100);
    t.s->setValue(42.5f);
    t.s->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(t.s->value, 42.5f);
    t.s->wholeNumbers = true;
    t.s->setValue(7.6f);
    EXPECT_FLOAT_EQ(t.s->value, 8.0f);
}

TEST(Slider, ReportsChangesOnlyWhenTheValueMoves) {
    SliderScene t(0, 1);
    std::vector<float> seen;
    t.s->onValueChanged.addListener([&](float v) { seen.push_back(v); });
    t.s->setValue(0.5f);
    t.s->setValue(0.5f);
    // Clamped to 1 before listeners hear of it, so they get the stored value and not the requested
    // one.
    t.s->setNormalizedValue(2.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f}));
}

// Here max - min is 0, so the normalized value must not come from a division. The value itself is
// still clamped, from 8 to 3.
TEST(Slider, EmptyRangeReadsZero) {
    SliderScene t(3, 3);
    t.s->setValue(8);
    EXPECT_FLOAT_EQ(t.s->value, 3);
    EXPECT_FLOAT_EQ(t.s->normalizedValue(), 0);
}
