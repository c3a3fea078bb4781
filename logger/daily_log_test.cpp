// The daily log file's name and line format, checked against bytes written
// out by hand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "logger/daily_log.h"

namespace ktlog {
namespace {

class DailyLog : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *tz = std::getenv("TZ");
    savedTz_ = tz != nullptr ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

// 2026-03-07 09:05:04 UTC
constexpr int64_t kWhen = 1772874304;

TEST_F(DailyLog, FileNameIsTheShortDateWithHyphens) {
  EXPECT_EQ(DailyLogFileName(kWhen), "log03-07-2026.txt");
  EXPECT_EQ(DailyLogFilePath(kWhen), DailyLogFolder() + "/log03-07-2026.txt");
}

TEST_F(DailyLog, LineBytesAndFields) {
  struct Case {
    int level, source;
    const char *text;
    const char *line;
  } cases[] = {
      {1, 1, "Started", "Info\tAquirer\t9:05:04 AM 03/07/2026\tStarted\n"},
      {2, 2, "TargetID {12} a\tb", "Warning\tAlarm\t9:05:04 AM 03/07/2026\tTargetID {12} a b\n"},
      {3, 3, "two\r\nlines", "Error\tClient\t9:05:04 AM 03/07/2026\ttwo  lines\n"},
      {4, 9, "", "Debug\tUnknown\t9:05:04 AM 03/07/2026\t\n"},
      {7, 1, "x", "Unknown\tAquirer\t9:05:04 AM 03/07/2026\tx\n"},
  };
  for (const Case &c : cases) {
    std::string line = FormatDailyLogLine(c.level, c.source, kWhen, c.text);
    EXPECT_EQ(line, c.line);
    DailyLogFields f;
    ASSERT_TRUE(ParseDailyLogLine(line, f));
    EXPECT_EQ(f.Level, LogLevelWord(c.level));
    EXPECT_EQ(f.Source, LogSourceWord(c.source));
    EXPECT_EQ(f.When, "9:05:04 AM 03/07/2026");
  }
  DailyLogFields f;
  ASSERT_TRUE(ParseDailyLogLine("Info\tAlarm\t1 2\tTargetID {7} over\r\n", f));
  EXPECT_EQ(f.Text, "TargetID {7} over");
  EXPECT_FALSE(ParseDailyLogLine("Info\tAlarm only two\n", f));
}

TEST(DailyLogTargetId, FirstBraceStartsTheId) {
  EXPECT_EQ(DailyLogTargetId("Alarm on TargetID {42} now {7}"), 42);
  EXPECT_EQ(DailyLogTargetId("no target"), -1);
  EXPECT_EQ(DailyLogTargetId("TargetID {x}"), -1);
  EXPECT_EQ(DailyLogTargetId("TargetID {99999999999}"), -1);
  EXPECT_EQ(DailyLogTargetId("{0}"), 0);
}

}  // namespace
}  // namespace ktlog
