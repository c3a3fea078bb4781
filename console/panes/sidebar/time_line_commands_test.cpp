// The graph pane's time-line commands: their steps, their limits, and moving
// back that stops instead of wrapping round to "now".
#include "console/panes/sidebar/time_line_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace console::sidebar {
namespace {

TEST(TimeLineCommands, MoveBackAndForwardBySixRulerPixels) {
  struct Case {
    uint32_t offset;
    float scale;
    uint32_t back, forward;
  };
  const Case cases[] = {
      {0, 64.0f, 384, 0},          // 6 x 64
      {100, 64.0f, 484, 0},        // forward would go below 0: back to now
      {1000, 64.0f, 1384, 616},
      {384, 64.0f, 768, 0},        // exactly 0 is not above 0
      {10, 0.15f, 10, 10},         // 0.9 rounds toward zero: no move
      {10, 0.5f, 13, 7},
      {0, 864000.0f, 5184000, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MoveTimeLineBack(c.offset, c.scale), c.back) << c.offset << " " << c.scale;
    EXPECT_EQ(MoveTimeLineForward(c.offset, c.scale), c.forward) << c.offset << " " << c.scale;
  }
}

// Held down long enough, "Move Time-Line Back" stops at the oldest offset
// instead of wrapping the 32-bit offset round to a few seconds ago.
TEST(TimeLineCommands, MovingBackStopsAtTheOldestOffset) {
  uint32_t offset = 0;
  uint32_t previous = 0;
  for (int i = 0; i < 2000; ++i) {
    offset = MoveTimeLineBack(offset, 500000.0f);
    ASSERT_GE(offset, previous) << "wrapped at step " << i;
    previous = offset;
  }
  EXPECT_EQ(offset, kMaxRulerOffset);
  EXPECT_EQ(MoveTimeLineBack(0xFFFFFFF0u, 64.0f), kMaxRulerOffset);
  // Scales that are no number or not above 0 move nothing.
  EXPECT_EQ(MoveTimeLineBack(50, std::numeric_limits<float>::quiet_NaN()), 50u);
  EXPECT_EQ(MoveTimeLineBack(50, -3.0f), 50u);
  EXPECT_EQ(MoveTimeLineForward(50, std::numeric_limits<float>::quiet_NaN()), 50u);
  EXPECT_EQ(MoveTimeLineBack(50, std::numeric_limits<float>::infinity()), kMaxRulerOffset);
}

TEST(TimeLineCommands, ZoomHalvesAndDoublesWithinTheLimits) {
  float scale = 64.0f;
  EXPECT_TRUE(ZoomTimeLineIn(scale));
  EXPECT_EQ(scale, 32.0f);
  EXPECT_TRUE(ZoomTimeLineOut(scale));
  EXPECT_EQ(scale, 64.0f);
  scale = 0.15f;  // 0.075 is not above 0.1
  EXPECT_FALSE(ZoomTimeLineIn(scale));
  EXPECT_EQ(scale, 0.15f);
  scale = 0.25f;
  EXPECT_TRUE(ZoomTimeLineIn(scale));
  EXPECT_EQ(scale, 0.125f);
  scale = 432000.0f;  // twice is 864,000: not below the limit
  EXPECT_FALSE(ZoomTimeLineOut(scale));
  EXPECT_EQ(scale, 432000.0f);
  scale = 400000.0f;
  EXPECT_TRUE(ZoomTimeLineOut(scale));
  EXPECT_EQ(scale, 800000.0f);
  scale = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(ZoomTimeLineIn(scale));
  EXPECT_FALSE(ZoomTimeLineOut(scale));
}

}  // namespace
}  // namespace console::sidebar
