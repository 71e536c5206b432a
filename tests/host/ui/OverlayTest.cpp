// The overlay command list: pen state, frame rotation, and the per-frame reset.
#include <cmath>

#include <gtest/gtest.h>

#include "host/time/Time.h"
#include "host/ui/Overlay.h"

namespace {

// The tolerance absorbs the float rounding that comes from turning points by an angle.
void expectNear(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
}

TEST(Overlay, ColourStaysSetAndEachCommandKeepsItsOwn) {
    Overlay& o = Overlay::frame();
    // The list is shared between tests, and within one frame count it is not emptied by itself, so
    // each test clears it first.
    o.clear();
    o.text({0, 80, 60, 20}, "white");
    o.setColor(Color{1, 0, 1, 1});
    o.line({0, 0}, {10, 0}, 3);
    o.fillRect({1, 2, 3, 4});
    o.outlineRect({5, 6, 7, 8}, 2);
    o.texture({0, 0, 4, 4}, nullptr);
    const auto& c = o.commands();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].kind, OverlayCommand::Kind::Text);
    EXPECT_EQ(c[0].text, "white");
    EXPECT_EQ(c[0].color.g, 1.0f);
    // Green tells the two colours apart: it is 1 in the initial white and 0 in the magenta set
    // after the text. The text must keep the colour it was recorded with.
    for (size_t i = 1; i < c.size(); ++i) EXPECT_EQ(c[i].color.g, 0.0f) << i;
    EXPECT_EQ(c[1].thickness, 3.0f);
    EXPECT_EQ(c[3].thickness, 2.0f);
    EXPECT_EQ(c[2].rect.height, 4.0f);
}

TEST(Overlay, RotatingTheFrameTurnsClockwiseAboutThePivotAndBack) {
    Overlay& o = Overlay::frame();
    o.clear();
    o.rotateFrame(90, {10, 10});
    // With y down, a quarter turn clockwise takes "right of the pivot" to "below it".
    expectNear(o.currentFrame().apply({20, 10}), {10, 20});
    expectNear(o.currentFrame().apply({10, 10}), {10, 10});
    // Recorded while the quarter turn is in force. The command has to store its own copy of the
    // frame, because the last check reads it after three more turns.
    o.texture({10, 5, 10, 10}, nullptr);
    o.rotateFrame(-90, {10, 10});
    // Turning there and back cancels only up to float rounding, hence the small tolerance.
    EXPECT_TRUE(std::fabs(o.currentFrame().a - 1) < 1e-6f && std::fabs(o.currentFrame().b) < 1e-6f);
    expectNear(o.currentFrame().apply({3, 4}), {3, 4});
    // Turns compose: 30 then 60 about one pivot is 90.
    o.rotateFrame(30, {0, 0});
    o.rotateFrame(60, {0, 0});
    expectNear(o.currentFrame().apply({1, 0}), {0, 1});
    ASSERT_EQ(o.commands().size(), 1u);
    expectNear(o.commands()[0].frame.apply({20, 10}), {10, 20});
}

TEST(Overlay, ANewFrameStartsAnEmptyListWithTheStateReset) {
    Overlay& o = Overlay::frame();
    o.clear();
    o.setColor(Color{0, 0, 1, 1});
    o.rotateFrame(45, {0, 0});
    o.fillRect({0, 0, 1, 1});
    ASSERT_EQ(o.commands().size(), 1u);
    // Fakes the next frame by raising the shared frame count, the change that makes
    // Overlay::frame() reset itself. The count is put back at the end so that other tests do not
    // see the shift.
    Time::state().frameCount++;
    EXPECT_TRUE(Overlay::frame().commands().empty());
    EXPECT_EQ(Overlay::frame().color().r, 1.0f);
    EXPECT_TRUE(Overlay::frame().currentFrame().isIdentity());
    Time::state().frameCount--;
}

} // namespace
