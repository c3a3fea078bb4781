#include "platform/clock.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <time.h>

namespace {

using namespace platform::clock;

class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(UtcZone, TimeAndDateTexts) {
  struct Case {
    int64_t wall;
    const char *time;
    const char *date;
  } cases[] = {
      {1797004005, "3:46:45 PM", "12/11/2026"},  // 2026-12-11 15:46:45
      {1796947200, "12:00:00 AM", "12/11/2026"}, // midnight
      {1796990400, "12:00:00 PM", "12/11/2026"}, // noon
      {946688461, "1:01:01 AM", "01/01/2000"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(timeText(c.wall), c.time) << c.wall;
    EXPECT_EQ(shortDate(c.wall), c.date) << c.wall;
  }
}

TEST(Clock, SystemTickIsMonotonicMilliseconds) {
  uint32_t a = tickCount();
  sleepMs(20);
  uint32_t d = tickCount() - a;
  EXPECT_GE(d, 20u);
  EXPECT_LT(d, 2000u);
}

TEST(Clock, TestClockStepsInsteadOfWaiting) {
  TestClock tc(0xFFFFFF00u, 1000);
  install(&tc);
  uint32_t before = tickCount();
  sleepMs(59000);
  EXPECT_EQ(static_cast<uint32_t>(tickCount() - before), 59000u);  // across the 32-bit wrap
  EXPECT_EQ(wallTime(), 1059);
  install(nullptr);
  EXPECT_NE(tickCount(), tc.tickMs());
}

}  // namespace
